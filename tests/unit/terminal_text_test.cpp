// Outside text on a terminal: every control character becomes a visible
// escape, everything else stays as it is.
#include "report/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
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
      // clang-format off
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
      {"caf\xc3\xa9 \xc2\xa0 \xe6\x96\x87 \xf0\x9f\x98\x80", TerminalEncoding::Utf8,
       "caf\xc3\xa9 \xc2\xa0 \xe6\x96\x87 \xf0\x9f\x98\x80"},
      {"euro\x80", TerminalEncoding::SingleBytePrintable, "euro\x80"},
      {"\xc3\xa9\x9b", TerminalEncoding::SingleByteC1Controls, "\xc3\xa9\\x9b"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.shown, Safe(c.text, c.encoding));
  }
}

TEST(TerminalText, BytesOfNoCharacterOnAUtf8TerminalBecomeEscapes) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      // clang-format off
      // A lone 0x9B, the 8-bit control sequence introducer to some
      // terminals, and any other continuation byte.
      {"\x9b" "31m", "\\x9b31m"},
      {"a\x80\xbf" "b", "a\\x80\\xbfb"},
      // Cut sequences, at the end and before other text.
      {"cut\xc2", "cut\\xc2"},
      {"\xe6\x96x\xe6\x96\x87", "\\xe6\\x96x\xe6\x96\x87"},
      // Overlong forms, surrogates, past U+10FFFF, bytes never used.
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xfe\xff", "\\xfe\\xff"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.shown, Safe(c.text, TerminalEncoding::Utf8));
  }
}

TEST(TerminalText, CharactersThatCannotBeSeenBecomeEscapes) {
  // Each class at its edges, beside the printable characters next to it.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      // Zero-width space, joiners and marks U+200B-U+200F; U+200A and
      // U+2010 are printable.
      {"\xe2\x80\x8a\xe2\x80\x8b\xe2\x80\x8f\xe2\x80\x90",
       "\xe2\x80\x8a\\xe2\\x80\\x8b\\xe2\\x80\\x8f\xe2\x80\x90"},
      // Line and paragraph separators, the bidirectional embeddings and
      // overrides U+202A-U+202E; U+2027 and U+202F are printable.
      {"\xe2\x80\xa7\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa\xe2\x80\xae\xe2\x80\xaf",
       "\xe2\x80\xa7\\xe2\\x80\\xa8\\xe2\\x80\\xa9\\xe2\\x80\\xaa"
       "\\xe2\\x80\\xae\xe2\x80\xaf"},
      // The bidirectional isolates U+2066-U+2069, inside the invisible
      // operators and controls U+2060-U+206F; U+205F and U+2070 are
      // printable.
      {"\xe2\x81\x9f\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xb0",
       "\xe2\x81\x9f\\xe2\\x81\\xa6\\xe2\\x81\\xa9\xe2\x81\xb0"},
      // The byte order mark U+FEFF; U+FEFE is printable.
      {"\xef\xbb\xbe\xef\xbb\xbf", "\xef\xbb\xbe\\xef\\xbb\\xbf"},
      // A name that would read as "exe.txt" with its override obeyed.
      {"report\xe2\x80\xaetxt.exe", "report\\xe2\\x80\\xaetxt.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.shown, Safe(c.text, TerminalEncoding::Utf8));
  }
}

// The UTF-8 form of `c`, and what a UTF-8 terminal is shown of it escaped.
std::string Utf8(char32_t c) {
  std::string text;
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}
std::string Escaped(const std::string& bytes) {
  std::string text;
  char escape[5];
  for (char c : bytes) {
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
    text += escape;
  }
  return text;
}

TEST(TerminalText, EveryClassOfInvisibleCodePointsBecomesEscapes) {
  const struct {
    char32_t code_point;
    bool escaped;
  } cases[] = {
      // Tag characters (they can spell a hidden ASCII text), the language
      // tag and the cancel tag; the word joiner and the invisible
      // operators, a code point there not yet assigned; the soft hyphen,
      // the combining grapheme joiner; variation selectors, also from the
      // supplement; the Hangul fillers; interlinear annotation marks;
      // musical formatting; the Arabic letter mark, the Mongolian vowel
      // separator.
      {0xE0041, true},
      {0xE0001, true},
      {0xE007F, true},
      {0x2060, true},
      {0x2064, true},
      {0x2065, true},
      {0x206A, true},
      {0x206F, true},
      {0x00AD, true},
      {0x034F, true},
      {0xFE00, true},
      {0xFE0F, true},
      {0xE0100, true},
      {0x115F, true},
      {0x1160, true},
      {0x3164, true},
      {0xFFA0, true},
      {0xFFF9, true},
      {0xFFFB, true},
      {0x1D173, true},
      {0x1D17A, true},
      {0x061C, true},
      {0x180E, true},
      // Printable neighbours: superscript zero, the not sign, the object
      // replacement character, a combining musical accent, the Arabic
      // semicolon, a CJK character and an emoji.
      {0x2070, false},
      {0x00AC, false},
      {0xFFFC, false},
      {0x1D17B, false},
      {0x061B, false},
      {0x4E2D, false},
      {0x1F600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.code_point));
    const std::string character = Utf8(c.code_point);
    EXPECT_EQ("a" + (c.escaped ? Escaped(character) : character) + "b",
              Safe("a" + character + "b", TerminalEncoding::Utf8));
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
