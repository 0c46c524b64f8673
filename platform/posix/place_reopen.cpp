#include "platform/posix/place_reopen.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>

namespace ferrit::platform::posix {

bool IsFileOfPlace(const struct stat& place, const struct stat& opened) {
  return S_ISREG(opened.st_mode) && opened.st_dev == place.st_dev &&
         opened.st_ino == place.st_ino;
}

int ReopenPlace(int table, int place, const struct stat& place_info, struct stat& info) {
  struct statfs about;
  if (fstatfs(table, &about) != 0 ||
      static_cast<unsigned long>(about.f_type) != PROC_SUPER_MAGIC)
    return -1;
  char number[16];
  std::snprintf(number, sizeof number, "%d", place);
  // Without waiting for a writer and without becoming a terminal's: neither
  // can happen to a regular file, and nothing else is let through.
  int file = openat(table, number, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return -1;
  if (fstat(file, &info) != 0 || !IsFileOfPlace(place_info, info)) {
    close(file);
    return -1;
  }
  return file;
}

}  // namespace ferrit::platform::posix

#endif
