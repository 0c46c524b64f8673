// Checks the date and time texts LocalTimeTexts keeps against those made
// afresh for every file time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrit::test {

// The file time of a POSIX time and the 100-nanosecond units after it.
inline std::uint64_t FileTimeOfUnix(std::int64_t seconds, std::uint32_t units = 0) {
  return static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL + units;
}

// Each time formatted by one keeper, in the order given and then backwards,
// so that texts kept for any time are offered to the others.
inline void ExpectKeptTextsAsFresh(const std::vector<std::uint64_t>& times) {
  platform::LocalTimeTexts kept;
  std::vector<std::uint64_t> order(times);
  order.insert(order.end(), times.rbegin(), times.rend());
  for (std::uint64_t time : order) {
    SCOPED_TRACE("file time " + std::to_string(time));
    char date[platform::kLocalTimeTextCapacity];
    char clock[platform::kLocalTimeTextCapacity];
    platform::FormatLocalDateTime(time, date, sizeof date, clock, sizeof clock);
    const platform::LocalTimeText text = kept.Format(time);
    EXPECT_EQ(date, text.date);
    EXPECT_EQ(clock, text.time);
  }
}

}  // namespace ferrit::test
