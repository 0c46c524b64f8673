// --print0: every line of standard output (succinct, verbose, the root block)
// ends in a NUL byte instead of the platform's line end.
#include <string>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

using namespace std::string_literals;

class Print0 : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("root/a.txt", 1);
    tree.File("root/sub/b.txt", 2);
  }
  TempTree tree;
};

TEST_F(Print0, EveryLineEndsInNul) {
  const std::string root = tree.Path("root");
  ExpectRun(Ferrit({"-s", "--print0", "-r" + root, "*.txt"}),
            tree.Path("root/a.txt") + '\0' + tree.Path("root/sub/b.txt") + '\0');
  // The verbose line keeps its tab.
  ExpectRun(Ferrit({"--print0", "-f", "-r" + root, "*.txt"}),
            VerboseLine("-----A--", 1, "a.txt") + '\0' +
                VerboseLine("-----A--", 2, "b.txt") + '\0');
  ExpectRun(Ferrit({"-d", "-s", "-f", "--print0", "-r" + root, "a.*"}),
            "Search roots:\0 "s + root + '\0' + "a.txt" + '\0');
}

TEST_F(Print0, ZeroStaysTheMatchLimit) {
  ExpectRun(Ferrit({"-s", "-0", "--print0", "-r" + tree.Path("root"), "*.txt"}), "");
  ExpectRun(Ferrit({"-s", "-1", "--print0", "-f", "-r" + tree.Path("root"), "*.txt"}),
            "a.txt\0"s);
}

#if !defined(_WIN32)
TEST_F(Print0, NamesWithLineFeedsComeOutWhole) {
  tree.File("lf/two\nlines.txt");
  tree.File("lf/tab\tand\rreturn.txt");
  ExpectRun(Ferrit({"-s", "-f", "--print0", "-r" + tree.Path("lf"), "*"}),
            "tab\tand\rreturn.txt\0two\nlines.txt\0"s);
}
#endif

}  // namespace
}  // namespace ferrit::test
