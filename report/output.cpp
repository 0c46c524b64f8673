#include "report/output.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace ferrit {

StandardOutput::StandardOutput()
    : immediate_(platform::IsTerminal(platform::StandardStream::Output)) {}

StandardOutput::~StandardOutput() { Flush(); }

void StandardOutput::Write(std::string_view text) {
  constexpr std::string_view kLineEnd = platform::kTextLineEnd;
  if constexpr (kLineEnd == "\n") {
    Append(text);
  } else {
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
      Append(text.substr(0, end));
      Append(kLineEnd);
      text.remove_prefix(end + 1);
    }
    Append(text);
  }
  if (immediate_) Flush();
}

void StandardOutput::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == sizeof buffer_) Flush();
    std::size_t part = std::min(bytes.size(), sizeof buffer_ - used_);
    std::memcpy(buffer_ + used_, bytes.data(), part);
    used_ += part;
    bytes.remove_prefix(part);
  }
}

void StandardOutput::Flush() {
  if (used_ == 0) return;
  std::string cause;
  platform::WriteStandardStream(platform::StandardStream::Output, buffer_, used_,
                                cause);
  used_ = 0;
}

}  // namespace ferrit
