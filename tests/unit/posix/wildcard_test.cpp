// The POSIX layer's own Win32-style wildcard matching.
#include "platform/posix/wildcard.h"

#include <gtest/gtest.h>

namespace ferrit::platform::posix {
namespace {

TEST(Wildcard, Win32RulesForLongNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "readme", true},
      {"*.*", "a.b.c", true},
      {"*.*", ".profile", true},
      {"*", "anything", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "a.TXT", false},
      {"*.txt", ".txt", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"*.xl?", "book.xls", true},
      {"*.xl?", "book.xl", false},
      {"report.*", "report", true},
      {"report.*", "report.doc", true},
      {"report.*", "reports.doc", false},
      {"*.", "Makefile", true},
      {"*.", "main.c", false},
      {"abc.", "abc", true},
      {"abc.", "abcd", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"**x", "x", true},
      {"", "", false},
      {"", "a", false},
      {"name", "name", true},
      {"name", "Name", false},
      {"*needle*", "haystack-needle-x", true},
      {"[a]", "[a]", true},
      {"[a]", "a", false},
      // A '*' or '?' in the name is an ordinary character there.
      {"*.txt", "*a.txt", true},
      {"a*b*c", "a*.*bZc", true},
      {"*x", "**x", true},
      {"?*", "*", true},
      {"a?", "a?", true},
      {"a*", "b*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(c.matches, MatchesWildcard(c.pattern, c.name));
  }
}

TEST(Wildcard, SuffixAndPlainNameForms) {
  // "*.ext" and plain names skip the general matching; they must agree
  // with it at the edges.
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.tar.gz", "a.tar.gz", true},
      {"*.tar.gz", "tar.gz", false},
      {"*.h", "h", false},
      {"*.h", "a.hh", false},
      {"*txt", "txt", true},
      {"*.c", "a.h.c", true},
      {"a.b", "a.b", true},
      {"a.b", "a.bc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(c.matches, MatchesWildcard(c.pattern, c.name));
  }
}

TEST(Wildcard, QuestionMarkIsOneCharacterOfAUtf8Name) {
  // "ä" is two bytes, "文" three, "😀" four.
  struct Case {
    const char* pattern;
    const char* name;
    bool in_utf8;
    bool in_bytes;
  } cases[] = {
      {"?.txt", "\xc3\xa4.txt", true, false},
      {"?.txt", "\xe6\x96\x87.txt", true, false},
      {"?.txt", "\xf0\x9f\x98\x80.txt", true, false},
      {"?.txt", "z.txt", true, true},
      {"?.txt", "ab.txt", false, false},
      {"??.txt", "\xc3\xa4.txt", false, true},
      {"??.txt", "ab.txt", true, true},
      {"???", "\xe6\x96\x87", false, true},
      {"a?c",
       "a\xc3\xa4"
       "c",
       true, false},
      // '*' takes whole characters, so that '?' never starts inside one.
      {"*??", "\xe6\x96\x87", false, true},
      {"*?", "\xe6\x96\x87", true, true},
      {"*?.txt", "x\xe6\x96\x87.txt", true, true},
      {"*?\x87.txt", "\xe6\x96\x87.txt", false, true},
      // Bytes that make no character are one each: invalid sequences, a
      // lone continuation byte, a sequence cut short.
      {"?.txt", "\xff.txt", true, true},
      {"??.txt", "\xc3(.txt", true, true},
      {"?.txt", "\xc3(.txt", false, false},
      {"?", "\x9b", true, true},
      {"??", "\xed\xa0", true, true},  // a surrogate's start
      {"?", "\xe6\x96", false, false},
      // A character of the pattern matches the same whole character, never
      // the start of a longer one.
      {"\xc3?", "\xc3\xa4", false, true},
      {"\xc3\xa4?",
       "\xc3\xa4"
       "b",
       true, true},
      {"*\xa4", "\xc3\xa4", false, true},
      {"*\xa4", "\xa4", true, true},
      {"*\xc3\xa4", "x\xc3\xa4", true, true},
      // The other rules hold as with bytes.
      {"?.*", "\xc3\xa4", true, false},
      {"?.", "\xc3\xa4", true, false},
      {"?.", "\xc3\xa4.c", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.pattern) + " ~ " + c.name));
    EXPECT_EQ(c.in_utf8, MatchesWildcard(c.pattern, c.name, NameEncoding::Utf8));
    EXPECT_EQ(c.in_bytes, MatchesWildcard(c.pattern, c.name, NameEncoding::Bytes));
  }
}

TEST(Wildcard, ManyStarsStayFast) {
  std::string pattern(200, '*');
  pattern += "z";
  std::string name(5000, 'a');
  EXPECT_FALSE(MatchesWildcard(pattern.c_str(), name.c_str()));
  std::string wide_name;
  for (int i = 0; i < 1000; ++i) wide_name += "\xe6\x96\x87";
  EXPECT_FALSE(MatchesWildcard(pattern.c_str(), wide_name.c_str(), NameEncoding::Utf8));
}

}  // namespace
}  // namespace ferrit::platform::posix
