// Text from outside (names, paths, roots) made safe to show on a terminal:
// control characters are written as visible escapes, so that no name can
// move the cursor, erase lines, set the window title or plant links.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ferrit {

// Appends `text` to `out` with every control character written as "\xHH"
// (lower-case hex, one escape per byte): C0 controls and DEL always; the C1
// controls as bytes 0x80-0x9F where the terminal reads single bytes with
// C1 controls, and as the UTF-8 sequences of U+0080-U+009F where it reads
// UTF-8. In POSIX style a backslash, an ordinary character of names there,
// is written "\\", so an escape is never mistaken for a name.
void AppendTerminalSafe(std::string_view text, platform::TerminalEncoding encoding,
                        platform::PathStyle style, std::string& out);

}  // namespace ferrit
