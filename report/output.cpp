/*
 * Output gathers in one 64 KiB block, which goes out when it fills, when Flush is called, or after
 * every WriteLine on a terminal. The program's own text has its line ends converted, outside text
 * takes its terminal form, and both end up in AppendBytes. The last block needs a final Flush, as
 * destruction writes nothing.
 */
#include "report/output.h"

#include <algorithm>
#include <cstring>

namespace ferrit {

// The NUL line end carries an explicit length, because a view made from the literal alone would be
// empty.
StandardOutput::StandardOutput(LineEnd line_end)
    : line_end_(line_end == LineEnd::Nul
                    ? std::string_view("\0", 1)
                    : std::string_view(platform::kTextLineEnd)),
      form_(OutsideTextForm::Of(platform::StandardStream::Output)),
      buffer_(new char[kBufferSize]) {}

void StandardOutput::WriteLine(std::string_view before, std::string_view outside,
                               std::string_view after) {
  AppendOwnText(before);
  if (form_.terminal) {
    escaped_.clear();
    form_.Append(outside, escaped_);
    AppendBytes(escaped_);
  } else {
    AppendBytes(outside);
  }
  AppendOwnText(after);
  if (form_.terminal) Flush();
}

void StandardOutput::AppendOwnText(std::string_view text) {
  if (line_end_ == "\n") {
    AppendBytes(text);
    return;
  }
  // With "\r\n" as line end, "a\nb" goes out as "a", "\r\n", "b".
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    AppendBytes(text.substr(0, end));
    AppendBytes(line_end_);
    text.remove_prefix(end + 1);
  }
  AppendBytes(text);
}

void StandardOutput::AppendBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kBufferSize) Flush();
    std::size_t part = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), part);
    used_ += part;
    bytes.remove_prefix(part);
  }
}

void StandardOutput::Flush() {
  if (used_ == 0 || failed_) return;
  std::string cause;
  bool written = platform::WriteStandardStream(platform::StandardStream::Output,
                                               buffer_.get(), used_, cause);
  // Emptied before the throw, so a failed block is not sent again.
  used_ = 0;
  if (!written) {
    failed_ = true;
    throw OutputFailed(cause);
  }
}

}  // namespace ferrit
