// The walk's descriptors on POSIX: a directory swapped since its parent was
// listed is not entered, and the walk's path holds no more descriptors than
// its budget, opening its directories again one component at a time as it
// comes back to them; and the table of descriptors has room for what the
// walk holds before its readers start, so that it never grows while they
// run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
#include "walk/read_ahead_workers.h"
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
      // Directories left behind close a batch at a time: only what the
      // path holds counts here.
      reader.CloseRetired(false);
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

TEST(TreeWalkDescriptors, TableHasRoomForTheWalkBeforeReadersStart) {
  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  std::size_t before = test::OpenHandleCount();
  // Under a low limit nothing can grow, and nothing is left open.
  struct rlimit low = saved;
  low.rlim_cur = 48;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
  { RunReaders readers(2); }
  EXPECT_EQ(before, test::OpenHandleCount());

  struct rlimit ample = saved;
  ample.rlim_cur = std::min<rlim_t>(saved.rlim_max, 1 << 16);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &ample));
  WalkSettings settings = DefaultWalkSettings();
  std::size_t needed = before + settings.read_ahead.listings + settings.path_descriptors;
  ASSERT_GE(static_cast<rlim_t>(ample.rlim_cur), needed) << "no room to grow here";
  { RunReaders readers(2); }
  EXPECT_GE(TableOfDescriptors(), needed);
  EXPECT_EQ(before, test::OpenHandleCount());
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
}

}  // namespace
}  // namespace ferrit::walk
