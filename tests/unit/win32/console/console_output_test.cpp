// Text for a console goes out as UTF-16 through the console's wide call.
// Runs where the program has a console: under Wine inside a terminal (the
// "console" test runs it under script(1)); elsewhere it is skipped, unless
// FERRIT_EXPECT_CONSOLE is set.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace ferrit::platform {
namespace {

TEST(ConsoleOutput, Utf8InPiecesShowsAsUnicode) {
  HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, CONSOLE_TEXTMODE_BUFFER,
                                            nullptr);
  if (screen == INVALID_HANDLE_VALUE) {
    if (std::getenv("FERRIT_EXPECT_CONSOLE") != nullptr)
      FAIL() << "no console";
    GTEST_SKIP() << "no console";
  }
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, screen);
  EXPECT_TRUE(IsTerminal(StandardStream::Output));
  // Cut inside "é", inside U+1F600 and inside "文"; one stray byte.
  const char* const pieces[] = {"caf\xC3", "\xA9 \xD1\x84 \xF0\x9F", "\x98",
                                "\x80 \xE6", "\x96\x87 \xFF!"};
  std::string cause;
  for (const char* piece : pieces)
    EXPECT_TRUE(WriteStandardStream(StandardStream::Output, piece,
                                    std::char_traits<char>::length(piece), cause))
        << cause;
  SetStdHandle(STD_OUTPUT_HANDLE, saved);

  const std::wstring expected = L"caf\u00E9 \u0444 \U0001F600 \u6587 \uFFFD!";
  std::wstring shown(expected.size(), L'\0');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, shown.data(),
                              static_cast<DWORD>(shown.size()), COORD{0, 0},
                              &read);
  CloseHandle(screen);
  shown.resize(read);
  EXPECT_TRUE(expected == shown) << "read " << read << " characters";
}

}  // namespace
}  // namespace ferrit::platform
