// The date and time texts kept for the seconds and days met lately are the
// bytes a fresh call gives, in the tests' own zone and locale.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/kept_time_check.h"

namespace ferrit::test {
namespace {

TEST(LocalTimeTexts, SecondsDaysAndSharedSlots) {
  constexpr std::int64_t kDay = 86400;
  // 2024-02-28 23:59:59 UTC: the last second of a day, before a leap day.
  constexpr std::int64_t kLast = 1709164799;
  std::vector<std::uint64_t> times = {
      // Two times in one second, the instant after it (the next day), and a
      // second whose first instant comes after its last.
      FileTimeOfUnix(kLast),
      FileTimeOfUnix(kLast, 9999999),
      FileTimeOfUnix(kLast + 1),
      FileTimeOfUnix(kLast + 1, 5000000),
      FileTimeOfUnix(kLast - 1, 9999999),
      // Before 1970: -0.5 s is in the last second of 1969.
      FileTimeOfUnix(-1, 5000000),
      FileTimeOfUnix(0),
      // Times that fall on the slot of an earlier one, and the earlier again.
      FileTimeOfUnix(kLast + 64),
      FileTimeOfUnix(kLast),
      FileTimeOfUnix(kLast + 64 * 1000),
      FileTimeOfUnix(kLast + 32 * kDay),
      FileTimeOfUnix(kLast - 32 * kDay),
      FileTimeOfUnix(kLast + 1 + 32 * kDay),
      FileTimeOfUnix(kLast + 1),
      // The same time of day on other days, and the first file time.
      FileTimeOfUnix(kLast - kDay),
      FileTimeOfUnix(kLast + 365 * kDay),
      0,
      1,
      // The last times with a date, and times with none.
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - 10000000,
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - 1,
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1,
      std::numeric_limits<std::uint64_t>::max(),
  };
  ExpectKeptTextsAsFresh(times);
}

}  // namespace
}  // namespace ferrit::test
