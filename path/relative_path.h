// A path expressed relative to a base directory.
#pragma once

#include <cstddef>

#include "platform/profile.h"

namespace ferrit {

// Writes `path` relative to `base` into `out` (room for `capacity`
// characters with the terminator; it must not overlap the inputs) and
// returns `out`. The segments both share are dropped, one ".." is written
// for each directory of `base` below them, then the rest of `path` follows
// as it is. Shared segments are compared without regard to ASCII case in
// Windows style, exactly in POSIX style, where only '/' separates them.
//
// The result is `path` unchanged when `base` is absent or empty, when the
// two share no leading segment (different drives, say), and when the
// relative form would not fit `out`. Never fails.
char* RelativePath(const char* path, const char* base, char* out,
                   std::size_t capacity,
                   platform::PathStyle style = platform::kNativeStyle);

}  // namespace ferrit
