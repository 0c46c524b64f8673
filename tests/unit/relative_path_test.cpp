#include "path/relative_path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"

namespace ferrit {
namespace {

using platform::PathStyle;

std::string Relative(const std::string& path, const char* base, PathStyle style) {
  std::string out = "stale";
  RelativePath(path, base, out, style);
  return out;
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

TEST(RelativePath, DeepBasesAndPathsOfAnyLength) {
  // A base hundreds of levels deep: every ".." is written, however long the
  // result grows.
  std::string deep = "/r";
  std::string ups;
  for (int level = 0; level < 2000; ++level) {
    deep += "/d";
    ups += "../";
  }
  EXPECT_EQ(ups + "f.txt", Relative("/r/f.txt", deep.c_str(), PathStyle::Posix));
  std::string windows_ups;
  for (int level = 0; level < 2000; ++level) windows_ups += "..\\";
  std::string windows_deep = "C:\\r";
  for (int level = 0; level < 2000; ++level) windows_deep += "\\d";
  EXPECT_EQ(windows_ups + "f.txt",
            Relative("C:\\r\\f.txt", windows_deep.c_str(), PathStyle::Windows));

  // A path thousands of characters below its base: the rest, whole.
  std::string parent = "/";
  while (parent.size() < 10000) parent += std::string(250, 's') + "/";
  std::string base = parent + "base";
  std::string path = parent + "sub/" + std::string(250, 'n') + "/file.txt";
  for (PathStyle style : {PathStyle::Windows, PathStyle::Posix})
    EXPECT_EQ("../sub/" + std::string(250, 'n') + "/file.txt",
              Relative(path, base.c_str(), style));
  EXPECT_EQ(path.substr(1), Relative(path, "/", PathStyle::Posix));
}

}  // namespace
}  // namespace ferrit
