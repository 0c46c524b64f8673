// Small operations on path texts: separators and the forward slashes of
// root texts.
#pragma once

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

// A copy of `text` with every '/' turned into the path separator, on a
// platform whose paths accept both; elsewhere `text` unchanged.
std::string ConvertForwardSlashes(
    std::string text, platform::PathStyle style = platform::kNativeStyle);

}  // namespace ferrit
