// File services used by the version column on POSIX.
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/file_time.h"

namespace ferrit::platform {

bool GetFileCreationTime(const char* path, std::uint64_t& creation_time) {
  struct statx info;
  if (statx(AT_FDCWD, path, 0, STATX_BTIME, &info) != 0) return false;
  // statx can succeed without a birth time, where the file system records none; only the returned
  // mask tells whether stx_btime was filled.
  if ((info.stx_mask & STATX_BTIME) == 0) return false;
  creation_time =
      posix::FileTimeFromUnix(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
  return creation_time != posix::kNoFileTime;
}

// Only a name that starts with '/' is resolved; a null, empty or relative one gives false and
// leaves `path` empty.
bool FindModuleFile(const char* name, std::string& path) {
  path.clear();
  return name != nullptr && name[0] == '/' && GetFullPath(name, path);
}

}  // namespace ferrit::platform
