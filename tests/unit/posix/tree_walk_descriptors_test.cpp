// The walk's descriptors on POSIX: a directory swapped since its parent was
// listed is not entered, and the walk's path holds no more descriptors than
// its budget, opening its directories again one component at a time as it
// comes back to them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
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

}  // namespace
}  // namespace ferrit::walk
