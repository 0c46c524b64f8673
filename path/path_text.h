// Small operations on path texts: separators, shared prefixes, and the
// forward slashes of root texts.
#pragma once

#include <cstddef>
#include <string>

#include "platform/profile.h"

namespace ferrit {

// Either separator, whatever the style: the parts of a path are split at
// both.
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The separators of one style: Windows takes both; on POSIX only '/' is
// one, and '\' is an ordinary character of a name.
constexpr bool IsPathSeparatorOf(char c, platform::PathStyle style) {
  return style == platform::PathStyle::Windows ? IsPathSeparator(c) : c == '/';
}

// Makes a non-empty `text` (in a buffer of `capacity` characters) end in
// `separator`: a trailing separator of the other kind (Windows style only)
// is replaced, otherwise one is appended. A text with no room left for it
// stays as it is. Returns `text`.
char* ForceTrailingSeparator(char* text, std::size_t capacity, char separator,
                             platform::PathStyle style);

// The number of leading positions at which `a` and `b` hold the same
// character. Exact: callers that ignore case compare folded copies.
std::size_t CommonPrefixLength(const char* a, const char* b);

// How often `c` occurs in `text`.
std::size_t CountChar(const char* text, char c);

// A copy of `text` with every '/' turned into the path separator, on a
// platform whose paths accept both; elsewhere `text` unchanged.
std::string ConvertForwardSlashes(
    std::string text, platform::PathStyle style = platform::kNativeStyle);

}  // namespace ferrit
