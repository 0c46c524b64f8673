// File services used by the version column on POSIX.
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/file_time.h"

namespace ferrit::platform {

bool GetFileCreationTime(const char* name, std::uint64_t& creation_time) {
  struct statx info;
  if (statx(AT_FDCWD, name, 0, STATX_BTIME, &info) != 0) return false;
  if ((info.stx_mask & STATX_BTIME) == 0) return false;
  creation_time =
      posix::FileTimeFromUnix(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
  return creation_time != posix::kNoFileTime;
}

std::size_t FindModuleFile(const char* name, char* buffer,
                           std::size_t capacity) {
  if (name == nullptr || name[0] != '/') return 0;
  return GetFullPath(name, capacity, buffer, nullptr);
}

}  // namespace ferrit::platform
