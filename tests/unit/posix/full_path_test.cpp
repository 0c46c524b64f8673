// Full paths of the POSIX layer: folded as text, but for a ".." after a
// symbolic link, which applies where the link leads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/fixture_tree.h"

namespace ferrit::platform {
namespace {

// Gives an empty string when the current directory can't be read.
std::string Cwd() {
  std::string cwd;
  return ReadCurrentDirectory(cwd) ? cwd : "";
}

// The paths needn't exist: dots and repeated separators are folded in the text alone, and relative
// names are put after the current directory.
TEST(PosixFullPath, FoldsDotsAndSeparators) {
  std::string cwd = Cwd();
  struct Case {
    std::string name;
    std::string full;
    const char* last;  // null: ends in a separator
  } cases[] = {
      {"/a/b/../c", "/a/c", "c"},
      {"/a/./b/", "/a/b/", nullptr},
      {"/a/b/.", "/a/b", "b"},
      {"/a/b/..", "/a", "a"},
      {"/..", "/", nullptr},
      {"/../../x", "/x", "x"},
      {"/", "/", nullptr},
      {"//a//b", "/a/b", "b"},
      {"/no/such/dir/*.*", "/no/such/dir/*.*", "*.*"},
      {"x/y", cwd + "/x/y", "y"},
      {".", cwd, nullptr},
      {"./", cwd + "/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Old content must be replaced, not appended to.
    std::string full = "stale";
    // Starts as a valid offset, so finding npos later proves that the call set it.
    std::size_t last = 0;
    ASSERT_TRUE(GetFullPath(c.name.c_str(), full, &last));
    EXPECT_EQ(c.full, full);
    if (c.last != nullptr) {
      ASSERT_NE(std::string::npos, last);
      // `last` is an offset into the result, not the input: "/a/b/../c" gives "/a/c" and 3.
      EXPECT_EQ(c.last, full.substr(last));
    } else if (c.name != ".") {
      EXPECT_EQ(std::string::npos, last);
    }
  }
}

TEST(PosixFullPath, EmptyFailsAndLongestWork) {
  std::string full = "stale";
  EXPECT_FALSE(GetFullPath("", full));
  // Failure also clears the old content.
  EXPECT_EQ("", full);
  // Far longer than PATH_MAX: whole.
  std::string huge = "/" + std::string(100000, 'a') + "/b";
  ASSERT_TRUE(GetFullPath(huge.c_str(), full));
  EXPECT_EQ(huge, full);
}

TEST(PosixFullPath, DotsAfterALinkApplyWhereItLeads) {
  test::TempTree tree;
  tree.Dir("d/real/sub");
  tree.File("d/file");
  ASSERT_EQ(0, symlink("real/sub", tree.Path("d/lnk").c_str()));
  ASSERT_EQ(0, symlink("loop", tree.Path("d/loop").c_str()));
  const std::string d = tree.Path("d");
  struct Case {
    std::string name;
    std::string full;  // empty: fails
  } cases[] = {
      {d + "/lnk/..", d + "/real"},
      {d + "/lnk/../", d + "/real/"},
      {d + "/lnk/../../lnk/x", d + "/lnk/x"},
      // Names that are no link come off as text, whatever they are.
      {d + "/missing/..", d},
      {d + "/file/../real", d + "/real"},
      {d + "/loop/..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string full = "stale";
    EXPECT_EQ(!c.full.empty(), GetFullPath(c.name.c_str(), full));
    EXPECT_EQ(c.full, full);
  }
}

}  // namespace
}  // namespace ferrit::platform
