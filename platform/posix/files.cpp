// File services used by the version column on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

namespace ferrit::platform {

std::uint32_t GetVersionBlockSize(const char*) { return 0; }

bool GetVersionBlock(const char*, std::uint32_t, void*) { return false; }

bool GetFileCreationTime(const char* name, std::uint64_t& creation_time) {
  constexpr std::uint64_t kUnixEpochInFileTime = 116444736000000000ULL;
  struct statx info;
  if (statx(AT_FDCWD, name, 0, STATX_BTIME, &info) != 0) return false;
  if ((info.stx_mask & STATX_BTIME) == 0 || info.stx_btime.tv_sec < 0)
    return false;
  creation_time = kUnixEpochInFileTime +
                  static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 10000000ULL +
                  info.stx_btime.tv_nsec / 100;
  return true;
}

std::size_t FindModuleFile(const char* name, char* buffer,
                           std::size_t capacity) {
  if (name == nullptr || name[0] != '/') return 0;
  return GetFullPath(name, capacity, buffer, nullptr);
}

}  // namespace ferrit::platform
