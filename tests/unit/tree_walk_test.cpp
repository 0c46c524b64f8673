// The walk through a tree: a listing read ahead a while ago is checked
// against the tree when the walk gets there: what it shows of a directory
// removed or replaced since is what its own read would show then, never the
// listing read before. One read a moment ago is reported as it was read,
// on Windows the enumerations of the search's patterns too.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "search/find_sequence.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/pe_builder.h"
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
  // Windows tells a directory from its replacement by the times its path
  // shows, and one tick of the file system's clock may hold both.
  test::SetLastWriteTime(tree.Path("r/c"), test::kFixedFileTime);

  ASSERT_STREQ("a", walk.NextSubdirectory());
  ASSERT_TRUE(walk.Enter());
  EXPECT_EQ(std::vector<std::string>{"x"}, SubdirectoriesOf(walk));
  walk.Leave();
  // What is gone lists nothing. (POSIX does not enter it; Windows enters
  // the path, which lists nothing.)
  ASSERT_STREQ("b", walk.NextSubdirectory());
  if (walk.Enter()) {
    EXPECT_TRUE(SubdirectoriesOf(walk).empty());
    walk.Leave();
  } else {
    EXPECT_EQ(TreeWalk::Loss::None, walk.loss());
  }
  // Replaced: never the listing read before. (POSIX, where the file
  // system's listings show the inodes stat does, does not enter a directory
  // other than the one listed, and says it is lost; elsewhere, and on
  // Windows, the walk lists what the name leads to now.)
  ASSERT_STREQ("c", walk.NextSubdirectory());
  if (walk.Enter()) {
    EXPECT_EQ(std::vector<std::string>{"w"}, SubdirectoriesOf(walk));
    walk.Leave();
  } else {
    EXPECT_EQ(TreeWalk::Loss::Opened, walk.loss());
    EXPECT_EQ("another directory took its place while the tree was searched",
              walk.LossCause());
  }
  EXPECT_EQ(nullptr, walk.NextSubdirectory());
  walk.Leave();
  EXPECT_EQ(0u, walk.depth());
}

TEST(TreeWalk, ADirectoryIsReportedAsItWasReadAhead) {
  test::TempTree tree;
  tree.File("r/a/old.txt");
  SynchronousReader reader(true);
  WalkSettings settings;
  settings.read_ahead.fresh_for = std::chrono::hours(24);
  ReadPlan plan;
  plan.enumerations.patterns = {"*.txt"};
  plan.enumerations.options.kinds = platform::kFileEntries;
  TreeWalk walk(reader, settings, plan);
  walk.Start(tree.Path("r"), true);  // "a" is read ahead here
  tree.File("r/a/new.txt");
  tree.File("r/a/new.log");

  ASSERT_STREQ("a", walk.NextSubdirectory());
  ASSERT_TRUE(walk.Enter());
  auto matches = [&](const char* pattern) {
    std::vector<std::string> names;
    FindSequence sequence(walk.directory(), walk.listing(), tree.Path("r/a"),
                          DirectoryText::FullPath, pattern,
                          platform::kFileEntries);
    while (sequence.Next()) names.push_back(sequence.entry().find_data.name);
    return names;
  };
  EXPECT_EQ(std::vector<std::string>{"old.txt"}, matches("*.txt"));
  // A pattern the search did not name is matched against the listing read
  // ahead on POSIX; Windows enumerates it now.
  EXPECT_EQ(platform::kNativeStyle == platform::PathStyle::Windows
                ? std::vector<std::string>{"new.log"}
                : std::vector<std::string>{},
            matches("*.log"));
  walk.Leave();
  walk.Leave();
}

// A reader ahead of the walk reads the version column of the files the
// search will show with the listing: the walk hands out what they held then,
// and reads nothing itself.
TEST(TreeWalk, TheVersionColumnIsReadWithTheListingAhead) {
  test::TempTree tree;
  test::VersionBlockOptions versioned;
  versioned.file_version = {1, 2, 3, 4};
  test::PeOptions pe;
  pe.version_block = test::BuildVersionBlock(versioned);
  tree.FileWithContent("r/a/app.dll", test::BuildPeImage(pe).bytes);
  tree.FileWithContent("r/a/notes.dll", "no version here\n");
  SynchronousReader reader(true);
  WalkSettings settings;
  settings.read_ahead.fresh_for = std::chrono::hours(24);
  ReadPlan plan;
  plan.enumerations.patterns = {"*.dll"};
  plan.enumerations.options = {platform::FindDetail::Full, platform::kFileEntries};
  plan.version_column = true;
  TreeWalk walk(reader, settings, plan);
  walk.Start(tree.Path("r"), true);  // "a" is read ahead here
  // Changed after the read: the column shows what the files held then.
  tree.FileWithContent("r/a/app.dll", "no version now\n");

  ASSERT_STREQ("a", walk.NextSubdirectory());
  ASSERT_TRUE(walk.Enter());
  std::vector<std::string> columns;
  FindSequence sequence(walk.directory(), walk.listing(), tree.Path("r/a"),
                        DirectoryText::FullPath, "*.dll", platform::kFileEntries,
                        plan.enumerations.options, &walk.versions());
  while (sequence.Next()) {
    const FindEntry& entry = sequence.entry();
    ASSERT_NE(nullptr, entry.versions);
    const char* held = entry.versions->Find(entry.find_data.held_index);
    columns.push_back(std::string(entry.find_data.name) + "=" + (held ? held : "(none)"));
  }
  EXPECT_EQ((std::vector<std::string>{"app.dll=1.2.03.0004", "notes.dll="}), columns);
  walk.Leave();
  walk.Leave();
}

}  // namespace
}  // namespace ferrit::walk
