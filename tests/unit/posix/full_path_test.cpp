// Lexical full paths of the POSIX layer: no file system access.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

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

}  // namespace
}  // namespace ferrit::platform
