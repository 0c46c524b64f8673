// Windows file times (UTC, 100-nanosecond units since 1601-01-01) from and
// to POSIX times, for every part of the POSIX layer that hands out or reads
// a file time.
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>

namespace ferrit::platform::posix {

// 1970-01-01 as a file time.
inline constexpr std::uint64_t kUnixEpochInFileTime = 116444736000000000ULL;

inline constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;

// The last file time that Windows turns into a calendar date (in 30828);
// later ones show no date there, and so none here.
inline constexpr std::uint64_t kLastFileTime =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// What a time that no file time can hold becomes (before 1601, after
// kLastFileTime): a value past the last, which shows no date.
inline constexpr std::uint64_t kNoFileTime = std::numeric_limits<std::uint64_t>::max();

// The file time of a POSIX time (`nanoseconds` below 10^9); kNoFileTime
// for one outside the range of file times.
inline std::uint64_t FileTimeFromUnix(std::int64_t seconds,
                                      std::uint32_t nanoseconds) {
  constexpr std::int64_t kEpochSeconds =
      static_cast<std::int64_t>(kUnixEpochInFileTime) / kFileTimeUnitsPerSecond;
  constexpr std::int64_t kLastSeconds =
      static_cast<std::int64_t>(kLastFileTime) / kFileTimeUnitsPerSecond;
  const std::int64_t units = nanoseconds / 100;
  // Seconds since 1601, checked before they are scaled, which could
  // otherwise overflow.
  if (seconds < -kEpochSeconds || seconds > kLastSeconds - kEpochSeconds)
    return kNoFileTime;
  const std::int64_t since_1601 = seconds + kEpochSeconds;
  if (since_1601 == kLastSeconds &&
      units > static_cast<std::int64_t>(kLastFileTime) % kFileTimeUnitsPerSecond)
    return kNoFileTime;
  return static_cast<std::uint64_t>(since_1601 * kFileTimeUnitsPerSecond + units);
}

// The POSIX time (whole seconds, rounded down) of a file time; false for
// one past kLastFileTime or beyond what time_t holds.
inline bool UnixSecondsFromFileTime(std::uint64_t file_time, std::time_t& seconds) {
  if (file_time > kLastFileTime) return false;
  const std::int64_t since_epoch = static_cast<std::int64_t>(file_time) -
                                   static_cast<std::int64_t>(kUnixEpochInFileTime);
  std::int64_t whole = since_epoch / kFileTimeUnitsPerSecond;
  if (since_epoch % kFileTimeUnitsPerSecond < 0) --whole;
  if (whole < std::numeric_limits<std::time_t>::min() ||
      whole > std::numeric_limits<std::time_t>::max())
    return false;
  seconds = static_cast<std::time_t>(whole);
  return true;
}

}  // namespace ferrit::platform::posix
