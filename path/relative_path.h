// A path expressed relative to a base directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/profile.h"

namespace ferrit {

// Writes `path` relative to `base` into `out`, which is replaced and must
// not be either input. The segments both share are dropped, one ".." is
// written for each directory of `base` below them, then the rest of `path`
// follows as it is. Shared segments are compared without regard to ASCII
// case in Windows style, exactly in POSIX style, where only '/' separates
// them. Texts of any length; the result is as long as it needs to be.
//
// The result is `path` unchanged when `base` is absent or empty, and when
// the two share no leading segment (different drives, say).
void RelativePath(std::string_view path, const char* base, std::string& out,
                  platform::PathStyle style = platform::kNativeStyle);

}  // namespace ferrit
