// The walk's descriptors on POSIX: a directory swapped since its parent was
// listed is not entered, and the walk's path holds no more descriptors than
// its budget, opening its directories again one component at a time as it
// comes back to them; and the table of descriptors has room for what the
// walk holds before its readers start, so that it never grows while they
// run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
#include "walk/read_ahead_workers.h"
#include "walk/reader_pool.h"
#include "walk/synchronous_reader.h"
#include "walk/tree_walk.h"

namespace ferrit::walk {
namespace {

namespace fs = std::filesystem;

TEST(TreeWalkDescriptors, DirectorySwappedSinceItWasListedIsNotEntered) {
  test::TempTree tree;
  tree.Dir("r/to-link");
  tree.Dir("r/to-other");
  tree.Dir("r/kept/x");
  tree.Dir("elsewhere/inside");
  SynchronousReader reader;
  TreeWalk walk(reader, WalkSettings());
  walk.Start(tree.Path("r"), true);
  fs::remove(tree.Path("r/to-link"));
  fs::create_directory_symlink(tree.Path("elsewhere"), tree.Path("r/to-link"));
  fs::remove(tree.Path("r/to-other"));
  fs::rename(tree.Path("elsewhere/inside"), tree.Path("r/to-other"));

  std::vector<std::string> entered;
  while (const char* name = walk.NextSubdirectory()) {
    std::string named = name;
    if (!walk.Enter()) continue;
    entered.push_back(named);
    walk.Leave();
  }
  EXPECT_EQ(std::vector<std::string>{"kept"}, entered);
}

TEST(TreeWalkDescriptors, PathHoldsNoMoreThanItsBudget) {
  // A chain 40 deep with a sibling left at every level, so that every
  // directory of the path keeps subdirectories to enter until the walk
  // comes back.
  test::TempTree tree;
  std::string chain = "t";
  for (int level = 0; level < 40; ++level) {
    tree.Dir(chain + "/s");
    chain += "/d";
  }
  tree.Dir(chain);
  WalkSettings settings;
  settings.path_descriptors = 3;
  SynchronousReader reader;
  std::size_t before = test::OpenHandleCount();
  std::size_t most = 0;
  std::vector<std::string> paths;
  {
    TreeWalk walk(reader, settings);
    walk.Start(tree.Path("t"), true);
    std::vector<std::string> path{"t"};
    while (walk.depth() > 0) {
      const char* name = walk.NextSubdirectory();
      if (name == nullptr) {
        walk.Leave();
        path.pop_back();
        continue;
      }
      std::string named = name;
      if (!walk.Enter()) continue;
      path.push_back(path.back() + "/" + named);
      paths.push_back(path.back());
      most = std::max(most, test::OpenHandleCount() - before);
    }
  }
  EXPECT_EQ(80u, paths.size());  // 40 along the chain, a sibling of each
  EXPECT_LE(most, 3u);
  EXPECT_EQ(before, test::OpenHandleCount());
}

// The room the kernel has made in this process's table of descriptors.
std::size_t TableOfDescriptors() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("FDSize:", 0) == 0) return std::stoul(line.substr(7));
  return 0;
}

// Why the table check below failed, as its child process exits.
enum TableCheck : int {
  kTableHasRoom = 0,
  kLeftOpenUnderALowLimit,
  kNoRoomToGrowHere,
  kTableAlreadyLarge,
  kTableNotGrown,
  kLeftOpen,
  kLimitNotSet,
};

// In a process of its own: its table of descriptors starts small however
// far this one's has grown (a fork copies only the room its open
// descriptors use), and the limits it sets end with it.
int CheckTheTableGrowsBeforeReadersStart() {
  struct rlimit saved;
  if (getrlimit(RLIMIT_NOFILE, &saved) != 0) return kLimitNotSet;
  std::size_t before = test::OpenHandleCount();
  // Under a low limit nothing can grow, and nothing is left open.
  struct rlimit low = saved;
  low.rlim_cur = 48;
  if (setrlimit(RLIMIT_NOFILE, &low) != 0) return kLimitNotSet;
  { RunReaders readers(PoolMode{2, 2, false}); }
  if (test::OpenHandleCount() != before) return kLeftOpenUnderALowLimit;

  struct rlimit ample = saved;
  ample.rlim_cur = std::min<rlim_t>(saved.rlim_max, 1 << 16);
  if (setrlimit(RLIMIT_NOFILE, &ample) != 0) return kLimitNotSet;
  WalkSettings settings = DefaultWalkSettings();
  std::size_t needed = before + settings.read_ahead.listings + settings.path_descriptors;
  if (static_cast<rlim_t>(ample.rlim_cur) < needed) return kNoRoomToGrowHere;
  if (TableOfDescriptors() >= needed) return kTableAlreadyLarge;
  { RunReaders readers(PoolMode{2, 2, false}); }
  if (TableOfDescriptors() < needed) return kTableNotGrown;
  if (test::OpenHandleCount() != before) return kLeftOpen;
  return kTableHasRoom;
}

TEST(TreeWalkDescriptors, TableHasRoomForTheWalkBeforeReadersStart) {
  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) _exit(CheckTheTableGrowsBeforeReadersStart());
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  const char* why[] = {"",
                       "a descriptor left open under a low limit",
                       "no room to grow here",
                       "the table already large enough before the readers",
                       "the table not grown",
                       "a descriptor left open",
                       "a limit not set"};
  int code = WEXITSTATUS(status);
  EXPECT_EQ(kTableHasRoom, code) << (code < 7 ? why[code] : "?");
}

}  // namespace
}  // namespace ferrit::walk
