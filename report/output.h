// Where the run's output goes: result lines and the root block. Passed in,
// so that tests and other callers can collect the text themselves.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "report/terminal_text.h"

namespace ferrit {

// Output that could not be written: the run stops at once and says why.
class OutputFailed : public std::exception {
 public:
  explicit OutputFailed(std::string cause) : cause_(std::move(cause)) {}
  const char* what() const noexcept override { return cause_.c_str(); }

 private:
  std::string cause_;
};

class Output {
 public:
  virtual ~Output() = default;
  // One line, or a run of them, whose lines end in '\n': `before` and
  // `after` are the program's own text, `outside` is text taken from
  // outside (a name, a path, a root), which a terminal must not obey.
  // Throws OutputFailed when the text cannot be written.
  virtual void WriteLine(std::string_view before, std::string_view outside,
                         std::string_view after) = 0;
  // Sends on whatever is held back; throws OutputFailed like WriteLine.
  virtual void Flush() {}
};

// How the lines of StandardOutput end: as the platform writes text ("\r\n"
// on Windows, "\n" on POSIX), or in a NUL byte, which no name holds, for
// readers such as xargs -0.
enum class LineEnd {
  Text,
  Nul
};

// The process's standard output. Into a file or a pipe text goes out in
// large blocks; a terminal gets each line at once, so results show as they
// are found, with outside text in its visible form (terminal_text.h).
// Every '\n' of the program's own text is written as `line_end`; outside
// text goes out as it is. The first failed write throws; nothing is written
// after it.
class StandardOutput : public Output {
 public:
  explicit StandardOutput(LineEnd line_end);
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  void WriteLine(std::string_view before, std::string_view outside,
                 std::string_view after) override;
  void Flush() override;

 private:
  void AppendOwnText(std::string_view text);
  void AppendBytes(std::string_view bytes);

  const std::string_view line_end_;
  const bool plain_line_end_;  // "\n": the program's own text goes out as it is
  const OutsideTextForm form_;
  bool failed_ = false;
  std::size_t used_ = 0;
  std::string escaped_;  // room for the visible form of outside text
  // On the heap: the owner lives on the stack of main_, which may be small.
  static constexpr std::size_t kBufferSize = 64 * 1024;
  std::unique_ptr<char[]> buffer_;
};

// Output collected in a string, byte for byte, for tests and tools.
class StringOutput : public Output {
 public:
  void WriteLine(std::string_view before, std::string_view outside,
                 std::string_view after) override {
    text_.append(before).append(outside).append(after);
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace ferrit
