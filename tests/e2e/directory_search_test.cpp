// One directory searched pattern by pattern: kinds, order, the limit.
#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// The directory delta.txt matches "*.txt" just as the files do, so the results show whether the
// kind of entry is respected and not only its name. omega has no dot in its name, which matters
// for the pattern "*.*".
class DirectorySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("alpha.txt", 10);
    tree.File("beta.log", 20);
    tree.File("gamma.txt", 30);
    tree.File(".hidden.txt", 5);
    tree.Dir("delta.txt");
    tree.Dir("omega");
  }
  std::string P(const char* name) const { return tree.Path(name); }
  TempTree tree;
};

// Without a kind option the result is the same as with --files. With both kinds, delta.txt appears
// between alpha.txt and gamma.txt, so directories are neither grouped nor moved to the end.
TEST_F(DirectorySearch, ReportsKindsInEnumerationOrder) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> paths;
  } cases[] = {
      {{}, {".hidden.txt", "alpha.txt", "gamma.txt"}},
      {{"--files"}, {".hidden.txt", "alpha.txt", "gamma.txt"}},
      {{"--dirs"}, {"delta.txt"}},
      {{"--directories"}, {"delta.txt"}},
      {{"--dirs", "--files"}, {".hidden.txt", "alpha.txt", "delta.txt", "gamma.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> arguments = {"-s", "-R"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(tree.Path());
    arguments.push_back("*.txt");
    std::vector<std::string> expected;
    for (const std::string& name : c.paths) expected.push_back(P(name.c_str()));
    ExpectRun(Ferrit(arguments), Lines(expected));
  }
}

TEST_F(DirectorySearch, PatternsInOrderAndRepeated) {
  ExpectRun(Ferrit({"-s", "-R", tree.Path(), "*.log;gamma.*;*.log"}),
            Lines({P("beta.log"), P("gamma.txt"), P("beta.log")}));
  // Empty items and a specification of separators alone.
  ExpectRun(Ferrit({"-s", "-R", tree.Path(), ";;*.log;"}), Lines({P("beta.log")}));
  ExpectRun(Ferrit({"-s", "-R", tree.Path(), ";"}), "");
}

// Both patterns match every name, including omega, which has no dot, so "." and ".." would show up
// here if they were let through.
TEST_F(DirectorySearch, DotsNeverReported) {
  ExpectRun(Ferrit({"-s", "-R", "--dirs", tree.Path(), "*.*"}),
            Lines({P("delta.txt"), P("omega")}));
  ExpectRun(Ferrit({"-s", "-R", "--dirs", tree.Path(), "*"}),
            Lines({P("delta.txt"), P("omega")}));
}

// A separator at the end of the root must not change the reported path.
TEST_F(DirectorySearch, DotPatternNamesTheDirectoryItself) {
  ExpectRun(Ferrit({"-s", "-R", "--dirs", P("omega"), "."}), Lines({P("omega")}));
  ExpectRun(Ferrit({"-s", "-R", "--dirs", P("omega") + NativeSeparator(), "."}),
            Lines({P("omega")}));
}

TEST_F(DirectorySearch, VerboseLines) {
  ExpectRun(Ferrit({"-R", "--dirs", "--files", tree.Path(), "*.txt;omega"}),
            Lines({VerboseLine("-H---A--", 5, P(".hidden.txt")),
                   VerboseLine("-----A--", 10, P("alpha.txt")),
                   VerboseLine("----D---", 0, P("delta.txt")),
                   VerboseLine("-----A--", 30, P("gamma.txt")),
                   VerboseLine("----D---", 0, P("omega"))}));
}

// The limit is claimed before a match is written, so the run ends at the first match beyond it,
// with exit code 0. With -2, .hidden.txt and alpha.txt bring the counter to 0, and gamma.txt ends
// the search.
TEST_F(DirectorySearch, MatchLimit) {
  // Three matches in the directory.
  ExpectRun(Ferrit({"-s", "-R", "-0", tree.Path(), "*.txt"}), "");
  ExpectRun(Ferrit({"-s", "-R", "-1", tree.Path(), "*.txt"}), Lines({P(".hidden.txt")}));
  ExpectRun(Ferrit({"-s", "-R", "-2", tree.Path(), "*.txt"}),
            Lines({P(".hidden.txt"), P("alpha.txt")}));
  // Exactly as many matches as the limit: the whole search completes, so the
  // later patterns are still reported.
  ExpectRun(Ferrit({"-s", "-R", "-3", tree.Path(), "*.txt;omega"}),
            Lines({P(".hidden.txt"), P("alpha.txt"), P("gamma.txt")}));
  // A repeated match counts each time. The three lines here leave one of the four unused, so the
  // limit never cuts the search short.
  ExpectRun(Ferrit({"-s", "-R", "-4", "--dirs", "--files", tree.Path(), "*.log;omega;*.log"}),
            Lines({P("beta.log"), P("omega"), P("beta.log")}));
}

// One counter serves all roots. With -4 the first root takes three, one.txt takes the last, and
// two.txt ends the run. With -1 the run already ends at alpha.txt, before the second root is
// reached.
TEST_F(DirectorySearch, MatchLimitCountsAcrossRoots) {
  TempTree other;
  other.File("one.txt");
  other.File("two.txt");
  std::string roots = "-r" + tree.Path() + ";" + other.Path();
  ExpectRun(Ferrit({"-s", "-R", "-4", roots, "*.txt"}),
            Lines({P(".hidden.txt"), P("alpha.txt"), P("gamma.txt"),
                   other.Path("one.txt")}));
  ExpectRun(Ferrit({"-s", "-R", "-1", roots, "*.txt"}), Lines({P(".hidden.txt")}));
}

}  // namespace
}  // namespace ferrit::test
