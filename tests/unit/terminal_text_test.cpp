// Outside text on a terminal: every control character becomes a visible
// escape, everything else stays as it is.
#include "report/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrit {
namespace {

using platform::PathStyle;
using platform::TerminalEncoding;

std::string Safe(const std::string& text, TerminalEncoding encoding,
                 PathStyle style = PathStyle::Posix) {
  std::string out = "=";  // appended to, never replaced
  AppendTerminalSafe(text, encoding, style, out);
  return out.substr(1);
}

TEST(TerminalText, ControlCharactersBecomeEscapes) {
  struct Case {
    std::string text;
    TerminalEncoding encoding;
    std::string shown;
  } cases[] = {
      {"plain name.txt", TerminalEncoding::Utf8, "plain name.txt"},
      {"b\x1b[2K\x1b[1A\rx", TerminalEncoding::Utf8, "b\\x1b[2K\\x1b[1A\\x0dx"},
      {"zz\x1b]0;title\x07", TerminalEncoding::Utf8, "zz\\x1b]0;title\\x07"},
      {"line\nfeed\ttab\x7f", TerminalEncoding::Utf8, "line\\x0afeed\\x09tab\\x7f"},
      {std::string("nul\0in", 6), TerminalEncoding::Utf8, "nul\\x00in"},
      // C1 controls: U+009B in UTF-8, byte 0x9B in ISO 8859.
      {"a\xc2\x9b" "b", TerminalEncoding::Utf8, "a\\xc2\\x9bb"},
      {"a\x9b" "b", TerminalEncoding::SingleByteC1Controls, "a\\x9bb"},
      // Not controls: other UTF-8 letters, U+00A0 on, and the printable
      // 0x80-0x9F of a Windows code page.
      {"caf\xc3\xa9 \xc2\xa0 \xe6\x96\x87", TerminalEncoding::Utf8,
       "caf\xc3\xa9 \xc2\xa0 \xe6\x96\x87"},
      {"euro\x80", TerminalEncoding::SingleBytePrintable, "euro\x80"},
      {"\x9b", TerminalEncoding::Utf8, "\x9b"},  // a stray byte, no control
      {"cut\xc2", TerminalEncoding::Utf8, "cut\xc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.shown, Safe(c.text, c.encoding));
  }
}

TEST(TerminalText, BackslashesOfPosixNamesAreEscapedSeparatorsAreNot) {
  // On POSIX a name may hold "\x1b" as four characters; it must not look
  // like an escaped ESC. On Windows '\' only separates.
  EXPECT_EQ("a\\\\x1b", Safe("a\\x1b", TerminalEncoding::Utf8));
  EXPECT_EQ("C:\\dir\\a\\x1b", Safe("C:\\dir\\a\x1b", TerminalEncoding::Utf8,
                                    PathStyle::Windows));
}

}  // namespace
}  // namespace ferrit
