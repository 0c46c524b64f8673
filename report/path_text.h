// Small operations on path texts, shared by the relative-path computation.
// Both '\' and '/' count as separators here, on either target: the texts
// may come from either platform's conventions.
#pragma once

#include <cstddef>

namespace ferrit {

constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Makes a non-empty `text` (in a buffer of `capacity` characters) end in
// `separator`: a trailing separator of the other kind is replaced, otherwise
// one is appended. A text with no room left for it stays as it is. Returns
// `text`.
char* ForceTrailingSeparator(char* text, std::size_t capacity, char separator);

// The number of leading positions at which `a` and `b` hold the same
// character. Exact: callers that ignore case compare folded copies.
std::size_t CommonPrefixLength(const char* a, const char* b);

// How often `c` occurs in `text`.
std::size_t CountChar(const char* text, char c);

}  // namespace ferrit
