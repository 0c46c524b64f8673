#include "platform/posix/regular_open.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace ferrit::platform::posix {
namespace {

// The flag's bit lies above those open(2) can express; older headers lack it.
constexpr std::uint64_t kRegularOnly = std::uint64_t{1} << 32;

int OpenWith(int base, const char* name, std::uint64_t flags) {
  struct open_how how = {};
  how.flags = flags;
  return static_cast<int>(syscall(SYS_openat2, base, name, &how, sizeof how));
}

constexpr std::uint64_t kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

bool RegularOpenWorks() {
  int opened = OpenWith(AT_FDCWD, "/", kReadFlags | kRegularOnly);
  if (opened >= 0) {
    close(opened);  // the flag was not understood, yet not refused
    return false;
  }
  // A system without the flag refuses it as unknown (EINVAL), one without
  // openat2 or with a filter that forbids it says so; the flag's own refusal
  // of a directory is another error.
  return errno != EINVAL && errno != ENOSYS && errno != EPERM && errno != E2BIG &&
         errno != EACCES;
}

int OpenRegular(int base, const char* name) {
  return OpenWith(base, name, kReadFlags | kRegularOnly);
}

}  // namespace ferrit::platform::posix

#endif
