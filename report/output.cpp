#include "report/output.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace ferrit {

StandardOutput::StandardOutput(LineEnd line_end)
    : line_end_(line_end == LineEnd::Nul
                    ? std::string_view("\0", 1)
                    : std::string_view(platform::kTextLineEnd)),
      plain_line_end_(line_end_ == "\n"),
      form_(OutsideTextForm::Of(platform::StandardStream::Output)),
      buffer_(new char[kBufferSize]) {}

void StandardOutput::WriteLine(std::string_view before, std::string_view outside,
                               std::string_view after) {
  // Into a pipe or a file with the line end "\n", what fits goes straight
  // into the block: a line of every match is written here.
  if (!form_.terminal && plain_line_end_ &&
      before.size() + outside.size() + after.size() <= kBufferSize - used_) {
    for (std::string_view part : {before, outside, after}) {
      // An empty view may hold no address, which memcpy must not be given.
      if (part.empty()) continue;
      std::memcpy(buffer_.get() + used_, part.data(), part.size());
      used_ += part.size();
    }
    return;
  }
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
  if (plain_line_end_) {
    AppendBytes(text);
    return;
  }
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
