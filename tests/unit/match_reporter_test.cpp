// The reporter with find records made by hand: one claim, one line.
#include "report/match_reporter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ferrit {
namespace {

constexpr std::uint64_t kTime = 127805471990000000ULL;  // 2005-12-31 23:59:59 UTC

std::string DateTime() {
  return platform::kNativeStyle == platform::PathStyle::Windows
             ? "12/31/2005  11:59:59 PM"
             : "12/31/05    23:59:59   ";
}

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

std::string Report(const FindEntry& entry, SearchFlags flags, MatchCounter& counter) {
  MatchReporter reporter{"", FullPath, flags, counter};
  testing::internal::CaptureStdout();
  try {
    reporter.report(entry);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

TEST(MatchReporter, VerboseLinesOfConstructedRecords) {
  const std::string s(1, kPathSeparator);
  MatchCounter counter = kNoMatchLimit;
  EXPECT_EQ(DateTime() + "  RHS--A--  4294967296\t" + s + "top" + s + "a b.txt\n",
            Report(Entry("a b.txt", 0x27, 1ULL << 32), Verbose | Files, counter));
  EXPECT_EQ(DateTime() + "  -------X          7\t" + s + "top" + s + "n\n",
            Report(Entry("n", 0x80, 7), Verbose | Files, counter));
  // Directories are marked only with -m; the version column is blank for
  // them.
  EXPECT_EQ(DateTime() + "                   ----D---          0\t" + s + "top" + s +
                "d" + s + "\n",
            Report(Entry("d", 0x10, 0), Verbose | ShowVersion | Directories |
                                            MarkDirectories, counter));
  // Succinct: the path alone, whatever -V says.
  EXPECT_EQ(s + "top" + s + "a b.txt\n",
            Report(Entry("a b.txt", 0x20, 1), ShowVersion | Files, counter));
}

TEST(MatchReporter, ClaimsBeforeWriting) {
  MatchCounter counter = 1;
  FindEntry entry = Entry("x", 0x20, 1);
  EXPECT_EQ(std::string(1, kPathSeparator) + "top" + kPathSeparator + "x\n",
            Report(entry, Files, counter));
  EXPECT_EQ(0u, counter);
  EXPECT_THROW(Report(entry, Files, counter), MatchLimitExhausted);
  EXPECT_EQ(0u, counter);
}

}  // namespace
}  // namespace ferrit
