// The verbose line layouts and their parts, with records made by hand.
#include "report/line_format.h"
#include "version/version_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace ferrit {
namespace {

// Bits 0 to 7 each own one fixed column, lettered R, H, S, V, D, A, X, X from the left, and a
// clear bit leaves a dash. 0x27 sets bits 0, 1, 2 and 5 and so reads RHS--A--. Bits 6 and 7 share
// a letter, so only the column tells them apart.
TEST(AttributeText, LettersByBit) {
  struct Case {
    std::uint32_t attributes;
    const char* text;
  } cases[] = {
      {0x01 | 0x02 | 0x04 | 0x20, "RHS--A--"},
      {0x80, "-------X"},
      {0x40, "------X-"},
      {0x10, "----D---"},
      {0x10 | 0x02 | 0x400 | 0x2000, "-H--D---"},  // high bits never shown
      {0x08, "---V----"},
      {0, "--------"},
      {0xFF, "RHSVDAXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    EXPECT_STREQ(c.text, FormatAttributes(c.attributes).text);
  }
}

// Formats one line and checks on each call that the returned length leaves out the terminator. A
// null version omits that column, whereas an empty one keeps it blank.
std::string Line(const char* date_time, const char* version,
                 const char* attributes, std::uint64_t size, const char* path,
                 const char* mark = "") {
  char line[LineCapacity(300)];
  std::size_t length = FormatVerboseLine(line, sizeof line, date_time, version,
                                         attributes, size, path, mark);
  EXPECT_EQ(std::strlen(line), length);
  return line;
}

TEST(VerboseLine, ColumnsWithoutVersion) {
  const char* date_time = "12/31/2005  11:59:59 PM";
  // The layout is the date-time in 23 columns, two spaces, eight attribute letters, two spaces,
  // the size right-aligned in nine columns, a tab, then path and mark. 48640 has five digits, so
  // four blanks pad it.
  EXPECT_EQ("12/31/2005  11:59:59 PM  -----A--      48640\tC:\\x\\a b\t.txt\n",
            Line(date_time, nullptr, "-----A--", 48640, "C:\\x\\a b\t.txt"));
  // 2^32 and more than nine digits widen the size column.
  EXPECT_EQ("12/31/2005  11:59:59 PM  -----A--  4294967296\tp\n",
            Line(date_time, nullptr, "-----A--", 1ULL << 32, "p"));
  EXPECT_EQ("12/31/2005  11:59:59 PM  -----A--  12345678901234\tp\n",
            Line(date_time, nullptr, "-----A--", 12345678901234ULL, "p"));
  // A short date-time text is padded to 23, a long one pushes the line.
  EXPECT_EQ("12/31/05    23:59:59     ----D---          0\td/\n",
            Line("12/31/05    23:59:59", nullptr, "----D---", 0, "d", "/"));
  EXPECT_EQ("Saturday, 31 December 2005  23:59:59  -----A--          1\tp\n",
            Line("Saturday, 31 December 2005  23:59:59", nullptr, "-----A--", 1, "p"));
}

// The line is written by hand: the bytes printf makes of the layout, cut
// as snprintf cuts them, for sizes the signed conversion shows as negative.
TEST(VerboseLine, TheBytesPrintfWrites) {
  const std::uint64_t sizes[] = {0, 48640, 1ULL << 63, ~0ULL};
  const std::size_t capacities[] = {1, 2, 24, 40, 60, LineCapacity(300)};
  for (const char* version : {static_cast<const char*>(nullptr), "", "2.5.01.0300"}) {
    for (std::uint64_t size : sizes) {
      for (std::size_t capacity : capacities) {
        SCOPED_TRACE(std::to_string(size) + " in " + std::to_string(capacity));
        char expected[LineCapacity(300)];
        if (version == nullptr)
          std::snprintf(expected, capacity, "%-23s  %s  %9lld\t%s%s\n", "1/2/05  3:04",
                        "-----A--", static_cast<long long>(size), "dir/p", "/");
        else
          std::snprintf(expected, capacity, "%-23s  %16s %s  %9lld\t%s%s\n", "1/2/05  3:04",
                        version, "-----A--", static_cast<long long>(size), "dir/p", "/");
        char line[LineCapacity(300)];
        std::size_t length = FormatVerboseLine(line, capacity, "1/2/05  3:04", version,
                                               "-----A--", size, "dir/p", "/");
        EXPECT_STREQ(expected, line);
        EXPECT_EQ(std::strlen(expected), length);
      }
    }
  }
}

TEST(VerboseLine, EntryThatCouldNotBeExamined) {
  // No time and no size: both columns blank, the others where they belong.
  char line[LineCapacity(300)];
  // The final false is what blanks the size; a size of 0 alone would still print as 0.
  FormatVerboseLine(line, sizeof line, "", nullptr, "-----A--", 0, "p", "", false);
  EXPECT_STREQ("                         -----A--           \tp\n", line);
  FormatVerboseLine(line, sizeof line, "", "", "----D---", 0, "d", "/", false);
  EXPECT_STREQ("                                          ----D---           \td/\n",
               line);
}

TEST(VerboseLine, VersionColumn) {
  const char* date_time = "12/31/2005  11:59:59 PM";
  // The version is right-aligned in 16 columns, with two spaces before and one after: 2.5.01.0300
  // has 11 characters and gets five blanks of padding.
  EXPECT_EQ("12/31/2005  11:59:59 PM       2.5.01.0300 -----A--      48640\tp\n",
            Line(date_time, "2.5.01.0300", "-----A--", 48640, "p"));
  EXPECT_EQ("12/31/2005  11:59:59 PM                   ----D---          0\tp\n",
            Line(date_time, "", "----D---", 0, "p"));
  // At 23 characters this version overruns its 16 columns and shifts the rest by seven instead of
  // being cut.
  EXPECT_EQ("12/31/2005  11:59:59 PM  65535.65535.65535.65535 -----A--          0\tp\n",
            Line(date_time, "65535.65535.65535.65535", "-----A--", 0, "p"));
}

TEST(VersionText, DigitsOfEachPart) {
  // The third part is zero-padded to two digits and the fourth to four, so 4 becomes 04 and 58
  // becomes 0058; longer numbers keep all their digits.
  EXPECT_STREQ("1.14.04.0058", FormatVersionText(1, 14, 4, 58).text);
  EXPECT_STREQ("5.1.2600.2180", FormatVersionText(5, 1, 2600, 2180).text);
  EXPECT_STREQ("0.0.00.0000", FormatVersionText(0, 0, 0, 0).text);
  EXPECT_STREQ("1.2.345.12345", FormatVersionText(1, 2, 345, 12345).text);
  EXPECT_STREQ("65535.65535.65535.65535",
               FormatVersionText(65535, 65535, 65535, 65535).text);
}

TEST(EntryTime, DatePaddedToTenThenTheTime) {
  EXPECT_STREQ("1/2/05      3:04:05", FormatEntryTime({"1/2/05", "3:04:05"}).text);
  EXPECT_STREQ("Saturday, 31 December 2005  23:59:59",
               FormatEntryTime({"Saturday, 31 December 2005", "23:59:59"}).text);
  EXPECT_STREQ("            ", FormatEntryTime(platform::LocalTimeText{}).text);
}

TEST(EntryTime, LocalDateAndTimeOfTheFileTime) {
  // The test runs with TZ=UTC; 2005-12-31 23:59:59 UTC.
  constexpr std::uint64_t kTime = 127805471990000000ULL;
  if (platform::kNativeStyle == platform::PathStyle::Windows)
    EXPECT_STREQ("12/31/2005  11:59:59 PM", FormatEntryTime(kTime).text);
  else
    EXPECT_STREQ("12/31/05    23:59:59", FormatEntryTime(kTime).text);
}

}  // namespace
}  // namespace ferrit
