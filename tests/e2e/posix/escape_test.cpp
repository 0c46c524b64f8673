// A link swapped back and forth with a directory in the middle of a deep
// path while the tree is walked: the walk opens every directory from its
// parent, one component at a time and never through a link, so no file of
// the tree the link leads to ever shows, at any depth, with any number of
// readers and under a low descriptor limit. The two trees are tmpfs mounts
// of the same shape, so that their inode numbers coincide: a check of
// inodes alone would take one for the other. Needs root for the mounts.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

constexpr int kChain = 60;       // c0/c1/.../c59
constexpr int kAtBottom = 2000;  // directories in c59, each with one file
constexpr int kRuns = 12;
constexpr int kNoNamespace = 77;

// Builds the chain below `top` and returns the open directory of
// c<swap_level - 1>; -1 on failure.
int MakeTree(const std::string& top, const std::string& tag, int swap_level) {
  int directory = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int kept = -1;
  for (int level = 0; level < kChain && directory >= 0; ++level) {
    if (level == swap_level) kept = dup(directory);
    std::string name = "c" + std::to_string(level);
    mkdirat(directory, name.c_str(), 0755);
    int next = openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(directory);
    directory = next;
  }
  if (directory < 0) return -1;
  for (int i = 0; i < kAtBottom; ++i) {
    std::string name = "d" + std::to_string(i);
    mkdirat(directory, name.c_str(), 0755);
    std::string file = name + "/" + tag + "-file";
    int fd = openat(directory, file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  close(directory);
  return kept;
}

// One ferrit run over `root`: its lines, and those of the other tree.
std::string RunOnce(const std::string& program, const std::string& root,
                    const char* workers, bool low_limit) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "no pipe\n";
  std::vector<std::string> arguments = {"-s", "--dirs", "--files", "-r" + root, "*"};
  std::vector<char*> argv = ArgumentVector(program, arguments);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    if (workers != nullptr)
      setenv("FERRIT_READ_AHEAD_WORKERS", workers, 1);
    else
      unsetenv("FERRIT_READ_AHEAD_WORKERS");
    if (low_limit) {
      struct rlimit limit = {12, 12};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char buffer[65536];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::size_t lines = 0;
  std::size_t other = 0;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    ++lines;
    if (line.find("b-file") != std::string::npos) ++other;
  }
  return std::to_string(lines) + " " + std::to_string(other) + " " +
         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n";
}

// In a mount namespace of its own: the two trees, the swapping, the runs;
// one line per run into `report`.
int Trial(const std::string& base, const std::string& program, int report) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return kNoNamespace;
  std::string a = base + "/A";
  std::string b = base + "/B";
  mkdir(a.c_str(), 0755);
  mkdir(b.c_str(), 0755);
  if (mount("ferrit-a", a.c_str(), "tmpfs", 0, nullptr) != 0 ||
      mount("ferrit-b", b.c_str(), "tmpfs", 0, nullptr) != 0)
    return kNoNamespace;
  constexpr int kSwapLevel = 50;  // c49 holds c50 and the link S
  int swap_in = MakeTree(a, "a", kSwapLevel);
  int other = MakeTree(b, "b", kSwapLevel);
  if (swap_in < 0 || other < 0) return 1;
  close(other);
  std::string target = b;
  for (int level = 0; level <= kSwapLevel; ++level) target += "/c" + std::to_string(level);
  if (symlinkat(target.c_str(), swap_in, "S") != 0) return 1;

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load(std::memory_order_relaxed))
      syscall(SYS_renameat2, swap_in, "c50", swap_in, "S", 2 /* RENAME_EXCHANGE */);
  });
  const char* workers[] = {"0", "2", nullptr};
  for (int run = 0; run < kRuns; ++run) {
    std::string line = RunOnce(program, a, workers[run % 3], run % 2 == 1);
    if (write(report, line.data(), line.size()) < 0) break;
  }
  stop = true;
  swapper.join();
  return 0;
}

TEST(ChangingTreeEscape, LinkSwappedIntoTheMiddleNeverLeadsIntoAnotherTree) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TempTree tree;
  std::string program = FerritProgram();
  int report[2];
  ASSERT_EQ(0, pipe2(report, O_CLOEXEC));
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    _exit(Trial(tree.Path(), program, report[1]));
  }
  close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
  ASSERT_EQ(0, WEXITSTATUS(status));
  std::istringstream in(text);
  int runs = 0;
  for (std::size_t lines, other, code; in >> lines >> other >> code; ++runs) {
    SCOPED_TRACE("run " + std::to_string(runs));
    EXPECT_EQ(0u, other);
    EXPECT_EQ(0u, code);
    // The chain down to the swap is always walked.
    EXPECT_GE(lines, 50u);
  }
  EXPECT_EQ(kRuns, runs);
}

}  // namespace
}  // namespace ferrit::test
