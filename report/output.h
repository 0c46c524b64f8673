// Where the run's output goes: result lines and the root block. Passed in,
// so that tests and other callers can collect the text themselves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrit {

class Output {
 public:
  virtual ~Output() = default;
  // Text whose lines end in '\n'.
  virtual void Write(std::string_view text) = 0;
  // Sends on whatever is held back.
  virtual void Flush() {}
};

// The process's standard output. Into a file or a pipe text goes out in
// large blocks; a terminal gets each write at once, so results show as they
// are found. Line ends are written as the platform writes text ("\r\n" on
// Windows).
class StandardOutput : public Output {
 public:
  StandardOutput();
  ~StandardOutput() override;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  void Write(std::string_view text) override;
  void Flush() override;

 private:
  void Append(std::string_view bytes);

  bool immediate_;
  std::size_t used_ = 0;
  char buffer_[64 * 1024];
};

// Output collected in a string, for tests and tools.
class StringOutput : public Output {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace ferrit
