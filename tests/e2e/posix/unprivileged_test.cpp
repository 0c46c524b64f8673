// Runs as a user that the file system denies: below a directory it cannot
// enter, and in a directory it may read but not search. The tests run as
// root, which nothing denies, so the program runs as "nobody" there.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// A copy of the program that the unprivileged user can run.
std::string ReachableProgram(const TempTree& tree) {
  std::string program = tree.Path("ferrit");
  std::filesystem::copy_file(FerritProgram(), program);
  chmod(program.c_str(), 0755);
  return program;
}

TEST(Unprivileged, CurrentDirectoryBelowADirectoryItCannotEnter) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs root and setpriv to become another user";
  TempTree tree;
  std::string program = ReachableProgram(tree);
  tree.File("locked/here/a.txt");
  tree.File("locked/here/sub/b.txt");
  chmod(tree.Path("locked").c_str(), 0700);
  // The directory is entered as root; only then does the program become
  // "nobody", for whom the way there is shut.
  ProcessOptions options;
  options.working_directory = tree.Path("locked/here");
  ProcessResult result = RunProcess(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", program, "-s", "*.txt"},
      options);
  EXPECT_EQ(Lines({tree.Path("locked/here/a.txt"), tree.Path("locked/here/sub/b.txt")}),
            result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0, result.exit_code);
}

TEST(Unprivileged, EntriesThatCannotBeExaminedShowNoMadeUpValues) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  TempTree tree;
  std::string program = ReachableProgram(tree);
  tree.FileWithContent("listed/f.txt", "hello");
  tree.Dir("listed/d");
  // Read but no search permission: the names can be listed, nothing else.
  chmod(tree.Path("listed").c_str(), 0444);
  ProcessOptions options;
  options.unprivileged = true;
  options.environment = {{"TZ", "UTC"}};
  ProcessResult result = RunProcess(
      program, {"--dirs", "--files", "-r", tree.Path("listed"), "*"}, options);
  std::string blank(23, ' ');
  EXPECT_EQ(blank + "  ----D---           \t" + tree.Path("listed/d") + "\n" +
                blank + "  -----A--           \t" + tree.Path("listed/f.txt") + "\n",
            result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0, result.exit_code);
}

}  // namespace
}  // namespace ferrit::test
