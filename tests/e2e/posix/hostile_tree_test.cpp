// Trees that real disks hold: links that loop or dangle, directories that
// deny access or vanish during the walk, paths as long as the system allows.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HostileTree, LinksAreEntriesNeverWalkedThrough) {
  TempTree tree;
  tree.File("root/a/f.txt");
  tree.File("other/g.txt");
  ASSERT_EQ(0, symlink("..", tree.Path("root/a/up").c_str()));
  ASSERT_EQ(0, symlink(".", tree.Path("root/a/self").c_str()));
  ASSERT_EQ(0, symlink(tree.Path("root").c_str(), tree.Path("root/a/top").c_str()));
  ASSERT_EQ(0, symlink(tree.Path("other").c_str(), tree.Path("root/ext").c_str()));
  ASSERT_EQ(0, symlink("/no/such/target", tree.Path("root/dangle").c_str()));
  // Every entry exactly once: links are reported as entries of their
  // directory, whether they lead up the tree or out of it, and never
  // entered.
  ExpectRun(Ferrit({"-s", "--dirs", "--files", tree.Path("root"), "*"}),
            Lines({tree.Path("root/a"), tree.Path("root/dangle"), tree.Path("root/ext"),
                   tree.Path("root/a/f.txt"), tree.Path("root/a/self"),
                   tree.Path("root/a/top"), tree.Path("root/a/up")}));
}

TEST(HostileTree, MutualLinksBetweenTwoTreesEnd) {
  TempTree tree;
  tree.File("x/fx");
  tree.File("y/fy");
  ASSERT_EQ(0, symlink(tree.Path("y").c_str(), tree.Path("x/to_y").c_str()));
  ASSERT_EQ(0, symlink(tree.Path("x").c_str(), tree.Path("y/to_x").c_str()));
  ProcessResult result = Ferrit({"-s", "--dirs", "--files", tree.Path("x"), "*"});
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(Lines({tree.Path("x/fx"), tree.Path("x/to_y")}), result.out);
}

TEST(HostileTree, UnreadableDirectoryContributesNothing) {
  TempTree tree;
  tree.File("root/locked/secret.txt");
  tree.File("root/open/x.txt");
  ASSERT_EQ(0, chmod(tree.Path("root/locked").c_str(), 0));
  // The program must be reachable by the unprivileged user.
  std::string program = tree.Path("ferrit");
  std::filesystem::copy_file(FerritProgram(), program);
  chmod(program.c_str(), 0755);
  ProcessOptions options;
  options.unprivileged = true;
  ProcessResult result =
      RunProcess(program, {"-s", "--dirs", "--files", tree.Path("root"), "*"}, options);
  EXPECT_EQ(Lines({tree.Path("root/locked"), tree.Path("root/open"),
                   tree.Path("root/open/x.txt")}),
            result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0, result.exit_code);
  // Unreadable, it still names itself, by its own level's ".".
  result = RunProcess(program, {"-s", "--dirs", tree.Path("root"), "."}, options);
  EXPECT_EQ(Lines({tree.Path("root"), tree.Path("root/locked"), tree.Path("root/open")}),
            result.out);
  EXPECT_EQ(0, result.exit_code);
}

TEST(HostileTree, DirectoriesRemovedDuringTheWalkAreSilent) {
  TempTree tree;
  // Enough output from "a" that the program blocks on the pipe while it is
  // inside "a"; then "a/sub" and "b" go away.
  std::set<std::string> a_files;
  std::string long_name(180, 'n');
  for (int i = 0; i < 8000; ++i) {
    std::string relative = "root/a/" + long_name + std::to_string(i) + ".txt";
    tree.File(relative);
    a_files.insert(tree.Path(relative));
  }
  tree.File("root/a/sub/gone1.txt");
  tree.File("root/b/gone2.txt");

  int out[2];
  int err[2];
  ASSERT_EQ(0, pipe(out));
  ASSERT_EQ(0, pipe(err));
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::string program = FerritProgram();
    std::string root = tree.Path("root");
    execl(program.c_str(), program.c_str(), "-s", root.c_str(), "*.txt",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  std::string output;
  char buffer[65536];
  ssize_t got = read(out[0], buffer, sizeof buffer);  // it is inside "a" now
  ASSERT_GT(got, 0);
  output.append(buffer, static_cast<std::size_t>(got));
  std::filesystem::remove_all(tree.Path("root/a/sub"));
  std::filesystem::remove_all(tree.Path("root/b"));
  while ((got = read(out[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<std::size_t>(got));
  std::string errors;
  while ((got = read(err[0], buffer, sizeof buffer)) > 0)
    errors.append(buffer, static_cast<std::size_t>(got));
  int status = 0;
  waitpid(child, &status, 0);
  close(out[0]);
  close(err[0]);

  std::vector<std::string> lines = SplitLines(output);
  EXPECT_EQ(a_files, std::set<std::string>(lines.begin(), lines.end()));
  EXPECT_EQ(a_files.size(), lines.size());
  EXPECT_EQ("", errors);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Makes `levels` nested directories named `name` below `base`, each holding
// a file "f", without ever passing a path longer than one component.
void MakeNested(const std::string& base, const std::string& name, int levels) {
  int directory = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(0, mkdirat(directory, name.c_str(), 0755));
    int next = openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(directory);
    ASSERT_GE(next, 0);
    directory = next;
    int file = openat(directory, "f", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    close(file);
  }
  close(directory);
}

void ExpectDeepWalk(const std::string& name) {
  TempTree tree;
  std::string root = tree.Path("deep");
  tree.Dir("deep");
  constexpr std::size_t kLongestPath = 4095;
  int levels = static_cast<int>((kLongestPath - root.size()) / (name.size() + 1)) + 2;
  MakeNested(root, name, levels);

  ProcessResult result = Ferrit({"-s", root, "f"});
  // Every file whose path fits is reported, in order, and none cut short.
  std::string expected;
  std::string path = root;
  for (int level = 0; level < levels; ++level) {
    path += "/" + name;
    if (path.size() + 2 > kLongestPath) break;
    expected += path + "/f\n";
  }
  EXPECT_EQ(expected, result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0, result.exit_code);
  // Paths this deep are beyond the standard library's removal.
  std::system(("rm -rf '" + root + "'").c_str());
}

TEST(HostileTree, TreeNestedToThePathLimitWithShortNames) { ExpectDeepWalk("d"); }

TEST(HostileTree, TreeNestedToThePathLimitWithLongestNames) {
  ExpectDeepWalk(std::string(255, 'L'));
}

}  // namespace
}  // namespace ferrit::test
