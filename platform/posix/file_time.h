// Windows file times (UTC, 100-nanosecond units since 1601-01-01) from and
// to POSIX times, for every part of the POSIX layer that hands out or reads
// a file time.
#pragma once

#include <cstdint>
#include <ctime>

namespace ferrit::platform::posix {

// 1970-01-01 as a file time.
inline constexpr std::uint64_t kUnixEpochInFileTime = 116444736000000000ULL;

// 0 for times before 1970, which a file time of this layer never holds.
inline std::uint64_t FileTimeFromUnix(std::int64_t seconds,
                                      std::uint32_t nanoseconds) {
  if (seconds < 0) return 0;
  return kUnixEpochInFileTime + static_cast<std::uint64_t>(seconds) * 10000000ULL +
         nanoseconds / 100;
}

// False for file times before 1970.
inline bool UnixSecondsFromFileTime(std::uint64_t file_time, std::time_t& seconds) {
  if (file_time < kUnixEpochInFileTime) return false;
  seconds = static_cast<std::time_t>((file_time - kUnixEpochInFileTime) / 10000000ULL);
  return true;
}

}  // namespace ferrit::platform::posix
