// Roots with ".." after a symbolic link: the system takes "lnk/.." as the
// directory above where the link leads, and so does every path shown; a
// directory is a duplicate root only when it is that same directory.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

class RootLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two files of one name: a path that names the wrong one is caught.
    tree.File("d/real/sub/x.txt");
    tree.File("d/sub/x.txt");
    ASSERT_EQ(0, symlink("real/sub", tree.Path("d/lnk").c_str()));
    ASSERT_EQ(0, symlink(tree.Path("d/real/sub").c_str(), tree.Path("d/abs").c_str()));
    ASSERT_EQ(0, symlink("lnk", tree.Path("d/chain").c_str()));
    ASSERT_EQ(0, symlink("../d/real/sub", tree.Path("d/up").c_str()));
    ASSERT_EQ(0, symlink("loop", tree.Path("d/loop").c_str()));
  }
  std::string P(const char* relative) const { return tree.Path(relative); }
  TempTree tree;
};

TEST_F(RootLinks, PathsNameTheEntriesFound) {
  ProcessOptions in_d;
  in_d.working_directory = P("d");
  ProcessOptions in_real;
  in_real.working_directory = P("d/real");
  const std::string real_x = P("d/real/sub/x.txt");
  const std::string d_x = P("d/sub/x.txt");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    ProcessOptions options;
    std::vector<std::string> lines;
  } cases[] = {
      {"both roots kept, each its own directory",
       {"-s", "-r" + P("d/lnk/..") + ";" + P("d"), "*.txt"},
       {},
       {real_x, real_x, d_x}},
      {"relative link", {"-s", "-rlnk/..", "*.txt"}, in_d, {real_x}},
      {"absolute link", {"-s", "-rabs/..", "*.txt"}, in_d, {real_x}},
      {"link to a link", {"-s", "-rchain/..", "*.txt"}, in_d, {real_x}},
      {"link whose target holds ..", {"-s", "-rup/..", "*.txt"}, in_d, {real_x}},
      {"in quotes", {"-s", "-r\"lnk/..\"", "*.txt"}, in_d, {real_x}},
      {"one directory", {"-s", "-R", "--dirs", "-rlnk/..", "*"}, in_d, {P("d/real/sub")}},
      {"relative to the root", {"-s", "-T", "-rlnk/..", "*.txt"}, in_d, {"sub/x.txt"}},
      {"relative to the current directory",
       {"-s", "-t", "-r../lnk/..;../lnk/../..", "*.txt"},
       in_real,
       {"sub/x.txt", "sub/x.txt", "../sub/x.txt"}},
      {"the same directory twice", {"-s", "-rlnk/..;real", "*.txt"}, in_d, {real_x}},
      // No ".." after a link: the text as it stands.
      {"link without ..", {"-s", "-rlnk", "*.txt"}, in_d, {P("d/lnk/x.txt")}},
      {"no link before ..", {"-s", "-r./real/../sub", "*.txt"}, in_d, {d_x}},
      {"a loop of links names nothing", {"-s", "-rloop/..", "*.txt"}, in_d, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRun(Ferrit(c.arguments, c.options), Lines(c.lines));
  }
}

TEST_F(RootLinks, RootBlockShowsTheTextsAsWritten) {
  ProcessOptions in_d;
  in_d.working_directory = P("d");
  ExpectRun(Ferrit({"-d", "-s", "-rlnk/..;.;\"lnk/..\"", "*.txt"}, in_d),
            Lines({"Search roots:", " lnk/..", " .", P("d/real/sub/x.txt"),
                   P("d/real/sub/x.txt"), P("d/sub/x.txt")}));
}

}  // namespace
}  // namespace ferrit::test
