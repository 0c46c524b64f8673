#include "platform/posix/place_reopen.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>

namespace ferrit::platform::posix {
namespace {

void NumberText(int number, char (&text)[16]) {
  std::snprintf(text, sizeof text, "%d", number);
}

}  // namespace

int OpenDescriptorTable(const char* path) {
  int table = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (table < 0) return -1;
  struct statfs about;
  struct stat itself;
  struct stat led_to;
  char number[16];
  NumberText(table, number);
  if (fstatfs(table, &about) == 0 &&
      static_cast<unsigned long>(about.f_type) == PROC_SUPER_MAGIC &&
      fstat(table, &itself) == 0 && fstatat(table, number, &led_to, 0) == 0 &&
      led_to.st_dev == itself.st_dev && led_to.st_ino == itself.st_ino)
    return table;
  close(table);
  return -1;
}

int ReopenPlace(int table, int place) {
  char number[16];
  NumberText(place, number);
  return openat(table, number, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace ferrit::platform::posix

#endif
