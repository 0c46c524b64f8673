// Text from outside (names, paths, roots, arguments) made safe to show on a
// terminal: control characters, bytes that are no character and characters
// that cannot be seen are written as visible escapes, so that no name can
// move the cursor, erase lines, set the window title, plant links, or pass
// itself off as another name.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ferrit {

// Appends `text` to `out` with these written as "\xHH", lower-case hex, one
// escape per byte:
// - C0 controls and DEL, always;
// - where the terminal reads single bytes with C1 controls, bytes 0x80-0x9F;
// - where it reads UTF-8: every byte that belongs to no well-formed
//   sequence (a lone 0x9B would be read as a control by some terminals),
//   and every character that a terminal obeys or shows as nothing, as the
//   Unicode data classes them (report/invisible_code_points.inc, made by
//   scripts/invisible-code-points): the controls (general category Cc: the
//   C1 controls U+0080-U+009F), the format characters (Cf: zero-width
//   spaces and joiners, the soft hyphen U+00AD, the word joiner U+2060,
//   U+FEFF, the tag characters U+E0001-U+E007F, which can spell a hidden
//   ASCII text), the line and paragraph separators U+2028 and U+2029, every
//   default-ignorable code point (variation selectors U+FE00-U+FE0F, the
//   Hangul fillers U+115F, U+1160, U+3164 and U+FFA0, and the ones not yet
//   assigned), and the bidirectional controls (U+061C, U+200E, U+200F,
//   U+202A-U+202E, U+2066-U+2069, which can make "exe.txt" read as
//   "txt.exe").
// Printable text in any script stays as it is. In POSIX style a backslash,
// an ordinary character of names there, is written "\\", so an escape is
// never mistaken for a name.
void AppendTerminalSafe(std::string_view text, platform::TerminalEncoding encoding,
                        platform::PathStyle style, std::string& out);

// How text from outside goes to one standard stream: on a terminal in the
// safe form above, anywhere else (a pipe, a file) byte for byte.
struct OutsideTextForm {
  bool terminal = false;
  platform::TerminalEncoding encoding = platform::TerminalEncoding::Utf8;

  // The form for `stream` as it is now.
  static OutsideTextForm Of(platform::StandardStream stream);

  void Append(std::string_view text, std::string& out) const;
};

}  // namespace ferrit
