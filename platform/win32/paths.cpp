// Paths, the environment and drives on Windows.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/wide_path.h"

namespace ferrit::platform {

namespace {
// Clamps instead of truncating: where std::size_t has 64 bits, the bare cast would turn
// 0x100000000 into 0, and here it becomes 0xFFFFFFFF.
DWORD ToDword(std::size_t value) {
  return value > MAXDWORD ? MAXDWORD : static_cast<DWORD>(value);
}

// The offset of the last component of a full path; npos when it ends in a
// separator.
std::size_t LastComponent(const std::string& full) {
  if (full.empty() || full.back() == '\\' || full.back() == '/') return std::string::npos;
  std::size_t separator = full.find_last_of("\\/");
  // In "C:\dir\a.txt" the last separator is at 6, so the name starts at 7; without a separator the
  // whole text is the name.
  return separator == std::string::npos ? 0 : separator + 1;
}

// The wide call, for what the "A" call cannot hold.
bool GetFullPathWide(const char* name, std::string& full) {
  std::wstring wide = win32::WideFromAnsi(name);
  if (wide.empty()) return false;
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::wstring result(needed, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), needed, result.data(), nullptr);
  // The measuring call counts the terminator and this one does not, so success is always below
  // `needed`; anything else means the path grew between the calls.
  if (length == 0 || length >= needed) return false;
  result.resize(length);
  return win32::AnsiFromWide(result, full);
}

}  // namespace

bool GetFullPath(const char* name, std::string& full, std::size_t* last_component) {
  // Both outputs are reset before the first check, so a failure leaves npos and an empty path.
  // `name` must not point into `full`, which is cleared before `name` is read.
  if (last_component != nullptr) *last_component = std::string::npos;
  full.clear();
  if (name == nullptr || *name == '\0') return false;
  char buffer[MAX_PATH];
  DWORD length = GetFullPathNameA(name, sizeof buffer, buffer, nullptr);
  // On success the length leaves out the terminator; a result too long for the buffer returns the
  // size required instead, and an error returns 0. Both of those go on to the wide call.
  if (length > 0 && length < sizeof buffer) {
    full.assign(buffer, length);
  } else if (!GetFullPathWide(name, full)) {
    full.clear();
    return false;
  }
  if (last_component != nullptr) *last_component = LastComponent(full);
  return true;
}

bool ReadCurrentDirectory(std::string& path) {
  path.clear();
  char buffer[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (length > 0 && length < sizeof buffer) {
    path.assign(buffer, length);
    return true;
  }
  DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return false;
  std::wstring wide(needed, L'\0');
  DWORD wide_length = GetCurrentDirectoryW(needed, wide.data());
  if (wide_length == 0 || wide_length >= needed) return false;
  wide.resize(wide_length);
  if (!win32::AnsiFromWide(wide, path)) {
    path.clear();
    return false;
  }
  return true;
}

// Returns the length without the terminator when the value fits, the size required with it when
// `capacity` is too small, and 0 when the variable is not set. Callers must compare the result
// with `capacity` before reading `buffer`.
std::size_t GetEnvironmentValue(const char* name, char* buffer,
                                std::size_t capacity) {
  return GetEnvironmentVariableA(name, buffer, ToDword(capacity));
}

std::string ListFixedDriveRoots() {
  std::string roots;
  // Each root takes four characters, as in "c:\;", so 26 letters need at most 104 and the text
  // never has to grow.
  roots.reserve(105);
  char root[] = "a:\\";
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    root[0] = letter;
    if (GetDriveTypeA(root) == DRIVE_FIXED) {
      roots += root;
      roots += ';';
    }
  }
  return roots;
}

}  // namespace ferrit::platform
