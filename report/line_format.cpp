#include "report/line_format.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ferrit {
namespace {

// Text written into room of a fixed size as snprintf writes it, with its
// minimum widths: what does not fit is cut, and the text stays terminated.
// Written by hand, as a verbose line is made for every match and printf's
// parsing of the format would cost more than the rest of the line.
class FittedText {
 public:
  FittedText(char* room, std::size_t capacity) : room_(room), capacity_(capacity) {}

  void Append(std::string_view text) {
    // An empty view may hold no address, which memcpy must not be given.
    if (text.empty()) return;
    std::size_t fits = capacity_ - 1 - used_;
    std::size_t part = std::min(text.size(), fits);
    std::memcpy(room_ + used_, text.data(), part);
    used_ += part;
  }
  void Blanks(std::size_t count) {
    std::size_t part = std::min(count, capacity_ - 1 - used_);
    std::memset(room_ + used_, ' ', part);
    used_ += part;
  }
  // "%-*s" and "%*s".
  void Left(std::string_view text, std::size_t width) {
    Append(text);
    if (text.size() < width) Blanks(width - text.size());
  }
  void Right(std::string_view text, std::size_t width) {
    if (text.size() < width) Blanks(width - text.size());
    Append(text);
  }
  std::size_t Finish() {
    room_[used_] = '\0';
    return used_;
  }

 private:
  char* room_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// "%lld": the size is written with the signed conversion, as the layout
// asks, so that one beyond 2^63 shows as negative.
std::string_view SignedDecimal(std::uint64_t value, char (&room)[24]) {
  const bool negative = static_cast<long long>(value) < 0;
  std::uint64_t magnitude = negative ? 0 - value : value;
  char* at = room + sizeof room;
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--at = '-';
  return {at, static_cast<std::size_t>(room + sizeof room - at)};
}

}  // namespace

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
  return FormatEntryTime(platform::LocalTimeText{date, time});
}

EntryTimeText FormatEntryTime(const platform::LocalTimeText& local) {
  // "%-10s  %s"
  EntryTimeText result;
  FittedText text(result.text, sizeof result.text);
  text.Left(local.date, 10);
  text.Append("  ");
  text.Append(local.time);
  text.Finish();
  return result;
}

std::size_t FormatVerboseLine(char* line, std::size_t capacity,
                              const char* date_time, const char* version,
                              const char* attributes, std::uint64_t size,
                              const char* path, const char* mark,
                              bool size_known) {
  // "%-23s  %s  %9s\t%s%s\n", and with a version "%-23s  %16s %s  %9s\t%s%s\n".
  FittedText text(line, capacity);
  text.Left(date_time, 23);
  text.Append("  ");
  if (version != nullptr) {
    text.Right(version, 16);
    text.Append(" ");
  }
  text.Append(attributes);
  text.Append("  ");
  char digits[24];
  text.Right(size_known ? SignedDecimal(size, digits) : std::string_view(), 9);
  text.Append("\t");
  text.Append(path);
  text.Append(mark);
  text.Append("\n");
  return text.Finish();
}

}  // namespace ferrit
