// How found paths are shown: -F, -f, -T, -t, and directories marked by -m.
#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// A relative path written with '/' in the separator of this platform.
std::string Native(std::string text) {
  for (char& c : text)
    if (c == '/') c = NativeSeparator();
  return text;
}

class DisplayMode : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("top.txt", 1);
    tree.File("doc/readme.txt", 2);
    tree.File("src/b.txt", 3);
    tree.File("src/util/a.txt", 4);
    // Directories last: adding entries would change their times again.
    tree.Dir("src/util");
    tree.Dir("src");
    tree.Dir("doc");
  }
  // Runs with the working directory set to `cwd` inside the tree.
  ProcessResult Run(std::vector<std::string> arguments, const char* cwd = "") {
    ProcessOptions options;
    options.working_directory = tree.Path(cwd);
    return Ferrit(arguments, options);
  }
  TempTree tree;
};

TEST_F(DisplayMode, EachModeInSuccinctAndVerboseLines) {
  // Files in the order of the tree search: the root's own first, then each
  // subdirectory depth first. The current directory is doc.
  const char* files[] = {"top.txt", "doc/readme.txt", "src/b.txt", "src/util/a.txt"};
  const unsigned sizes[] = {1, 2, 3, 4};
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> shown;
  } cases[] = {
      // clang-format off
      {{}, {tree.Path("top.txt"), tree.Path("doc/readme.txt"),
            tree.Path("src/b.txt"), tree.Path("src/util/a.txt")}},
      {{"-F"}, {tree.Path("top.txt"), tree.Path("doc/readme.txt"),
                tree.Path("src/b.txt"), tree.Path("src/util/a.txt")}},
      {{"-f"}, {"top.txt", "readme.txt", "b.txt", "a.txt"}},
      // An entry directly in the root shows just its name, as with -f.
      {{"-T"}, {"top.txt", Native("doc/readme.txt"), Native("src/b.txt"),
                Native("src/util/a.txt")}},
      // The current directory's own entry shows its name; its sibling is
      // reached through one "..".
      {{"-t"}, {Native("../top.txt"), "readme.txt", Native("../src/b.txt"),
                Native("../src/util/a.txt")}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> arguments = c.options;
    arguments.push_back(tree.Path());
    arguments.push_back("*.txt");
    std::vector<std::string> verbose;
    for (std::size_t i = 0; i < std::size(files); ++i)
      verbose.push_back(VerboseLine("-----A--", sizes[i], c.shown[i]));
    ExpectRun(Run(arguments, "doc"), Lines(verbose));

    arguments.insert(arguments.begin(), "-s");
    ExpectRun(Run(arguments, "doc"), Lines(c.shown));
  }
}

TEST_F(DisplayMode, RelativeRootTrimsUnderT) {
  ExpectRun(Run({"-s", "-T", "-rsrc", "*.txt"}),
            Lines({"b.txt", Native("util/a.txt")}));
  ExpectRun(Run({"-s", "-T", "-r" + Native("src/util"), "*.txt"}), Lines({"a.txt"}));
  // The same root reached from the sibling directory.
  ExpectRun(Run({"-s", "-T", "-r" + Native("../src"), "*.txt"}, "doc"),
            Lines({"b.txt", Native("util/a.txt")}));
}

TEST_F(DisplayMode, LetterCaseOfSharedSegmentsFollowsThePlatform) {
  // Windows names ignore case, so DOC is the current directory doc; on
  // POSIX it is a directory of its own beside it.
  bool windows = NativeSeparator() == '\\';
  if (!windows) tree.File("DOC/other.txt", 5);
  ExpectRun(Run({"-s", "-t", tree.Path("DOC"), "*.txt"}, "doc"),
            Lines({windows ? "readme.txt" : "../DOC/other.txt"}));
}

TEST_F(DisplayMode, LastModeOptionWins) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> shown;
  } cases[] = {
      {{"-f", "-T"}, {"b.txt", Native("util/a.txt")}},
      {{"-T", "-f"}, {"b.txt", "a.txt"}},
      {{"-t", "-F"}, {tree.Path("src/b.txt"), tree.Path("src/util/a.txt")}},
      {{"-F", "-T", "-t"}, {Native("../src/b.txt"), Native("../src/util/a.txt")}},
      {{"-t", "-f", "-T"}, {"b.txt", Native("util/a.txt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> arguments = {"-s"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(tree.Path("src"));
    arguments.push_back("?.txt");
    ExpectRun(Run(arguments, "doc"), Lines(c.shown));
  }
}

TEST_F(DisplayMode, MarkDirectoriesInEveryMode) {
  std::string s(1, NativeSeparator());
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> shown;
  } cases[] = {
      {{}, {tree.Path("doc"), tree.Path("src"), tree.Path("src/util")}},
      {{"-m"}, {tree.Path("doc") + s, tree.Path("src") + s, tree.Path("src/util") + s}},
      {{"-m", "-f"}, {"doc" + s, "src" + s, "util" + s}},
      {{"-m", "-T"}, {"doc" + s, "src" + s, Native("src/util/")}},
      // The current directory itself is reached from inside it.
      {{"-m", "-t"}, {Native("../doc/"), Native("../src/"), Native("../src/util/")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> arguments = {"-s", "--dirs"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(tree.Path());
    arguments.push_back("*");
    ExpectRun(Run(arguments, "doc"), Lines(c.shown));
  }

  // Files are never marked; verbose lines carry the mark too.
  ExpectRun(Run({"-m", "-T", "--dirs", "--files", tree.Path("src"), "*"}),
            Lines({VerboseLine("-----A--", 3, "b.txt"),
                   VerboseLine("----D---", 0, "util" + s),
                   VerboseLine("-----A--", 4, Native("util/a.txt"))}));
}

}  // namespace
}  // namespace ferrit::test
