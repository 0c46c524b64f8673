// Comparison of path texts under the platform's rule for letter case.
#pragma once

#include <string_view>

#include "platform/profile.h"

namespace ferrit {

// The ASCII letter upper-cased; every other byte as it is. Windows compares
// names without regard to case; letters outside ASCII keep theirs here.
constexpr char FoldAsciiCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether two path texts are the same: ASCII case-insensitive in Windows
// style, byte for byte in POSIX style.
bool SamePathText(std::string_view a, std::string_view b,
                  platform::PathStyle style = platform::kNativeStyle);

}  // namespace ferrit
