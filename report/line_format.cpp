/*
 * Builds the text columns of a result line in fixed-size buffers. Attributes and times are
 * formatted into small structs returned by value, and FormatVerboseLine joins such ready-made
 * texts with the size, path and mark.
 */
#include "report/line_format.h"

#include <cinttypes>
#include <cstdio>

#include "platform/platform.h"

namespace ferrit {

AttributeText FormatAttributes(std::uint32_t attributes) {
  AttributeText result;
  // Bit 0 comes first: 0x21 shows letters at positions 0 and 5 and dashes between. Bits above 7
  // are ignored.
  for (int bit = 0; bit < 8; ++bit)
    result.text[bit] = (attributes & (1u << bit)) ? AttributeLetters[bit] : '-';
  result.text[8] = '\0';
  return result;
}

EntryTimeText FormatEntryTime(std::uint64_t file_time) {
  char date[EntryTimeText::kPartCapacity];
  char time[EntryTimeText::kPartCapacity];
  platform::FormatLocalDateTime(file_time, date, sizeof date, time, sizeof time);
  EntryTimeText result;
  std::snprintf(result.text, sizeof result.text, "%-10s  %s", date, time);
  return result;
}

std::size_t FormatVerboseLine(char* line, std::size_t capacity,
                              const char* date_time, const char* version,
                              const char* attributes, std::uint64_t size,
                              const char* path, const char* mark,
                              bool size_known) {
  // The size is written with the signed conversion, as the layout asks.
  char size_text[24] = "";
  // An unknown size stays an empty text, which the format still pads to nine columns.
  if (size_known)
    std::snprintf(size_text, sizeof size_text, "%lld",
                  static_cast<long long>(size));
  int length =
      version == nullptr
          ? std::snprintf(line, capacity, "%-23s  %s  %9s\t%s%s\n", date_time,
                          attributes, size_text, path, mark)
          : std::snprintf(line, capacity, "%-23s  %16s %s  %9s\t%s%s\n",
                          date_time, version, attributes, size_text, path, mark);
  if (length < 0) {
    line[0] = '\0';
    return 0;
  }
  // snprintf returns the length the whole line needs: with a capacity of 100 and a line of 130, 99
  // characters were stored and the line end is lost. `capacity` must be at least 1.
  return static_cast<std::size_t>(length) < capacity
             ? static_cast<std::size_t>(length)
             : capacity - 1;
}

}  // namespace ferrit
