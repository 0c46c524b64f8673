#include "platform/win32/wide_path.h"

#include <windows.h>

namespace ferrit::platform::win32 {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t at = 0; at < text.size(); ++at)
    if (AsciiUpper(text[at]) != upper[at]) return false;
  return true;
}

// A name made of dots and spaces alone: the system folds it away, or takes
// it for "." or "..", when it makes a full path.
bool IsFoldedName(std::string_view name) {
  return name.find_first_not_of(". ") == std::string_view::npos;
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
  // Most paths fit the first call: every listed name is asked for in this
  // form, whatever its length.
  wchar_t buffer[MAX_PATH];
  DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, buffer, nullptr);
  if (length == 0) return {};
  std::wstring full;
  if (length < MAX_PATH) {
    full.assign(buffer, length);
  } else {
    DWORD needed = length;
    full.assign(needed, L'\0');
    length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
  }
  // A device path ("\\.\") has no extended form of its own.
  if (StartsWith(full, L"\\\\.\\")) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring ExtendedEntryPath(std::string_view path) {
  std::size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  // A drive's current directory ("C:name") holds the name too.
  if (cut == 0 && path.size() >= 2 && path[1] == ':') cut = 2;
  std::string_view name = path.substr(cut);
  if (IsFoldedName(name)) return ExtendedPath(path.empty() ? std::string_view(".") : path);
  std::string_view directory = path.substr(0, cut);
  std::wstring extended = ExtendedPath(directory.empty() ? std::string_view(".\\") : directory);
  std::wstring wide_name = WideFromAnsi(name);
  if (extended.empty() || wide_name.empty()) return {};
  if (extended.back() != L'\\') extended += L'\\';
  return extended + wide_name;
}

bool MayNameDevice(std::string_view name) {
  // What precedes an extension or a stream's name, without trailing spaces.
  std::string_view stem = name.substr(0, name.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (EqualsIgnoringCase(stem, device)) return true;
  if (stem.size() < 4 ||
      !(EqualsIgnoringCase(stem.substr(0, 3), "COM") ||
        EqualsIgnoringCase(stem.substr(0, 3), "LPT")))
    return false;
  // A digit, or a superscript 1, 2 or 3 in UTF-8 or in a Latin code page.
  std::string_view number = stem.substr(3);
  if (number.size() == 1)
    return (number[0] >= '0' && number[0] <= '9') || number == "\xB9" || number == "\xB2" ||
           number == "\xB3";
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace ferrit::platform::win32
