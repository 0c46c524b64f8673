#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace ferrit::platform {
namespace {

// Code units as hexadecimal, so that a failure shows what differs.
std::string Hex(const std::u16string& text) {
  std::string shown;
  char unit[8];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
    shown += unit;
  }
  return shown;
}

TEST(Utf8Text, WellFormedAndIllFormedText) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"plain.txt", u"plain.txt"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB", u"\u0444\u0430\u0439\u043B"},
      {"\xE6\x96\x87\xE4\xBB\xB6", u"\u6587\u4EF6"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      // One U+FFFD per maximal subpart (the example of the Unicode
      // standard, chapter 3).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      // Overlong forms, surrogates and code points past U+10FFFF: each
      // byte on its own.
      {"\xC0\xAF", u"\uFFFD\uFFFD"},
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"x\xFE\xFFy", u"x\uFFFD\uFFFDy"},
      // A cut sequence, then text: the text survives.
      {"\xE6\x96x\xF0\x9F\x98-", u"\uFFFDx\uFFFD-"},
      {"\xE6\xC3\xA9", u"\uFFFD\u00E9"},
      // Cut at the very end of the text.
      {"ab\xE6\x96", u"ab\uFFFD"},
      {"\xF0", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(c.utf16), Hex(Utf16FromUtf8(c.utf8.data(), c.utf8.size())))
        << c.utf8;
    // One character at a time, the same text survives: the characters read
    // are those decoded, and every byte of the rest is one that is no
    // character.
    std::u16string read;
    for (std::size_t i = 0; i < c.utf8.size();) {
      char32_t code_point = 0;
      std::size_t length =
          ReadUtf8Character(std::string_view(c.utf8).substr(i), code_point);
      if (length == 0) {
        ++i;
        continue;
      }
      std::u16string one = Utf16FromUtf8(c.utf8.data() + i, length);
      EXPECT_EQ(code_point, one.size() == 1 ? one[0]
                                            : 0x10000 + ((one[0] - 0xD800) << 10) +
                                                  (one[1] - 0xDC00));
      read += one;
      i += length;
    }
    std::u16string decoded = Utf16FromUtf8(c.utf8.data(), c.utf8.size());
    std::erase(decoded, kReplacementCharacter);
    std::erase(read, kReplacementCharacter);
    EXPECT_EQ(Hex(decoded), Hex(read)) << c.utf8;
  }
}

TEST(Utf8Text, OneCharacterAtTheStart) {
  struct Case {
    std::string text;
    std::size_t length;
    char32_t code_point;
  } cases[] = {
      {"", 0, 0},
      {"a\xC3", 1, 'a'},
      {"\xC3\xA9x", 2, 0xE9},
      {"\xE2\x80\xAE", 3, 0x202E},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xE6\x96", 0, 0},          // cut short
      {"\x9B", 0, 0},              // a continuation byte
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xED\xBF\xBF", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    char32_t code_point = 0;
    EXPECT_EQ(c.length, ReadUtf8Character(c.text, code_point));
    if (c.length > 0) {
      EXPECT_EQ(c.code_point, code_point);
    }
  }
}

TEST(Utf8Text, TextSplitAnywhereDecodesAsAWhole) {
  const std::string text =
      "caf\xC3\xA9 \xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB \xE6\x96\x87 \xF0\x9F\x98\x80"
      " \xC0\xAF\xE6\x96x\xF4\x90\x80\x80\xED\xA0\x80 end\n";
  const std::u16string whole = Utf16FromUtf8(text.data(), text.size());

  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8Decoder decoder;
    std::u16string pieces;
    decoder.Decode(text.data(), cut, pieces);
    decoder.Decode(text.data() + cut, text.size() - cut, pieces);
    EXPECT_FALSE(decoder.Pending());
    decoder.Finish(pieces);
    EXPECT_EQ(Hex(whole), Hex(pieces)) << "cut at " << cut;
  }

  Utf8Decoder decoder;
  std::u16string bytewise;
  for (char byte : text) decoder.Decode(&byte, 1, bytewise);
  decoder.Finish(bytewise);
  EXPECT_EQ(Hex(whole), Hex(bytewise));
}

TEST(Utf8Text, CutSequenceWaitsForTheNextPiece) {
  Utf8Decoder decoder;
  std::u16string out;
  decoder.Decode("a\xF0\x9F", 3, out);
  EXPECT_EQ(u"a", out);
  EXPECT_TRUE(decoder.Pending());
  decoder.Decode("\x98\x80", 2, out);
  EXPECT_EQ(u"a\U0001F600", out);
  EXPECT_FALSE(decoder.Pending());

  // Never completed: one U+FFFD when the text ends, and the decoder is
  // ready for new text.
  decoder.Decode("\xE6\x96", 2, out);
  decoder.Finish(out);
  decoder.Decode("b", 1, out);
  EXPECT_EQ(u"a\U0001F600\uFFFDb", out);
}

}  // namespace
}  // namespace ferrit::platform
