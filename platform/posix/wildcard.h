// Wildcard matching for the POSIX layer, after the documented Win32 rules
// for long names: '*' matches any run of characters, '?' exactly one, "*.*"
// every name with or without a dot, a trailing ".*" also a name without an
// extension, and a pattern ending in '.' only names without an extension.
// Names compare case-sensitively, as POSIX names do. There are no 8.3
// short names to match.
#pragma once

#include <cstddef>

namespace ferrit::platform::posix {

bool MatchesWildcard(const char* pattern, const char* name);

}  // namespace ferrit::platform::posix
