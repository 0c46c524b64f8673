// The extended form of a listed name, which never becomes a device's path,
// and the names the system may take for a device.
#include "platform/win32/wide_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace ferrit::platform::win32 {
namespace {

TEST(WidePath, NamesTheSystemMayTakeForADevice) {
  const struct {
    const char* name;
    bool device;
  } cases[] = {
      {"nul", true},
      {"NUL.dll", true},
      {"Con", true},
      {"aux.txt", true},
      {"prn.tar.gz", true},
      {"con .log", true},
      {"nul:", true},
      {"com1", true},
      {"LPT9.exe", true},
      {"COM0", true},
      {"com\xC2\xB9", true},
      {"CONOUT$", true},
      {"conin$.txt", true},
      {"con.*", true},
      {"console", false},
      {"com10", false},
      {"lpt", false},
      {"comx", false},
      {"auxiliary.txt", false},
      {"nul_.dll", false},
      {" nul", false},
      {"*", false},
      {"nu?", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.device, MayNameDevice(c.name));
  }
}

TEST(WidePath, AListedNameFollowsItsDirectoryAsWritten) {
  const struct {
    const char* path;
    const wchar_t* extended;
  } cases[] = {
      // Made a full path, each of these would be "\\.\com1" or the like.
      {"C:\\dir\\com1", L"\\\\?\\C:\\dir\\com1"},
      {"C:\\dir\\sub\\..\\aux.txt", L"\\\\?\\C:\\dir\\aux.txt"},
      {"C:/dir/NUL.dll", L"\\\\?\\C:\\dir\\NUL.dll"},
      {"\\\\server\\share\\con", L"\\\\?\\UNC\\server\\share\\con"},
      // Trailing dots and spaces are the name's own.
      {"C:\\dir\\name. ", L"\\\\?\\C:\\dir\\name. "},
      // No name, or dots alone: folded as any path.
      {"C:\\dir\\sub\\", L"\\\\?\\C:\\dir\\sub\\"},
      {"C:\\dir\\sub\\..", L"\\\\?\\C:\\dir"},
      {"\\\\?\\C:\\dir\\nul", L"\\\\?\\C:\\dir\\nul"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(std::wstring(c.extended), ExtendedEntryPath(c.path));
  }
  // Relative to the current directory.
  wchar_t current[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_GT(length, 0u);
  std::wstring here(current, length);
  if (here.back() != L'\\') here += L'\\';
  EXPECT_EQ(L"\\\\?\\" + here + L"nul", ExtendedEntryPath("nul"));
  EXPECT_EQ(L"\\\\?\\" + here + L"CON", ExtendedEntryPath(".\\CON"));
}

}  // namespace
}  // namespace ferrit::platform::win32
