// Roots from the command line, the environment and the current directory;
// each directory searched once; the root block.
#include <algorithm>
#include <cctype>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

#if defined(_WIN32)
constexpr char kEnvironmentList = ';';
constexpr bool kWindows = true;
#else
constexpr char kEnvironmentList = ':';
constexpr bool kWindows = false;
#endif

class Roots : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("one/f1.txt");
    tree.File("one/sub/f2.txt");
    tree.File("two/f3.txt");
    tree.File("with blank/f4.txt");
  }
  std::string Block(const std::vector<std::string>& roots) {
    std::vector<std::string> lines = {"Search roots:"};
    for (const std::string& root : roots) lines.push_back(" " + root);
    return Lines(lines);
  }
  TempTree tree;
};

TEST_F(Roots, ListedRootsInOrderWithEmptyItemsDropped) {
  std::string one = tree.Path("one");
  std::string two = tree.Path("two");
  ExpectRun(Ferrit({"-s", "-d", "-r;" + two + ";;" + one + ";", "*.txt"}),
            Block({two, one}) +
                Lines({tree.Path("two/f3.txt"), tree.Path("one/f1.txt"),
                       tree.Path("one/sub/f2.txt")}));
  // Positional roots take the same list.
  ExpectRun(Ferrit({"-s", two + ";" + one, "f3.txt"}), Lines({tree.Path("two/f3.txt")}));
  // Only separators: no root at all, not the current directory.
  ExpectRun(Ferrit({"-s", "-d", "-r;;", "*.txt"}), Block({}));
}

TEST_F(Roots, RootTextsAsWritten) {
  ProcessOptions in_one;
  in_one.working_directory = tree.Path("one");
  // An empty positional root is the current directory.
  ExpectRun(Ferrit({"-s", "", "f1.txt"}, in_one), Lines({tree.Path("one/f1.txt")}));
  // A blank after a separator belongs to the next root, which is not there.
  ProcessResult blank = Ferrit({"-s", "-d", "-rsub; two", "*.txt"}, in_one);
  EXPECT_EQ(Block({"sub", " two"}) + Lines({tree.Path("one/sub/f2.txt")}), blank.out);
  EXPECT_EQ("ferrit: cannot search \" two\": No such file or directory" + Newline(),
            blank.err);
  // Windows takes '/' for '\\' in root texts; POSIX keeps texts as written.
  std::string slashed = tree.Path("one");
  for (char& c : slashed)
    if (c == '\\') c = '/';
  ExpectRun(Ferrit({"-s", "-d", "-r" + slashed, "f1.txt"}),
            Block({tree.Path("one")}) + Lines({tree.Path("one/f1.txt")}));
}

TEST_F(Roots, EachDirectorySearchedOnce) {
  std::string one = tree.Path("one");
  std::string sep(1, NativeSeparator());
  ProcessOptions in_tree;
  in_tree.working_directory = tree.Path();
  // A trailing separator and a relative spelling name the same directory;
  // the one written first stays, as written.
  ExpectRun(Ferrit({"-s", "-d", "-R", "-r" + one + ";" + one + sep + ";one", "*.txt"},
                   in_tree),
            Block({one}) + Lines({tree.Path("one/f1.txt")}));
  ExpectRun(Ferrit({"-s", "-d", "-R", "-r.;" + tree.Path(), "*.txt"}, in_tree),
            Block({"."}));
  // Letter case names the same directory on Windows only.
  std::string upper = one;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  ProcessResult result = Ferrit({"-s", "-d", "-R", "-r" + one + ";" + upper, "*.txt"});
  EXPECT_EQ(Block(kWindows ? std::vector<std::string>{one}
                           : std::vector<std::string>{one, upper}) +
                Lines({tree.Path("one/f1.txt")}),
            result.out);
  // A root and its own subdirectory are both searched.
  ExpectRun(Ferrit({"-s", "-r" + one + ";" + tree.Path("one/sub"), "f2.txt"}),
            Lines({tree.Path("one/sub/f2.txt"), tree.Path("one/sub/f2.txt")}));
}

TEST_F(Roots, EnvironmentVariableDirectories) {
  std::string list = tree.Path("two") + kEnvironmentList + kEnvironmentList +
                     tree.Path("one") + kEnvironmentList;
  ProcessOptions with_path;
  with_path.environment = {{"PATH", list}, {"FERRIT_ROOTS", list}};
  // Not recursive unless -u; -R changes nothing; a positional root is
  // ignored.
  ExpectRun(Ferrit({"-s", "-p", "*.txt"}, with_path),
            Lines({tree.Path("two/f3.txt"), tree.Path("one/f1.txt")}));
  ExpectRun(Ferrit({"-s", "-p", "-R", tree.Path("with blank"), "*.txt"}, with_path),
            Lines({tree.Path("two/f3.txt"), tree.Path("one/f1.txt")}));
  ExpectRun(Ferrit({"-s", "-p", "-u", "*.txt"}, with_path),
            Lines({tree.Path("two/f3.txt"), tree.Path("one/f1.txt"),
                   tree.Path("one/sub/f2.txt")}));
  ExpectRun(Ferrit({"-s", "-d", "-eFERRIT_ROOTS", "*.txt"}, with_path),
            Block({tree.Path("two"), tree.Path("one")}) +
                Lines({tree.Path("two/f3.txt"), tree.Path("one/f1.txt")}));
  if (kWindows) {
    // Variable names ignore case there.
    ExpectRun(Ferrit({"-s", "-eferrit_roots", "f3.txt"}, with_path),
              Lines({tree.Path("two/f3.txt")}));
  }
}

TEST_F(Roots, RootThatIsNotThereIsSaidAndTheRunGoesOn) {
  const std::string missing = tree.Path("missing");
  const std::string file = tree.Path("one/f1.txt");
  auto said = [](const std::string& root, const std::string& cause) {
    return "ferrit: cannot search \"" + root + "\": " + cause + Newline();
  };
  const std::string no_such = "No such file or directory";
  const std::string not_directory = "Not a directory";
  const std::string two = tree.Path("two");
  const std::string f3 = tree.Path("two/f3.txt");
  ProcessOptions in_tree;
  in_tree.working_directory = tree.Path();
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
  } cases[] = {
      {{"-s", "-r" + missing + ";" + two, "*.txt"}, Lines({f3}), said(missing, no_such)},
      {{"-s", file + ";" + two, "*.txt"}, Lines({f3}), said(file, not_directory)},
      // Without descent too, and named as it was written.
      {{"-s", "-R", "-rnope;" + file, "*"}, "", said("nope", no_such) + said(file, not_directory)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ProcessResult result = Ferrit(c.arguments, in_tree);
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(c.err, result.err);
    EXPECT_EQ(0, result.exit_code);
  }
  // A missing directory of an environment variable's list is ordinary.
  ProcessOptions with_path;
  with_path.environment = {{"PATH", missing + kEnvironmentList + two}};
  ExpectRun(Ferrit({"-s", "-p", "*.txt"}, with_path), Lines({f3}));
}

TEST_F(Roots, UnsetVariableSearchesNothing) {
  ProcessOptions unset;
  unset.environment = {{"FERRIT_UNSET", ""}};
  ExpectRun(Ferrit({"-eFERRIT_UNSET", "*.*"}, unset), "");
  ExpectRun(Ferrit({"-d", "-eFERRIT_UNSET", "*.*"}, unset), Block({}));
}

TEST_F(Roots, QuotedRootIsSearchedWithoutItsQuotes) {
  std::string quoted = "\"" + tree.Path("with blank") + "\"";
  ExpectRun(Ferrit({"-s", "-d", "-r" + quoted, "*.txt"}),
            Block({quoted}) + Lines({tree.Path("with blank/f4.txt")}));
  ExpectRun(Ferrit({"-s", "-T", "-r" + quoted, "*.txt"}), Lines({"f4.txt"}));
  ProcessOptions with_path;
  with_path.environment = {{"PATH", quoted}};
  ExpectRun(Ferrit({"-s", "-p", "*.txt"}, with_path),
            Lines({tree.Path("with blank/f4.txt")}));
}

TEST_F(Roots, AllFixedDrivesStartAtTheTop) {
  // Only the root block: searching whole drives is not a test's business.
  ProcessResult result = Ferrit({"-d", "-R", "-h", "no-such-name-anywhere"});
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ("", result.err);
  if (!kWindows)
    EXPECT_EQ(Block({"/"}), result.out);
  else
    EXPECT_NE(std::string::npos, result.out.find(" c:\\" + Newline()));
}

}  // namespace
}  // namespace ferrit::test
