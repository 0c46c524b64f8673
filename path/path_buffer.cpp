#include "path/path_buffer.h"

namespace ferrit {

bool EnsureTrailingSeparator(PathBuffer& path) {
  if (path.empty() || path.back() == kPathSeparator) return true;
  return path.Append(kPathSeparator);
}

void RemoveTrailingSeparator(PathBuffer& path) {
  if (path.back() == kPathSeparator) path.Truncate(path.size() - 1);
}

}  // namespace ferrit
