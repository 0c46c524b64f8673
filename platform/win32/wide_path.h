// The wide calls that reach where the "A" calls cannot: texts converted
// between the process's code page (UTF-8 under the manifest) and UTF-16,
// and paths in their extended-length form ("\\?\"), which the wide calls
// take at any length, and in which the system reads every name as written:
// a name it reserves for a device ("COM1", "aux.txt", "NUL.dll") names the
// file the directory lists, not the device.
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

// The extended-length form of `path` whose last component is a name as a
// directory lists it (or a pattern to match against such names): only the
// path before it is made a full path, and the name follows as written.
// Made a full path, a name the system reserves for a device would turn the
// whole path into the device's ("C:\dir\com1.txt" into "\\.\com1"), and
// opening it could hang on a serial port or read the console. A last
// component "." or "..", or none, is folded as ExtendedPath folds it; an
// empty directory part is the current directory. Empty on failure.
std::wstring ExtendedEntryPath(std::string_view path);

// Whether the system may take `name`, the last component of a path, for a
// device when it makes a full path of it: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0-COM9 and LPT0-LPT9 (also with a superscript 1, 2 or 3), in
// any case, with any extension, and with spaces before it. Generous where
// systems differ: a name taken for one here merely goes to the extended
// form.
bool MayNameDevice(std::string_view name);

}  // namespace ferrit::platform::win32
