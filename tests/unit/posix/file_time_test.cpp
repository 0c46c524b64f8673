// POSIX times to file times and back, over the whole range of both.
#include "platform/posix/file_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/platform.h"

namespace ferrit::platform::posix {
namespace {

TEST(FileTime, EveryTimeAFileTimeHoldsAndNoOther) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    std::uint64_t file_time;
  } cases[] = {
      {0, 0, kUnixEpochInFileTime},
      {-1, 0, 116444735990000000ULL},  // 1969-12-31 23:59:59
      {-1, 999999999, 116444735999999999ULL},
      {-617716800, 0, 110267568000000000ULL},  // 1950-06-05 12:00:00
      {-11644473600, 0, 0},                    // 1601-01-01, the first
      {-11644473601, 999999999, kNoFileTime},
      {910692730085, 477580700, kLastFileTime},  // in 30828, the last
      {910692730085, 477580800, kNoFileTime},
      {910692730086, 0, kNoFileTime},
      {std::int64_t{1} << 55, 0, kNoFileTime},  // would overflow when scaled
      {kMin, 0, kNoFileTime},
      {kMax, 999999999, kNoFileTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(c.file_time, FileTimeFromUnix(c.seconds, c.nanoseconds));
    std::time_t back = 12345;
    if (c.file_time == kNoFileTime) {
      EXPECT_FALSE(UnixSecondsFromFileTime(c.file_time, back));
      EXPECT_EQ(12345, back);
    } else {
      ASSERT_TRUE(UnixSecondsFromFileTime(c.file_time, back));
      EXPECT_EQ(c.seconds, back);  // whole seconds, rounded down
    }
  }
}

TEST(FileTime, NoFileTimeShowsNoDate) {
  // Filled beforehand, so the empty strings below must have been written by the call.
  char date[48] = "x";
  char time[48] = "x";
  FormatLocalDateTime(kNoFileTime, date, sizeof date, time, sizeof time);
  EXPECT_STREQ("", date);
  EXPECT_STREQ("", time);
  FormatLocalDateTime(kLastFileTime + 1, date, sizeof date, time, sizeof time);
  EXPECT_STREQ("", date);
  EXPECT_STREQ("", time);
}

}  // namespace
}  // namespace ferrit::platform::posix
