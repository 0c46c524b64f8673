/*
 * Converts text between the process's code page and UTF-16, and prepares paths for the wide calls.
 * Each conversion asks for the length first, then fills a string of that size. ExtendedPath widens
 * its input, has the system resolve it and only then picks a prefix, while FitsAnsiCalls just
 * estimates a length in bytes. For relative paths both depend on the current directory at the time
 * of the call.
 */
#include "platform/win32/wide_path.h"

#include <windows.h>

namespace ferrit::platform::win32 {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

bool FitsAnsiCalls(std::string_view path) {
  // The limit holds for the full path the system makes: a relative path
  // counts the current directory's length too ("\\x" its drive's).
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  std::size_t full = path.size();
  bool drive_rooted = path.size() >= 3 && path[1] == ':' && separator(path[2]);
  bool share = path.size() >= 2 && separator(path[0]) && separator(path[1]);
  // A 10-byte relative path in "C:\work" counts 10 + 8 = 18: the size returned includes a
  // terminator, which stands for the joining separator.
  if (!drive_rooted && !share)
    full += !path.empty() && separator(path[0]) ? 2 : GetCurrentDirectoryA(0, nullptr);
  return full < MAX_PATH;
}

std::wstring WideFromAnsi(std::string_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  // With an explicit size the length counts no terminator, so the string gets no stray zero at its
  // end.
  int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
  return wide;
}

bool AnsiFromWide(std::wstring_view text, std::string& out) {
  out.clear();
  // Empty text is a success and must return here, since the system call fails on a size of 0.
  if (text.empty()) return true;
  int size = static_cast<int>(text.size());
  int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0,
                                   nullptr, nullptr);
  if (length <= 0) return false;
  out.resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, out.data(), length, nullptr,
                      nullptr);
  return true;
}

std::wstring ExtendedPath(std::string_view path) {
  std::wstring wide = WideFromAnsi(path);
  if (wide.empty()) return {};
  if (StartsWith(wide, L"\\\\?\\")) return wide;
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  // A device path ("\\.\") has no extended form of its own.
  if (StartsWith(full, L"\\\\.\\")) return full;
  // "\\server\share" loses its two leading backslashes and becomes "\\?\UNC\server\share". Device
  // paths also start with two backslashes, so they must be sorted out before this test.
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace ferrit::platform::win32
