// File services used by the version column on Windows.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/directory_access.h"
#include "platform/win32/wide_path.h"

namespace ferrit::platform {
namespace {

// The path of the file: the directory's text and the name, the name alone
// without a directory, or the running program's own path for no name.
bool PathOf(const Directory* directory, const char* name, std::string& path) {
  // No name means the program itself, whatever directory was passed.
  if (name == nullptr) return GetOwnProgramPath(path);
  path.clear();
  // The text is empty or ends in a separator, so the name can follow directly.
  if (directory != nullptr && directory->is_open()) path = DirectoryAccess::Text(*directory);
  path += name;
  return true;
}

}  // namespace

// Returns 0 for every failure: no path, no extended form, or no version data found by the system.
std::uint32_t GetVersionBlockSize(const Directory* directory, const char* name) {
  std::string path;
  if (!PathOf(directory, name, path)) return 0;
  if (win32::FitsAnsiCalls(path)) return GetFileVersionInfoSizeA(path.c_str(), nullptr);
  std::wstring wide = win32::ExtendedPath(path);
  return wide.empty() ? 0 : GetFileVersionInfoSizeW(wide.c_str(), nullptr);
}

// `block` must have room for `size` bytes, the size GetVersionBlockSize gave for the same
// directory and name.
bool GetVersionBlock(const Directory* directory, const char* name,
                     std::uint32_t size, void* block) {
  std::string path;
  if (!PathOf(directory, name, path)) return false;
  if (win32::FitsAnsiCalls(path)) return GetFileVersionInfoA(path.c_str(), 0, size, block) != 0;
  std::wstring wide = win32::ExtendedPath(path);
  return !wide.empty() && GetFileVersionInfoW(wide.c_str(), 0, size, block) != 0;
}

bool GetFileCreationTime(const char* path, std::uint64_t& creation_time) {
  std::string_view text(path);
  // The temporary wide path lives until the whole expression ends, so its pointer holds through
  // the call.
  HANDLE file = win32::FitsAnsiCalls(text)
                    ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr)
                    : CreateFileW(win32::ExtendedPath(text).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME created;
  BOOL ok = GetFileTime(file, &created, nullptr, nullptr);
  // Closed before the result is looked at, so a failed query leaks no handle. `creation_time` is
  // written only on success.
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
