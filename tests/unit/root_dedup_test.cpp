// Removal of duplicate roots: the first spelling of each directory stays,
// in its place, whatever the length of the list.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "roots/root_dedup.h"

namespace ferrit {
namespace {

constexpr char kSep = platform::kPathSeparator;

TEST(RemoveDuplicateRoots, FirstSpellingStaysInOrder) {
  std::string sep(1, kSep);
  // A root longer than any platform path limit compares like any other.
  std::string very_long(5000, 'x');
  RootList roots = {"a", "b" + sep, "." + sep + "a", very_long, "c",
                    "b", very_long + sep, "a" + sep, "c" + sep + "d",
                    "c" + sep + "d" + sep + ".." + sep + "d"};
  RemoveDuplicateRoots(roots);
  EXPECT_EQ((RootList{"a", "b" + sep, very_long, "c", "c" + sep + "d"}), roots);
}

TEST(RemoveDuplicateRoots, LongListsKeepEachDirectoryOnce) {
  // Every directory written twice, the second time with a separator, in an
  // order that interleaves the pairs.
  constexpr int kDirectories = 5000;
  RootList roots;
  RootList expected;
  for (int i = 0; i < kDirectories; ++i) {
    roots.push_back("r" + std::to_string(i));
    expected.push_back(roots.back());
  }
  for (int i = kDirectories - 1; i >= 0; --i)
    roots.push_back("r" + std::to_string(i) + kSep);
  RemoveDuplicateRoots(roots);
  EXPECT_EQ(expected, roots);
}

}  // namespace
}  // namespace ferrit
