#include "platform/posix/short_listing_read.h"

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <mutex>
#include <utility>
#include <vector>

#include "platform/posix/spin_mutex.h"

namespace ferrit::platform::posix {
namespace {

#if defined(__linux__)
// Local file systems whose directory reading loops until the caller's
// buffer is full or the directory has ended (ext2/3/4 share a magic).
bool FillsTheBuffer(int descriptor) {
  struct statfs about;
  if (fstatfs(descriptor, &about) != 0) return false;
  switch (static_cast<unsigned long>(about.f_type)) {
    case EXT4_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}
#else
bool FillsTheBuffer(int) { return false; }
#endif

// Devices asked about, shared by the threads; each thread also keeps the
// last answer, since a walk stays on one device for long.
SpinMutex known_mutex;
std::vector<std::pair<std::uint64_t, bool>> known;

}  // namespace

bool ShortReadEndsListing(int descriptor, std::uint64_t device) {
  thread_local std::uint64_t last_device = 0;
  thread_local bool last_answer = false;
  thread_local bool asked = false;
  if (asked && last_device == device) return last_answer;
  bool answer = false;
  bool found = false;
  {
    std::lock_guard lock(known_mutex);
    for (const auto& [known_device, known_answer] : known)
      if (known_device == device) {
        answer = known_answer;
        found = true;
        break;
      }
  }
  if (!found) {
    answer = FillsTheBuffer(descriptor);
    std::lock_guard lock(known_mutex);
    known.emplace_back(device, answer);
  }
  last_device = device;
  last_answer = answer;
  asked = true;
  return answer;
}

}  // namespace ferrit::platform::posix
