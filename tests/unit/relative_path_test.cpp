#include "path/relative_path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"

namespace ferrit {
namespace {

using platform::PathStyle;

std::string Relative(const char* path, const char* base, PathStyle style,
                     std::size_t capacity = platform::kPathCapacity) {
  // Guard bytes behind the buffer show any write past `capacity`.
  std::string buffer(capacity + 16, '#');
  char* result = RelativePath(path, base, buffer.data(), capacity, style);
  EXPECT_EQ(buffer.data(), result);
  EXPECT_EQ(std::string(16, '#'), buffer.substr(capacity)) << "overrun";
  return buffer.data();
}

TEST(RelativePath, TableOnBothStyles) {
  // On POSIX a Windows text is one name, with nothing to share.
  struct Case {
    const char* base;
    const char* path;
    const char* windows;
    const char* posix = nullptr;  // null: the path unchanged
  } cases[] = {
      {"C:\\Work", "C:\\Work\\a.txt", "a.txt"},
      {"C:\\Work", "C:\\Work\\src\\util\\a.txt", "src\\util\\a.txt"},
      {"C:\\Work\\doc", "C:\\Work\\src\\a.txt", "..\\src\\a.txt"},
      {"C:\\Work\\doc\\old", "C:\\Work\\a.txt", "..\\..\\a.txt"},
      {"C:\\Work\\Sub", "C:\\Work\\Subway\\a.txt", "..\\Subway\\a.txt"},
      {"c:\\work", "C:\\WORK\\Src\\A.txt", "Src\\A.txt"},
      {"C:\\Work\\Proj", "C:\\Work\\proj\\a.txt", "a.txt"},
      {"C:\\Work", "D:\\Work\\a.txt", "D:\\Work\\a.txt"},
      {nullptr, "C:\\Work\\a.txt", "C:\\Work\\a.txt"},
      {"", "C:\\Work\\a.txt", "C:\\Work\\a.txt"},
      {"C:\\Work\\doc", "C:\\Work\\doc", "..\\doc"},
      {"C:\\Work\\", "C:\\Work\\src\\a.txt", "src\\a.txt"},
      // Drive paths take '\', so a trailing '/' on the base is replaced.
      {"C:\\Work/", "C:\\Work\\a.txt", "a.txt"},
      {"C:\\", "C:\\a.txt", "a.txt"},
      {"\\\\server\\share\\doc", "\\\\server\\share\\a.txt", "..\\a.txt"},
      {"C:\\Work", "Work\\a.txt", "Work\\a.txt"},

      {"/work", "/work/a.txt", "a.txt", "a.txt"},
      {"/work", "/work/src/util/a.txt", "src/util/a.txt", "src/util/a.txt"},
      {"/work/doc", "/work/src/a.txt", "../src/a.txt", "../src/a.txt"},
      {"/work/doc/old", "/work/a.txt", "../../a.txt", "../../a.txt"},
      {"/work/Sub", "/work/Subway/a.txt", "../Subway/a.txt", "../Subway/a.txt"},
      {"/a/Proj", "/a/proj/x", "x", "../proj/x"},
      {"/WORK", "/work/Src/A.txt", "Src/A.txt", "../work/Src/A.txt"},
      {"/work/doc", "/work/doc", "../doc", "../doc"},
      {"/work/", "/work/src/a.txt", "src/a.txt", "src/a.txt"},
      {"/", "/a.txt", "a.txt", "a.txt"},
      {"/x/y", "/a/b", "../../a/b", "../../a/b"},
      {"/work", "work/a.txt", "work/a.txt"},
      {"", "/work/a.txt", "/work/a.txt"},
      // A base with '/' writes its ".." with '/'; the rest keeps its own.
      {"/work/doc", "/work/src\\a.txt", "../src\\a.txt", "../src\\a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("base ") + (c.base ? c.base : "(absent)") +
                 ", path " + c.path);
    EXPECT_EQ(c.windows, Relative(c.path, c.base, PathStyle::Windows));
    EXPECT_EQ(c.posix ? c.posix : c.path,
              Relative(c.path, c.base, PathStyle::Posix));
  }
}

TEST(RelativePath, PosixNamesMayHoldBackslashesAndColons) {
  // Only '/' separates POSIX segments, and a ':' after the first character
  // is no drive: such names are shared, counted and kept whole.
  struct Case {
    const char* base;
    const char* path;
    const char* posix;
  } cases[] = {
      {"/t/a\\bc", "/t/a\\bd/x", "../a\\bd/x"},
      {"/t/x\\", "/t/x\\/f", "f"},
      {"/t/x\\", "/t/y/f", "../y/f"},
      {"/:q", "/:q/f", "f"},
      {"/c:", "/c:/d/f", "d/f"},
      {"/a\\b", "/a\\b\\c/f", "../a\\b\\c/f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("base ") + c.base + ", path " + c.path);
    EXPECT_EQ(c.posix, Relative(c.path, c.base, PathStyle::Posix));
  }
}

TEST(RelativePath, TooLongForTheBufferShowsThePath) {
  // Four levels up: "..\..\..\..\x.txt" needs 17 characters and the
  // terminator.
  const char* base = "C:\\a\\b\\c\\d\\e";
  const char* path = "C:\\a\\x.txt";
  EXPECT_EQ("..\\..\\..\\..\\x.txt", Relative(path, base, PathStyle::Windows, 18));
  EXPECT_EQ(path, Relative(path, base, PathStyle::Windows, 17));
  EXPECT_EQ("", Relative(path, base, PathStyle::Windows, 1));

  // A base as deep as a full path allows: its ".." segments outgrow it.
  std::string deep = "/r";
  while (deep.size() + 2 < platform::kPathCapacity) deep += "/d";
  EXPECT_EQ("/r/f.txt", Relative("/r/f.txt", deep.c_str(), PathStyle::Posix));
  EXPECT_EQ("/r/f.txt", Relative("/r/f.txt", deep.c_str(), PathStyle::Windows));
}

TEST(RelativePath, LongInputs) {
  // Near the platform's full path length in both texts.
  std::string parent = "/";
  while (parent.size() + 20 < platform::kPathCapacity) parent += "segment/";
  std::string base = parent + "base";
  std::string path = parent + "file.txt";
  for (PathStyle style : {PathStyle::Windows, PathStyle::Posix})
    EXPECT_EQ("../file.txt", Relative(path.c_str(), base.c_str(), style));

  // Texts longer than any path the platform allows are not taken apart;
  // nothing is written beyond the buffer.
  std::string huge(3 * platform::kPathCapacity, 'x');
  std::string huge_base = "/" + huge;
  std::string huge_path = "/" + huge + "/a.txt";
  EXPECT_EQ(huge_path.substr(0, platform::kPathCapacity - 1),
            Relative(huge_path.c_str(), huge_base.c_str(), PathStyle::Posix));
  EXPECT_EQ("../a", Relative("/a", ("/" + huge.substr(0, 200)).c_str(),
                             PathStyle::Posix));
}

}  // namespace
}  // namespace ferrit
