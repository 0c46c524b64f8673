/*
 * Checks how a path is cut into drive, directory, name and extension, how such parts are joined
 * again, and a few small text operations. Split and Join wrap the buffer-based functions so that
 * the tables can compare whole values, and a round trip feeds the output of one into the other.
 * Separator rules depend on the path style passed in, not on the platform running the test, so
 * both styles are covered everywhere.
 */
#include "report/path_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "report/path_text.h"

namespace ferrit {
namespace {

using platform::PathStyle;

struct Parts {
  std::string drive, directory, name, extension;
  std::size_t name_start;
  bool operator==(const Parts&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the fields in a failure instead of
// raw bytes.
void PrintTo(const Parts& p, std::ostream* os) {
  *os << "{" << p.drive << " | " << p.directory << " | " << p.name << " | "
      << p.extension << " | " << p.name_start << "}";
}

Parts Split(const std::string& path) {
  char drive[kPathPartCapacity], directory[kPathPartCapacity],
      name[kPathPartCapacity], extension[kPathPartCapacity];
  std::size_t start = SplitPathParts(path.c_str(), drive, directory, name, extension);
  return {drive, directory, name, extension, start};
}

// The directory runs through the last separator of either kind, and the extension starts at the
// last dot of what follows. So "a.tar.gz" gives "a.tar" and ".gz", while ".profile" is all
// extension with an empty name. The number is the index where the name begins.
TEST(SplitPathParts, Table) {
  struct Case {
    const char* path;
    Parts parts;
  } cases[] = {
      {"C:\\Work\\a.tar.gz", {"C:", "\\Work\\", "a.tar", ".gz", 8}},
      {"/home/u/.profile", {"", "/home/u/", "", ".profile", 8}},
      {"/home/u/.config.bak", {"", "/home/u/", ".config", ".bak", 8}},
      {"C:\\Work\\Makefile", {"C:", "\\Work\\", "Makefile", "", 8}},
      {"C:", {"C:", "", "", "", 2}},
      {"C:a.txt", {"C:", "", "a", ".txt", 2}},
      {"dir.d/file", {"", "dir.d/", "file", "", 6}},
      {"file.", {"", "", "file", ".", 0}},
      {"a\\b/c.txt", {"", "a\\b/", "c", ".txt", 4}},
      {"", {"", "", "", "", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.parts, Split(c.path));
  }
  // Absent outputs are skipped.
  EXPECT_EQ(8u, SplitPathParts("C:\\Work\\a.txt", nullptr, nullptr, nullptr, nullptr));
}

TEST(SplitPathParts, PartsAreCutAt255Characters) {
  std::string name255(255, 'n');
  std::string name300(300, 'n');
  std::string dir300 = "/" + std::string(298, 'd') + "/";
  EXPECT_EQ((Parts{"", "/", name255, ".txt", 1}), Split("/" + name255 + ".txt"));
  // Cutting the name does not disturb the extension, which is still taken from the full path.
  EXPECT_EQ((Parts{"", "/", name255, ".txt", 1}), Split("/" + name300 + ".txt"));
  // The returned index refers to the uncut path: it is 300 although only 255 characters of the
  // directory are stored.
  EXPECT_EQ((Parts{"", dir300.substr(0, 255), "a", "", 300}), Split(dir300 + "a"));
  // The dot counts towards the limit, leaving room for 254 letters.
  EXPECT_EQ((Parts{"", "", "", "." + std::string(254, 'e'), 0}),
            Split("." + std::string(400, 'e')));
}

// Joins into a buffer with 16 guard characters beyond the stated capacity, and checks them before
// looking at the result, so that an overrun shows even when the join fails. A failed join must
// return null and leave an empty string.
std::string Join(const char* drive, const char* directory, const char* name,
                 const char* extension, PathStyle style = PathStyle::Windows,
                 std::size_t capacity = 64) {
  std::string buffer(capacity + 16, '#');
  char* result = JoinPathParts(buffer.data(), capacity, drive, directory, name,
                               extension, style);
  EXPECT_EQ(std::string(16, '#'), buffer.substr(capacity)) << "overrun";
  if (result == nullptr) {
    EXPECT_EQ('\0', buffer[0]);
    return "(does not fit)";
  }
  EXPECT_EQ(buffer.data(), result);
  return buffer.data();
}

TEST(JoinPathParts, Table) {
  EXPECT_EQ("C:\\Work\\a.txt", Join("C:", "\\Work\\", "a", ".txt"));
  // Only the first character of the drive is used and the colon is supplied; the missing separator
  // and the missing dot are filled in as well.
  EXPECT_EQ("C:\\Work\\a.txt", Join("Cx", "\\Work", "a", "txt"));
  EXPECT_EQ("/home/u/a.txt", Join(nullptr, "/home/u", "a", ".txt", PathStyle::Posix));
  EXPECT_EQ("/home/u/a", Join("", "/home/u/", "a", "", PathStyle::Posix));
  EXPECT_EQ("Work\\a", Join(nullptr, "Work", "a", nullptr));
  EXPECT_EQ(".profile", Join(nullptr, nullptr, "", ".profile"));
  EXPECT_EQ("C:", Join("C:", nullptr, nullptr, nullptr));
  EXPECT_EQ("", Join(nullptr, nullptr, nullptr, nullptr));

  // Exactly full, one too long, no room at all.
  EXPECT_EQ("C:\\ab.txt", Join("C:", "\\", "ab", ".txt", PathStyle::Windows, 10));
  EXPECT_EQ("(does not fit)", Join("C:", "\\", "abc", ".txt", PathStyle::Windows, 10));
  // The dot put in front of the extension needs its room too.
  EXPECT_EQ("(does not fit)", Join("C:", "\\", "ab", "txt", PathStyle::Windows, 9));
}

// Split keeps the closing separator and the dot inside the parts, so Join has nothing to add. The
// slash paths survive Windows style too, because it accepts a trailing slash as a separator.
TEST(JoinPathParts, PutsSplitPartsBackTogether) {
  std::string name255(255, 'n');
  const std::string paths[] = {"C:\\Work\\a.tar.gz", "/home/u/.profile", "C:",
                               "dir.d/file", "file.", "a\\b/c.txt",
                               "/d/" + name255 + ".txt"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Parts p = Split(path);
    // The last path has 262 characters, more than the default capacity of 64.
    EXPECT_EQ(path, Join(p.drive.c_str(), p.directory.c_str(), p.name.c_str(),
                         p.extension.c_str(), PathStyle::Windows, 512));
  }
}

TEST(PathText, SmallOperations) {
  struct Case {
    const char* text;
    char separator;
    PathStyle style;
    const char* result;
  } cases[] = {
      {"", '\\', PathStyle::Windows, ""},
      {"a", '\\', PathStyle::Windows, "a\\"},
      {"a\\", '\\', PathStyle::Windows, "a\\"},
      {"a/", '\\', PathStyle::Windows, "a\\"},
      {"a\\", '/', PathStyle::Windows, "a/"},
      {"C:", '/', PathStyle::Windows, "C:/"},
      {"a", '/', PathStyle::Posix, "a/"},
      {"a/", '/', PathStyle::Posix, "a/"},
      // On POSIX a trailing '\' is the last character of a name.
      {"a\\", '/', PathStyle::Posix, "a\\/"},
  };
  // Windows style counts both slashes as separators and replaces a trailing one with the requested
  // kind; POSIX style knows only '/', so a trailing backslash gets a slash after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[8];
    std::strcpy(text, c.text);
    EXPECT_EQ(text, ForceTrailingSeparator(text, sizeof text, c.separator, c.style));
    EXPECT_STREQ(c.result, text);
  }
  // No room for the separator: the text stays as it is.
  char full[4] = "abc";
  EXPECT_STREQ("abc", ForceTrailingSeparator(full, sizeof full, '/', PathStyle::Posix));

  EXPECT_EQ(2u, CommonPrefixLength("abc", "abd"));
  // The count stops at the end of the shorter text, and letters of different case do not match.
  EXPECT_EQ(2u, CommonPrefixLength("ab", "abc"));
  EXPECT_EQ(3u, CommonPrefixLength("abc", "abc"));
  EXPECT_EQ(0u, CommonPrefixLength("Abc", "abc"));
  EXPECT_EQ(0u, CommonPrefixLength("", "abc"));

  EXPECT_EQ(2u, CountChar("C:\\a\\b", '\\'));
  EXPECT_EQ(1u, CountChar("a/b\\c", '/'));
  EXPECT_EQ(0u, CountChar("", '/'));
}

}  // namespace
}  // namespace ferrit
