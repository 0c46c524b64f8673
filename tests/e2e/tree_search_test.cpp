// Whole trees: depth first, pre-order, each directory's own matches first.
#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// Runs ferrit over one small tree, which SetUp builds afresh for each test, and compares the whole
// output, so the order of the lines is checked along with the set of matches. P and Root turn
// names below "top" into the full paths ferrit is expected to print.
class TreeSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("top/m1.txt");
    tree.File("top/a/m2.txt");
    tree.File("top/a/aa/m3.txt");
    tree.File("top/b/m4.txt");
    // A directory whose own name matches "*.txt", so that entering a directory can be told from
    // reporting it.
    tree.File("top/c.txt/x.txt");
    tree.File("top/b/skip.log");
  }
  std::string P(const char* relative) const {
    return tree.Path(std::string("top/") + relative);
  }
  std::string Root() const { return tree.Path("top"); }
  TempTree tree;
};

TEST_F(TreeSearch, DepthFirstPreOrder) {
  // Subdirectories are searched whatever their names; a matching directory
  // comes before its contents; the root itself is never an entry.
  ExpectRun(Ferrit({"-s", Root(), "*.txt"}),
            Lines({P("m1.txt"), P("a/m2.txt"), P("a/aa/m3.txt"), P("b/m4.txt"),
                   P("c.txt/x.txt")}));
  // With both kinds asked for, c.txt comes before m1.txt: a level's matching directories precede
  // its files.
  ExpectRun(Ferrit({"-s", "--dirs", "--files", Root(), "*.txt"}),
            Lines({P("c.txt"), P("m1.txt"), P("a/m2.txt"), P("a/aa/m3.txt"),
                   P("b/m4.txt"), P("c.txt/x.txt")}));
  // a/aa comes last because all of top's matches are printed before the search enters a.
  ExpectRun(Ferrit({"-s", "--dirs", Root(), "*"}),
            Lines({P("a"), P("b"), P("c.txt"), P("a/aa")}));
}

TEST_F(TreeSearch, PatternsPerDirectoryBeforeDescending) {
  ExpectRun(Ferrit({"-s", Root(), "m*.txt;*.log"}),
            Lines({P("m1.txt"), P("a/m2.txt"), P("a/aa/m3.txt"), P("b/m4.txt"),
                   P("b/skip.log")}));
}

TEST_F(TreeSearch, NoPatternWalksAndReportsNothing) {
  ExpectRun(Ferrit({"-s", Root(), ";"}), "");
}

TEST_F(TreeSearch, RecursionOnlyWithoutSuppression) {
  ExpectRun(Ferrit({"-s", "-R", Root(), "*.txt"}), Lines({P("m1.txt")}));
  // -R wins even when -u follows it.
  ExpectRun(Ferrit({"-s", "-R", "-u", Root(), "*.txt"}), Lines({P("m1.txt")}));
  ExpectRun(Ferrit({"-s", "-u", "-r" + Root(), "*.txt"}),
            Lines({P("m1.txt"), P("a/m2.txt"), P("a/aa/m3.txt"), P("b/m4.txt"),
                   P("c.txt/x.txt")}));
}

TEST_F(TreeSearch, LimitEndsADeepSearchAtOnce) {
  // The third match lies two levels down, so the limit has to end the outer levels too: nothing
  // from b or c.txt may follow.
  ExpectRun(Ferrit({"-s", "-3", Root(), "*.txt"}),
            Lines({P("m1.txt"), P("a/m2.txt"), P("a/aa/m3.txt")}));
  // The limit equals the number of matches, so none may be lost at the boundary.
  ExpectRun(Ferrit({"-s", "-5", Root(), "*.txt"}),
            Lines({P("m1.txt"), P("a/m2.txt"), P("a/aa/m3.txt"), P("b/m4.txt"),
                   P("c.txt/x.txt")}));
}

TEST_F(TreeSearch, CurrentDirectoryIsTheDefaultRoot) {
  ProcessOptions in_root;
  in_root.working_directory = Root();
  ExpectRun(Ferrit({"-s", "m?.txt"}, in_root),
            Lines({P("m1.txt"), P("a/m2.txt"), P("a/aa/m3.txt"), P("b/m4.txt")}));
  ExpectRun(Ferrit({"-s", "-w", "m1.txt"}, in_root), Lines({P("m1.txt")}));
  // Options alone: everything below the current directory.
  ProcessOptions in_b;
  in_b.working_directory = P("b");
  // Without a pattern skip.log is listed too, so the default is not limited to one extension.
  ExpectRun(Ferrit({"-s"}, in_b), Lines({P("b/m4.txt"), P("b/skip.log")}));
}

}  // namespace
}  // namespace ferrit::test
