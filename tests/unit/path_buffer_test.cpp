// Path buffers and the full-path helpers built on the platform.
#include "path/path_buffer.h"
#include "path/full_path.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ferrit {
namespace {

// Selects the expected paths below, since an absolute path starts with a drive on Windows and with
// a slash elsewhere.
constexpr bool kWindows = platform::kNativeStyle == platform::PathStyle::Windows;

TEST(PathBuffer, HoldsAPathOfAnyLength) {
  // Far beyond MAX_PATH and PATH_MAX: nothing is refused or cut.
  const std::string part(250, 'a');
  PathBuffer path;
  for (int level = 0; level < 100; ++level) {
    // Adds nothing on the first pass because the path is still empty, so 100 parts of 250
    // characters get only 99 separators: 25099 characters in all.
    EnsureTrailingSeparator(path);
    path.Append(part);
  }
  EXPECT_EQ(100 * 251 - 1, static_cast<int>(path.size()));
  EXPECT_EQ(path.size(), std::strlen(path.c_str()));
  // 251 is one part plus its separator, so the cut falls just before the second part.
  path.Truncate(251);
  EXPECT_EQ(part + kPathSeparator, path.view());
  path.Truncate(1000);  // longer lengths change nothing
  EXPECT_EQ(251u, path.size());
}

TEST(PathBuffer, TrailingSeparator) {
  std::string s(1, kPathSeparator);
  PathBuffer path;
  EnsureTrailingSeparator(path);
  EXPECT_EQ("", path.view());  // an empty path stays empty
  path.Assign("dir");
  EnsureTrailingSeparator(path);
  // The repeated call must change nothing: a separator already at the end is not doubled, and
  // below a second removal takes off no more.
  EnsureTrailingSeparator(path);
  EXPECT_EQ("dir" + s, path.view());
  RemoveTrailingSeparator(path);
  RemoveTrailingSeparator(path);
  EXPECT_EQ("dir", path.view());
}

// Only the exact names "." and ".." count; a longer run of dots, a leading dot or an empty name
// does not.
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
  // This text also begins and ends with a quote, but a third quote lies between them, so the outer
  // two are not treated as a pair.
  ASSERT_TRUE(ResolveFullPath(("\"" + root + "\"x\"").c_str(), inner));
  EXPECT_NE(root, inner.view());

  std::string full;
  std::size_t last = 0;
  // The extra output receives the index of the last component in the resolved text: 14 for the
  // POSIX root, 17 for the Windows one.
  ASSERT_TRUE(ResolveFullPath(("\"" + root + "\"").c_str(), full, &last));
  EXPECT_EQ(root, full);
  EXPECT_EQ("x", full.substr(last));
  // A trailing separator leaves no last component, which is reported as npos rather than as an
  // index at the end.
  ASSERT_TRUE(ResolveFullPath((root + kPathSeparator).c_str(), full, &last));
  EXPECT_EQ(std::string::npos, last);
}

TEST(ResolveFullPath, LongPathsResolveWhole) {
  // Thousands of characters, "." and ".." among them, as deep trees give
  // them: folded, never refused or cut.
  const std::string s(1, kPathSeparator);
  const std::string top = (kWindows ? "C:" : "") + s + "top";
  std::string name = top;
  std::string expected = top;
  for (int level = 0; level < 40; ++level) {
    std::string part(200, static_cast<char>('a' + level % 26));
    // Each level adds "gone" and steps back out of it, so only the 200-letter part survives
    // folding. Forty levels leave 8044 characters on POSIX and 8046 on Windows.
    name += s + part + s + "." + s + "gone" + s + "..";
    expected += s + part;
  }
  PathBuffer path;
  ASSERT_TRUE(ResolveFullPath(name.c_str(), path));
  EXPECT_EQ(expected, path.view());
  PathBuffer directory;
  // Only the last component, here the pattern, is dropped; the separator before it stays.
  ASSERT_TRUE(ResolveEnclosingDirectory((expected + s + "*.*").c_str(), directory));
  EXPECT_EQ(expected + s, directory.view());
}

TEST(ResolveEnclosingDirectory, TheDirectoryBeforeTheLastComponent) {
  // Names that Windows reserves for devices among them: the whole path
  // resolved there would be the device's ("\\.\nul"), with no directory.
  const std::string s(1, kPathSeparator);
  const std::string top = (kWindows ? "C:" : "") + s + "top";
  const struct {
    std::string search_path;
    std::string directory;
  } cases[] = {
      {top + s + "*.*", top + s},
      {top + s + "nul", top + s},
      {top + s + "com1.txt", top + s},
      {top + s + "sub" + s + ".." + s + "CON", top + s},
      {top + s + "sub" + s + "." + s + "aux", top + s + "sub" + s},
      // ".." names the directory above, which holds it.
      {top + s + "sub" + s + "deeper" + s + "..", top + s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search_path);
    PathBuffer directory;
    ASSERT_TRUE(ResolveEnclosingDirectory(c.search_path.c_str(), directory));
    EXPECT_EQ(c.directory, directory.view());
  }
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
