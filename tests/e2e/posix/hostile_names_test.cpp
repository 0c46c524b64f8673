// Names that POSIX allows and that a careless tool mangles: control
// characters, wildcard and list characters, backslashes, bytes that are not
// UTF-8, the longest name, and a directory of very many entries.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// Each of these is one file of the root and is reported exactly as it is
// written: no quoting, no escaping, no replacement of bytes.
const std::vector<std::string> kHostileNames = {
    "new\nline",
    "tab\there",
    "star*",
    "quest?",
    "semi;colon",
    " leading",
    "back\\slash",
    "\xff\xfe",
    "\xc3(",
    "-dash",
};

// Directories below the root whose names are just as hostile, each holding
// one file.
const std::vector<std::string> kHostileDirectories = {"dir\n\xff", "a\\b", "a\\c",
                                                      "x\\", "d:"};

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : kHostileNames) tree.File("root/" + name);
    for (const std::string& name : kHostileDirectories)
      tree.File("root/" + name + "/in*side");
  }

  // Every file of the tree in the order of the walk: the root's own files
  // by bytes, then each subdirectory's, the subdirectories by bytes too.
  std::vector<std::string> Relative() const {
    std::vector<std::string> names = kHostileNames;
    std::sort(names.begin(), names.end());
    std::vector<std::string> directories = kHostileDirectories;
    std::sort(directories.begin(), directories.end());
    for (const std::string& directory : directories)
      names.push_back(directory + "/in*side");
    return names;
  }

  std::string Root() const { return tree.Path("root"); }

  TempTree tree;
};

TEST_F(HostileNames, ReportedByteForByteInEveryMode) {
  std::vector<std::string> full, bare, verbose;
  for (const std::string& relative : Relative()) {
    full.push_back(Root() + "/" + relative);
    bare.push_back(relative.substr(relative.rfind('/') + 1));
    verbose.push_back(VerboseLine("-----A--", 0, full.back()));
  }
  ExpectRun(Ferrit({"-s", Root(), "*"}), Lines(full));
  ExpectRun(Ferrit({Root(), "*"}), Lines(verbose));
  ExpectRun(Ferrit({"-s", "-f", Root(), "*"}), Lines(bare));
  ExpectRun(Ferrit({"-s", "-T", Root(), "*"}), Lines(Relative()));
}

TEST_F(HostileNames, RelativeToACurrentDirectoryWithABackslashInItsName) {
  // '\' and ':' are parts of POSIX names, never separators or drives.
  std::vector<std::string> expected;
  for (const std::string& relative : Relative())
    expected.push_back(relative.rfind("a\\b/", 0) == 0 ? relative.substr(4)
                                                       : "../" + relative);
  ProcessOptions in_a_b;
  in_a_b.working_directory = tree.Path("root/a\\b");
  ExpectRun(Ferrit({"-s", "-t", Root(), "*"}, in_a_b), Lines(expected));

  ProcessOptions in_x;
  in_x.working_directory = tree.Path("root/x\\");
  ExpectRun(Ferrit({"-s", "-t", "-R", tree.Path("root/x\\"), "*"}, in_x),
            Lines({"in*side"}));
  ExpectRun(Ferrit({"-s", "-T", "-R", tree.Path("root/d:"), "*"}), Lines({"in*side"}));
}

TEST(HostileNamePatterns, WildcardCharactersOfNamesAndPatterns) {
  TempTree tree;
  for (const char* name : {"*a.txt", "b.txt", "c?.txt", "cx.txt", "a[1].txt",
                           "a1.txt", "a{b,c}", "ab", "x!y", "x^y", "x y"})
    tree.File(name);
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      // A '*' or '?' in a name is matched like any other character.
      {"*.txt", {"*a.txt", "a1.txt", "a[1].txt", "b.txt", "c?.txt", "cx.txt"}},
      {"c?.txt", {"c?.txt", "cx.txt"}},
      // Brackets, braces, '!' and '^' are no wildcards here.
      {"a[1].txt", {"a[1].txt"}},
      {"a[1]*", {"a[1].txt"}},
      {"a{b,c}", {"a{b,c}"}},
      {"x!y;x^y", {"x!y", "x^y"}},
      {"x?y", {"x y", "x!y", "x^y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<std::string> paths;
    for (const std::string& name : c.names) paths.push_back(tree.Path(name));
    ExpectRun(Ferrit({"-s", "-R", tree.Path(), c.pattern}), Lines(paths));
  }
}

TEST(HostileNamePatterns, DotNamesADirectoryWhateverItsName) {
  TempTree tree;
  for (const char* name : {"d*", "d?", "dx", "dyy", "e."}) tree.Dir(std::string("root/") + name);
  // The directory itself, not the siblings its name would match as a
  // pattern.
  for (const char* name : {"d*", "d?", "e."}) {
    SCOPED_TRACE(name);
    std::string directory = tree.Path(std::string("root/") + name);
    ExpectRun(Ferrit({"-s", "--dirs", "-R", directory, "."}), Lines({directory}));
  }
  // Through a whole tree every directory shows once, by its own level.
  std::vector<std::string> all = {tree.Path("root")};
  for (const char* name : {"d*", "d?", "dx", "dyy", "e."})
    all.push_back(tree.Path(std::string("root/") + name));
  ExpectRun(Ferrit({"-s", "--dirs", tree.Path("root"), "."}), Lines(all));
}

TEST(HostileNameLengths, LongestNameOfAFileAndADirectory) {
  TempTree tree;
  const std::string longest(255, 'n');
  const std::string file = longest.substr(0, 251) + ".txt";
  tree.File("root/" + file, 7);
  tree.File("root/" + longest + "/" + file, 9);
  const std::string top = tree.Path("root/" + file);
  const std::string deep = tree.Path("root/" + longest + "/" + file);
  ExpectRun(Ferrit({"-s", tree.Path("root"), "*.txt"}), Lines({top, deep}));
  ExpectRun(Ferrit({tree.Path("root"), "*.txt"}),
            Lines({VerboseLine("-----A--", 7, top), VerboseLine("-----A--", 9, deep)}));
  ExpectRun(Ferrit({"-s", "-f", tree.Path("root"), "*.txt"}), Lines({file, file}));
  ExpectRun(Ferrit({"-s", "-T", tree.Path("root"), "*.txt"}),
            Lines({file, longest + "/" + file}));
  ExpectRun(Ferrit({"-s", "--dirs", tree.Path("root"), "n*"}),
            Lines({tree.Path("root/" + longest)}));
}

TEST(HostileNameCounts, DirectoryOfAHundredThousandEntries) {
  TempTree tree;
  tree.Dir("big");
  constexpr int kEntries = 100000;
  // Created in an order unlike the one expected, straight through the
  // system: the fixture's own helpers would take minutes.
  int directory = open(tree.Path("big").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  std::vector<std::string> names;
  for (int i = 0; i < kEntries; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%06d", (i * 7919) % kEntries);
    int file = openat(directory, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << name;
    close(file);
    names.push_back(name);
  }
  ASSERT_EQ(0, mkdirat(directory, "zz-last-directory", 0755));
  close(directory);
  std::sort(names.begin(), names.end());

  std::string expected;
  for (const std::string& name : names) expected += tree.Path("big/" + name) + "\n";
  ProcessResult succinct = Ferrit({"-s", tree.Path("big"), "*"});
  ProcessResult verbose = Ferrit({tree.Path("big"), "f*"});
  // Compared whole, but a failure names only where the texts part.
  auto parted = std::mismatch(expected.begin(), expected.end(), succinct.out.begin(),
                              succinct.out.end());
  EXPECT_TRUE(expected == succinct.out)
      << "first difference at byte " << (parted.first - expected.begin());
  EXPECT_EQ("", succinct.err + verbose.err);
  EXPECT_EQ(0, succinct.exit_code);
  EXPECT_EQ(0, verbose.exit_code);
  EXPECT_EQ(static_cast<std::size_t>(kEntries),
            static_cast<std::size_t>(std::count(verbose.out.begin(), verbose.out.end(), '\n')));
}

}  // namespace
}  // namespace ferrit::test
