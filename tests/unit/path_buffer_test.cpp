// Fixed path buffers and the full-path helpers built on the platform.
#include "path/path_buffer.h"
#include "path/full_path.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrit {
namespace {

constexpr bool kWindows = platform::kNativeStyle == platform::PathStyle::Windows;

TEST(PathBuffer, NeverGrowsPastItsCapacity) {
  PathBuffer path;
  std::string almost(PathBuffer::kCapacity - 2, 'a');
  ASSERT_TRUE(path.Assign(almost));
  EXPECT_TRUE(path.Append('b'));
  EXPECT_FALSE(path.Append('c'));  // no room for the terminator
  EXPECT_FALSE(path.Append("cd"));
  EXPECT_EQ(PathBuffer::kCapacity - 1, path.size());
  EXPECT_EQ(path.size(), std::strlen(path.c_str()));
  EXPECT_FALSE(path.Assign(std::string(PathBuffer::kCapacity, 'x')));
  EXPECT_EQ(PathBuffer::kCapacity - 1, path.size());  // unchanged
}

TEST(PathBuffer, TrailingSeparator) {
  std::string s(1, kPathSeparator);
  PathBuffer path;
  EXPECT_TRUE(EnsureTrailingSeparator(path));
  EXPECT_EQ("", path.view());  // an empty path stays empty
  path.Assign("dir");
  EnsureTrailingSeparator(path);
  EnsureTrailingSeparator(path);
  EXPECT_EQ("dir" + s, path.view());
  RemoveTrailingSeparator(path);
  RemoveTrailingSeparator(path);
  EXPECT_EQ("dir", path.view());
}

TEST(PathBuffer, DotsNames) {
  EXPECT_TRUE(platform::IsDotsName("."));
  EXPECT_TRUE(platform::IsDotsName(".."));
  EXPECT_FALSE(platform::IsDotsName("..."));
  EXPECT_FALSE(platform::IsDotsName(".a"));
  EXPECT_FALSE(platform::IsDotsName(""));
}

TEST(ResolveFullPath, OnePairOfQuotesIsTakenOff) {
  const std::string root = kWindows ? "C:\\Program Files\\x" : "/opt/some dir/x";
  PathBuffer plain;
  PathBuffer quoted;
  ASSERT_TRUE(ResolveFullPath(root.c_str(), plain));
  ASSERT_TRUE(ResolveFullPath(("\"" + root + "\"").c_str(), quoted));
  EXPECT_EQ(root, plain.view());
  EXPECT_EQ(root, quoted.view());
  // Quotes anywhere else stay part of the name.
  PathBuffer inner;
  ASSERT_TRUE(ResolveFullPath(("\"" + root + "\"x\"").c_str(), inner));
  EXPECT_NE(root, inner.view());

  char buffer[PathBuffer::kCapacity];
  char* last = nullptr;
  std::size_t length = ResolveFullPath(("\"" + root + "\"").c_str(),
                                       sizeof buffer, buffer, &last);
  ASSERT_EQ(root.size(), length);
  ASSERT_NE(nullptr, last);
  EXPECT_STREQ("x", last);
}

TEST(ResolveFullPath, TooLongIsAFailureNotATruncation) {
  std::string s(1, kPathSeparator);
  std::string name = (kWindows ? "C:" : "") + s + std::string(PathBuffer::kCapacity, 'n');
  PathBuffer path;
  EXPECT_FALSE(ResolveFullPath(name.c_str(), path));
  EXPECT_TRUE(path.empty());
}

TEST(StripEnclosingQuotes, OnlyOnePairAroundTheWholeText) {
  EXPECT_EQ("a b", StripEnclosingQuotes("\"a b\""));
  EXPECT_EQ("\"a\"b\"", StripEnclosingQuotes("\"a\"b\""));
  EXPECT_EQ("\"a", StripEnclosingQuotes("\"a"));
  EXPECT_EQ("a\"", StripEnclosingQuotes("a\""));
  EXPECT_EQ("", StripEnclosingQuotes("\"\""));
}

}  // namespace
}  // namespace ferrit
