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
      {"*.*", "readme", true},     {"*.*", "a.b.c", true},
      {"*.*", ".profile", true},   {"*", "anything", true},
      {"*.txt", "a.txt", true},    {"*.txt", "a.txt.bak", false},
      {"*.txt", "a.TXT", false},   {"*.txt", ".txt", true},
      {"a?c", "abc", true},        {"a?c", "ac", false},
      {"a?c", "abbc", false},      {"*.xl?", "book.xls", true},
      {"*.xl?", "book.xl", false}, {"report.*", "report", true},
      {"report.*", "report.doc", true}, {"report.*", "reports.doc", false},
      {"*.", "Makefile", true},    {"*.", "main.c", false},
      {"abc.", "abc", true},       {"abc.", "abcd", false},
      {"a*b*c", "aXbYbZc", true},  {"a*b*c", "aXbYbZ", false},
      {"**x", "x", true},          {"", "", false},
      {"", "a", false},            {"name", "name", true},
      {"name", "Name", false},     {"*needle*", "haystack-needle-x", true},
      {"[a]", "[a]", true},        {"[a]", "a", false},
      // A '*' or '?' in the name is an ordinary character there.
      {"*.txt", "*a.txt", true},   {"a*b*c", "a*.*bZc", true},
      {"*x", "**x", true},         {"?*", "*", true},
      {"a?", "a?", true},          {"a*", "b*", false},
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
      {"*.tar.gz", "a.tar.gz", true}, {"*.tar.gz", "tar.gz", false},
      {"*.h", "h", false},            {"*.h", "a.hh", false},
      {"*txt", "txt", true},          {"*.c", "a.h.c", true},
      {"a.b", "a.b", true},           {"a.b", "a.bc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(c.matches, MatchesWildcard(c.pattern, c.name));
  }
}

TEST(Wildcard, ManyStarsStayFast) {
  std::string pattern(200, '*');
  pattern += "z";
  std::string name(5000, 'a');
  EXPECT_FALSE(MatchesWildcard(pattern.c_str(), name.c_str()));
}

}  // namespace
}  // namespace ferrit::platform::posix
