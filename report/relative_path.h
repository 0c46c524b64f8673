// A path expressed relative to a base directory.
#pragma once

#include <cstddef>

namespace ferrit {

// Writes `path` relative to `base` into `out` (room for `capacity`
// characters with the terminator) and returns `out`. When the two share no
// leading segment, or `base` is absent or empty, the result is `path`.
char* RelativePath(const char* path, const char* base, char* out,
                   std::size_t capacity);

}  // namespace ferrit
