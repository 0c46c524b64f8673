// Standard output into a pipe: the bytes as given (UTF-8, ill-formed bytes
// included), and a failed write reported with its cause. The console is
// tested in console_output_test.cpp.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace ferrit::platform {
namespace {

// Puts `handle` in place of standard output while the object lives.
class StandardOutputAs {
 public:
  explicit StandardOutputAs(HANDLE handle)
      : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~StandardOutputAs() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
  StandardOutputAs(const StandardOutputAs&) = delete;
  StandardOutputAs& operator=(const StandardOutputAs&) = delete;

 private:
  HANDLE saved_;
};

TEST(StandardStream, PipeReceivesTheBytesUnchanged) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16));
  // A name cut inside a character between two writes, and a stray byte.
  const std::string first = "caf\xC3\xA9 \xF0\x9F";
  const std::string second = "\x98\x80 \xFF\n";
  {
    StandardOutputAs pipe(write_end);
    EXPECT_FALSE(IsTerminal(StandardStream::Output));
    std::string cause;
    EXPECT_TRUE(WriteStandardStream(StandardStream::Output, first.data(),
                                    first.size(), cause));
    EXPECT_TRUE(WriteStandardStream(StandardStream::Output, second.data(),
                                    second.size(), cause));
    EXPECT_EQ("", cause);
  }
  CloseHandle(write_end);
  std::string got;
  char buffer[256];
  DWORD count = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &count, nullptr) && count > 0)
    got.append(buffer, count);
  CloseHandle(read_end);
  EXPECT_EQ(first + second, got);
}

TEST(StandardStream, FailedWriteNamesItsCause) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  CloseHandle(read_end);  // nobody reads: the write fails
  std::string cause;
  {
    StandardOutputAs pipe(write_end);
    EXPECT_FALSE(WriteStandardStream(StandardStream::Output, "x\n", 2, cause));
  }
  CloseHandle(write_end);
  EXPECT_NE("", cause);
}

}  // namespace
}  // namespace ferrit::platform
