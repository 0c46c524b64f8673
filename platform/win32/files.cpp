// File services used by the version column on Windows.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/directory_access.h"
#include "platform/win32/wide_path.h"

namespace ferrit::platform {
namespace {

// The extended form of the file's path: the directory's text and the name,
// the name alone without a directory, or the running program's own path
// for no name. Always that form, whatever the path's length: a file whose
// name the system reserves for a device ("COM1", "aux.txt") is opened as
// the file, never as the serial port or the console.
std::wstring PathOf(const Directory* directory, const char* name) {
  std::string path;
  if (name == nullptr) {
    if (!GetOwnProgramPath(path)) return {};
  } else {
    if (directory != nullptr && directory->is_open()) path = DirectoryAccess::Text(*directory);
    path += name;
  }
  return win32::ExtendedEntryPath(path);
}

}  // namespace

// The version service opens each file itself: nothing to make once.
FileOpener::FileOpener() = default;
FileOpener::~FileOpener() = default;

std::uint32_t GetVersionBlockSize(const Directory* directory, const char* name) {
  std::wstring path = PathOf(directory, name);
  return path.empty() ? 0 : GetFileVersionInfoSizeW(path.c_str(), nullptr);
}

bool GetVersionBlock(const Directory* directory, const char* name,
                     std::uint32_t size, void* block) {
  std::wstring path = PathOf(directory, name);
  return !path.empty() && GetFileVersionInfoW(path.c_str(), 0, size, block) != 0;
}

bool GetFileCreationTime(const char* path, std::uint64_t& creation_time) {
  std::wstring extended = win32::ExtendedEntryPath(path);
  if (extended.empty()) return false;
  HANDLE file = CreateFileW(extended.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME created;
  BOOL ok = GetFileTime(file, &created, nullptr, nullptr);
  CloseHandle(file);
  if (!ok) return false;
  creation_time = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) |
                  created.dwLowDateTime;
  return true;
}

bool FindModuleFile(const char* name, std::string& path) {
  path.assign(MAX_PATH, '\0');
  // SearchPathA returns the length without the terminator when the path fits, and the room needed
  // with it when not. A path of 300 characters returns 301 against the first buffer of 260; the
  // second pass, with 301, returns 300 and is trimmed to that. Looping also covers a result that
  // grows between calls.
  for (;;) {
    DWORD length = SearchPathA(nullptr, name, nullptr, static_cast<DWORD>(path.size()),
                               path.data(), nullptr);
    if (length == 0) {
      path.clear();
      return false;
    }
    // Strictly less, since a fitting path leaves room for its terminator.
    if (length < path.size()) {
      path.resize(length);
      return true;
    }
    path.resize(length);  // the room needed, the terminator included
  }
}

}  // namespace ferrit::platform
