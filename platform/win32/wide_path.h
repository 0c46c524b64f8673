// The wide calls that reach where the "A" calls cannot: texts converted
// between the process's code page (UTF-8 under the manifest) and UTF-16,
// and paths in their extended-length form ("\\?\"), which the wide calls
// take at any length.
#pragma once

#include <string>
#include <string_view>

namespace ferrit::platform::win32 {

// Whether the "A" calls take `path`: its full path has fewer bytes than
// MAX_PATH, room for its terminator (a character is at least one byte, so
// the wide text fits too).
bool FitsAnsiCalls(std::string_view path);

// `text` in UTF-16, from the process's code page; empty when it cannot be
// converted.
std::wstring WideFromAnsi(std::string_view text);
// `text` in the process's code page; false when it cannot be converted.
bool AnsiFromWide(std::wstring_view text, std::string& out);

// The extended-length form of `path`: its full path (the prefix turns off
// the system's own folding of "." and "..", so it is done here first) after
// "\\?\", or "\\?\UNC\" for a share. A path already in that form is kept.
// Empty on failure.
std::wstring ExtendedPath(std::string_view path);

}  // namespace ferrit::platform::win32
