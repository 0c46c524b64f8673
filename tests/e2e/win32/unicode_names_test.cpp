// Names outside any one code page (Latin accents, Cyrillic, CJK and
// characters beyond the Basic Multilingual Plane): found, matched, shown and
// opened, and written as UTF-8 into pipes. Names are UTF-8 texts here, as
// the program takes and gives them.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"
#include "tests/support/pe_builder.h"

namespace ferrit::test {
namespace {

// "café", "файл", "文件" and U+1F600 (four bytes in UTF-8, a surrogate pair
// in UTF-16), spelled as bytes so that the source's own encoding is moot.
const std::string kCafe = "caf\xC3\xA9";
const std::string kFile = "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB";
const std::string kPhoto = "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE";
const std::string kFolder = "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";
const std::string kFolderUpper = "\xD0\x9F\xD0\x90\xD0\x9F\xD0\x9A\xD0\x90";
const std::string kWenjian = "\xE6\x96\x87\xE4\xBB\xB6";
const std::string kMulu = "\xE7\x9B\xAE\xE5\xBD\x95";
const std::string kSmile = "\xF0\x9F\x98\x80";
const std::string kEf = "\xD1\x84";  // the Cyrillic letter ef

// The output's lines, sorted: Windows gives entries in the file system's
// order.
std::vector<std::string> SortedLines(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find(Newline(), start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + Newline().size();
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

void ExpectLinesInAnyOrder(const ProcessResult& result,
                           std::vector<std::string> expected) {
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, SortedLines(result.out));
  EXPECT_EQ(Lines(expected).size(), result.out.size());
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0, result.exit_code);
}

class UnicodeNames : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File(kCafe + ".txt", 1);
    tree.File(kFile + ".txt", 2);
    tree.File(kWenjian + ".txt", 3);
    tree.File(kSmile + ".txt", 4);
    tree.File("plain.txt", 5);
    tree.File(kFolder + "/" + kPhoto + ".txt", 6);
    tree.File(kMulu + "/" + kSmile + "/note.txt", 7);
    tree.Dir(kMulu + "/" + kSmile);
    tree.Dir(kMulu);
    tree.Dir(kFolder);
  }
  std::string P(const std::string& relative) const { return tree.Path(relative); }
  ProcessResult Run(std::vector<std::string> arguments,
                    const std::string& cwd = "") {
    ProcessOptions options;
    options.working_directory = tree.Path(cwd);
    return Ferrit(arguments, options);
  }
  TempTree tree;
};

TEST_F(UnicodeNames, SuccinctAndVerboseLinesInUtf8) {
  const struct {
    std::string relative;
    unsigned size;
  } files[] = {
      {kCafe + ".txt", 1},
      {kFile + ".txt", 2},
      {kWenjian + ".txt", 3},
      {kSmile + ".txt", 4},
      {"plain.txt", 5},
      {kFolder + "/" + kPhoto + ".txt", 6},
      {kMulu + "/" + kSmile + "/note.txt", 7},
  };
  std::vector<std::string> succinct, verbose;
  for (const auto& file : files) {
    succinct.push_back(P(file.relative));
    verbose.push_back(VerboseLine("-----A--", file.size, P(file.relative)));
  }
  ExpectLinesInAnyOrder(Run({"-s", tree.Path(), "*"}), succinct);
  ExpectLinesInAnyOrder(Run({tree.Path(), "*"}), verbose);

  ExpectLinesInAnyOrder(Run({"-m", "--dirs", tree.Path(), "*"}),
                        {VerboseLine("----D---", 0, P(kFolder) + "\\"),
                         VerboseLine("----D---", 0, P(kMulu) + "\\"),
                         VerboseLine("----D---", 0, P(kMulu + "/" + kSmile) + "\\")});
}

TEST_F(UnicodeNames, PatternsWithCharactersOutsideAscii) {
  ExpectLinesInAnyOrder(Run({"-s", tree.Path(), kEf + "*.txt"}),
                        {P(kFile + ".txt"), P(kFolder + "/" + kPhoto + ".txt")});
  ExpectLinesInAnyOrder(Run({"-s", tree.Path(), "*" + kSmile + "*;caf?.txt"}),
                        {P(kSmile + ".txt"), P(kCafe + ".txt")});
  ExpectLinesInAnyOrder(Run({"-s", "--dirs", tree.Path(), kSmile}),
                        {P(kMulu + "/" + kSmile)});
  ExpectLinesInAnyOrder(Run({"-s", "-R", tree.Path(), kWenjian + ".txt"}),
                        {P(kWenjian + ".txt")});
  // '?' is one UTF-16 unit, as the system matches: a character beyond the
  // Basic Multilingual Plane takes two.
  ExpectLinesInAnyOrder(Run({"-s", "-R", tree.Path(), "??.txt"}),
                        {P(kWenjian + ".txt"), P(kSmile + ".txt")});
  ExpectLinesInAnyOrder(Run({"-s", "-R", tree.Path(), "?.txt"}), {});
}

TEST_F(UnicodeNames, DisplayModesAcrossDirectoriesOutsideAscii) {
  const std::string match = kMulu + "\\" + kSmile + "\\note.txt";
  ExpectRun(Run({"-s", "-T", tree.Path(), "note.txt"}), Lines({match}));
  ExpectRun(Run({"-s", "-f", tree.Path(), "note.txt"}), Lines({"note.txt"}));
  // From a sibling directory, and from the directory between root and match.
  ExpectRun(Run({"-s", "-t", tree.Path(), "note.txt"}, kFolder),
            Lines({"..\\" + match}));
  ExpectRun(Run({"-s", "-t", tree.Path(), "note.txt"}, kMulu),
            Lines({kSmile + "\\note.txt"}));
  ExpectRun(Run({"-s", "-T", "-r" + kMulu, "note.txt"}),
            Lines({kSmile + "\\note.txt"}));
  // Letter case counts for ASCII letters only: the current folder spelled
  // in capital Cyrillic letters is not taken for the current directory.
  ExpectRun(Run({"-s", "-t", P(kFolderUpper), kPhoto + ".txt"}, kFolder),
            Lines({"..\\" + kFolderUpper + "\\" + kPhoto + ".txt"}));
}

TEST_F(UnicodeNames, RootsOutsideAsciiAreSearchedAndShown) {
  const std::string folder = P(kFolder);
  const std::vector<std::string> block = {"Search roots:", " " + folder};
  std::vector<std::string> expected = block;
  expected.push_back(P(kFolder + "/" + kPhoto + ".txt"));
  ExpectRun(Run({"-s", "-d", "-r" + folder, "*.txt"}), Lines(expected));
  ExpectRun(Run({"-s", "-d", folder + ";" + folder + "\\", "*.txt"}),
            Lines(expected));
  // Relative to the current directory, as written.
  ExpectRun(Run({"-s", "-d", "-r" + kFolder, kPhoto + ".txt"}),
            Lines({"Search roots:", " " + kFolder, expected.back()}));

  // Letter case is ignored for ASCII letters only: the same folder spelled
  // in capital Cyrillic letters is a second root, and searched again.
  const std::string upper = P(kFolderUpper);
  ProcessResult twice = Run({"-s", "-d", "-R", "-r" + folder + ";" + upper,
                             kPhoto + ".txt"});
  EXPECT_EQ(0u, twice.out.find(Lines({"Search roots:", " " + folder, " " + upper})))
      << twice.out;
}

TEST_F(UnicodeNames, VersionOfAProgramNamedOutsideAscii) {
  VersionBlockOptions versioned;
  versioned.file_version = {3, 10, 42, 1234};
  PeOptions pe;
  pe.version_block = BuildVersionBlock(versioned);
  const std::string image = BuildPeImage(pe).bytes;
  const std::string program = kFolder + "/" + kWenjian + kSmile + ".exe";
  tree.FileWithContent(program, image);

  ExpectRun(Run({"-V", "-R", P(kFolder), "*.exe"}),
            Lines({VerboseVersionLine("3.10.42.1234", "-----A--", image.size(),
                                      P(program))}));
}

}  // namespace
}  // namespace ferrit::test
