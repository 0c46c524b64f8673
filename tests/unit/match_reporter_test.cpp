// The reporter with find records made by hand: one claim, one line.
#include "report/match_reporter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ferrit {
namespace {

constexpr std::uint64_t kTime = 127805471990000000ULL;  // 2005-12-31 23:59:59 UTC

// The shorter POSIX text carries three trailing blanks to fill the 23-column date-time field, so
// expected lines can be built by plain concatenation on either platform.
std::string DateTime() {
  return platform::kNativeStyle == platform::PathStyle::Windows
             ? "12/31/2005  11:59:59 PM"
             : "12/31/05    23:59:59   ";
}

// Builds a record whose path is always the separator, "top", the separator and the name. The name
// is copied without a length check, so it must fit the record's name field.
FindEntry Entry(const char* name, std::uint32_t attributes, std::uint64_t size) {
  FindEntry entry;
  entry.find_data.attributes = attributes;
  entry.find_data.last_write_time = kTime;
  entry.find_data.size = size;
  std::strcpy(entry.find_data.name, name);
  std::string path = std::string(1, kPathSeparator) + "top" + kPathSeparator + name;
  entry.path.Assign(path);
  return entry;
}

// The line one report writes.
std::string Report(const FindEntry& entry, SearchFlags flags,
                   MatchCounter limit = kNoMatchLimit) {
  StringOutput output;
  MatchReporter reporter(FullPath, flags, limit, PathBuffer(), output);
  reporter.Report(entry, "");
  return output.text();
}

TEST(MatchReporter, VerboseLinesOfConstructedRecords) {
  const std::string s(1, kPathSeparator);
  // 0x27 is 0x01, 0x02, 0x04 and 0x20 together, hence RHS--A--; the ten-digit size also shows that
  // 64-bit sizes reach the line whole.
  EXPECT_EQ(DateTime() + "  RHS--A--  4294967296\t" + s + "top" + s + "a b.txt\n",
            Report(Entry("a b.txt", 0x27, 1ULL << 32), Verbose | Files));
  EXPECT_EQ(DateTime() + "  -------X          7\t" + s + "top" + s + "n\n",
            Report(Entry("n", 0x80, 7), Verbose | Files));
  // Directories are marked only with -m; the version column is blank for
  // them.
  EXPECT_EQ(DateTime() + "                   ----D---          0\t" + s + "top" + s +
                "d" + s + "\n",
            Report(Entry("d", 0x10, 0), Verbose | ShowVersion | Directories |
                                            MarkDirectories));
  // Succinct: the path alone, whatever -V says.
  EXPECT_EQ(s + "top" + s + "a b.txt\n",
            Report(Entry("a b.txt", 0x20, 1), ShowVersion | Files));
}

// The last line the limit allows is written, and then the search ends;
// a match past the limit writes nothing.
TEST(MatchReporter, ClaimsBeforeWritingAndEndsAfterTheLastLine) {
  StringOutput output;
  MatchReporter reporter(FullPath, Files, 2, PathBuffer(), output);
  FindEntry entry = Entry("x", 0x20, 1);
  const std::string line =
      std::string(1, kPathSeparator) + "top" + kPathSeparator + "x\n";
  reporter.Report(entry, "");
  EXPECT_EQ(1u, reporter.remaining());
  EXPECT_THROW(reporter.Report(entry, ""), MatchLimitExhausted);
  EXPECT_EQ(line + line, output.text());
  EXPECT_EQ(0u, reporter.remaining());
  EXPECT_THROW(reporter.Report(entry, ""), MatchLimitExhausted);
  EXPECT_EQ(0u, reporter.remaining());
  EXPECT_EQ(line + line, output.text());
}

}  // namespace
}  // namespace ferrit
