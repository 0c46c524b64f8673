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
//   and the characters that a terminal obeys or shows as nothing: the C1
//   controls U+0080-U+009F, the zero-width characters and marks
//   U+200B-U+200F, the line and paragraph separators U+2028 and U+2029,
//   the bidirectional embeddings, overrides and isolates U+202A-U+202E and
//   U+2066-U+2069 (which can make "exe.txt" read as "txt.exe"), and the
//   zero-width no-break space U+FEFF.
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
