// The texts of a verbose result line: attribute letters, the date and time,
// and the three line layouts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace ferrit {

// Letters of attribute bits 0 to 7; bits 6 (device) and 7 (normal) both
// show X, higher bits are not shown.
inline constexpr char AttributeLetters[] = "RHSVDAXX";

struct AttributeText {
  char text[9];
};
AttributeText FormatAttributes(std::uint32_t attributes);

// The local short date padded to 10 characters, two blanks and the local
// time. A service that fails leaves its part empty; the line is still
// written.
struct EntryTimeText {
  static constexpr std::size_t kPartCapacity = platform::kLocalTimeTextCapacity;
  char text[2 * kPartCapacity + 16] = {};
};
// From the local texts made afresh.
EntryTimeText FormatEntryTime(std::uint64_t file_time);
// From the local texts the caller has.
EntryTimeText FormatEntryTime(const platform::LocalTimeText& local);

// Room for any verbose line whose path fits a path buffer.
constexpr std::size_t LineCapacity(std::size_t path_capacity) {
  return path_capacity + 256;
}

// The verbose line, with the version column when `version` is given (an
// empty text shows as 16 blanks). `mark` is written right after the path.
// Without `size_known` the size column is blank. Returns the length of the
// line in `line` (of at least one byte), which is always terminated and, as
// snprintf does, cut to fit.
std::size_t FormatVerboseLine(char* line, std::size_t capacity,
                              const char* date_time, const char* version,
                              const char* attributes, std::uint64_t size,
                              const char* path, const char* mark,
                              bool size_known = true);

}  // namespace ferrit
