/*
 * Formats four numbers into a fixed buffer, returned by value with its length.
 */
#include "version/version_text.h"

#include <cstdio>

namespace ferrit {

VersionText FormatVersionText(unsigned major, unsigned minor, unsigned revision,
                              unsigned build) {
  VersionText result;
  // Widths are minimums: 1, 2, 3, 45 gives 1.2.03.0045, and 12345 keeps all five digits.
  int length = std::snprintf(result.text, sizeof result.text, "%u.%u.%02u.%04u",
                             major, minor, revision, build);
  result.length = length > 0 ? static_cast<std::size_t>(length) : 0;
  return result;
}

}  // namespace ferrit
