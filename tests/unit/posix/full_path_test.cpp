// Lexical full paths of the POSIX layer: no file system access.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace ferrit::platform {
namespace {

std::string Cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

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
    char buffer[4096];
    char* last = nullptr;
    ASSERT_EQ(c.full.size(), GetFullPath(c.name.c_str(), sizeof buffer, buffer, &last));
    EXPECT_EQ(c.full, buffer);
    if (c.last != nullptr) {
      EXPECT_STREQ(c.last, last);
    } else if (c.name != ".") {
      EXPECT_EQ(nullptr, last);
    }
  }
}

TEST(PosixFullPath, FailuresAndSmallBuffers) {
  char buffer[8] = "keep";
  EXPECT_EQ(0u, GetFullPath("", sizeof buffer, buffer, nullptr));
  // Too small: the size needed, buffer untouched.
  EXPECT_EQ(std::strlen("/abc/defgh") + 1,
            GetFullPath("/abc/defgh", sizeof buffer, buffer, nullptr));
  EXPECT_STREQ("keep", buffer);
  // Longer than any path: a value not less than the capacity.
  std::string huge = "/" + std::string(100000, 'a');
  char big[4096];
  EXPECT_GE(GetFullPath(huge.c_str(), sizeof big, big, nullptr), sizeof big);
}

}  // namespace
}  // namespace ferrit::platform
