// The character set of the user's locale, which says how a terminal reads
// bytes and how the bytes of a name make characters.
#pragma once

namespace ferrit::platform::posix {

// Whether the user's locale (LC_ALL, LC_CTYPE or LANG, as the environment
// sets them) uses UTF-8. Asked once; the program's own locale stays "C".
bool LocaleIsUtf8();

}  // namespace ferrit::platform::posix
