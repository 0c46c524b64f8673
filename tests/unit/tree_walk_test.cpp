// The walk through a tree: a listing read ahead a while ago is checked
// against the tree when the walk gets there: a directory removed or
// replaced since is not entered, as it would not be had the walk read it
// only then.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "walk/synchronous_reader.h"
#include "walk/tree_walk.h"

namespace ferrit::walk {
namespace {

std::vector<std::string> SubdirectoriesOf(TreeWalk& walk) {
  std::vector<std::string> names;
  while (const char* name = walk.NextSubdirectory()) names.push_back(name);
  return names;
}

TEST(TreeWalk, ListingsReadAheadAreCheckedAgainstTheTreeAsItIsNow) {
  test::TempTree tree;
  tree.Dir("r/a/x");
  tree.Dir("r/b/y");
  tree.Dir("r/c/z");
  // Read ahead as they are submitted, and stale at once.
  SynchronousReader reader(true);
  WalkSettings settings;
  settings.read_ahead.fresh_for = Clock::duration::zero();
  TreeWalk walk(reader, settings);
  walk.Start(tree.Path("r"), true);

  namespace fs = std::filesystem;
  fs::remove_all(tree.Path("r/b"));
  fs::rename(tree.Path("r/c"), tree.Path("c-old"));
  tree.Dir("r/c/w");

  ASSERT_STREQ("a", walk.NextSubdirectory());
  ASSERT_TRUE(walk.Enter());
  EXPECT_EQ(std::vector<std::string>{"x"}, SubdirectoriesOf(walk));
  walk.Leave();
  ASSERT_STREQ("b", walk.NextSubdirectory());
  EXPECT_FALSE(walk.Enter());
  ASSERT_STREQ("c", walk.NextSubdirectory());
  EXPECT_FALSE(walk.Enter());
  EXPECT_EQ(nullptr, walk.NextSubdirectory());
  walk.Leave();
  EXPECT_EQ(0u, walk.depth());
}

}  // namespace
}  // namespace ferrit::walk
