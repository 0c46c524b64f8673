/*
 * Edits the trailing separator in place, looking only at the last character.
 */
#include "path/path_buffer.h"

namespace ferrit {

void EnsureTrailingSeparator(PathBuffer& path) {
  if (!path.empty() && path.back() != kPathSeparator) path.Append(kPathSeparator);
}

void RemoveTrailingSeparator(PathBuffer& path) {
  // back() is '\0' for an empty path, so size() - 1 cannot wrap.
  if (path.back() == kPathSeparator) path.Truncate(path.size() - 1);
}

}  // namespace ferrit
