// The text form of a four-part version number, "%d.%d.%02d.%04d": the one
// formatter of the version column and of the version summary's texts.
#pragma once

#include <cstddef>

namespace ferrit {

// At most 23 characters for four 16-bit numbers.
struct VersionText {
  char text[32];
  std::size_t length;
};
VersionText FormatVersionText(unsigned major, unsigned minor, unsigned revision,
                              unsigned build);

}  // namespace ferrit
