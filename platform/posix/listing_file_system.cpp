#include "platform/posix/listing_file_system.h"

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/posix/spin_mutex.h"

namespace ferrit::platform::posix {
namespace {

#if defined(__linux__)
// Local file systems whose directory reading loops until the caller's
// buffer is full or the directory has ended (ext2/3/4 share a magic), and
// of those the ones whose "." and ".." are the inodes that stat reports on
// one device (btrfs gives each subvolume a device of its own, and every
// subvolume's top the same inode).
ListingFileSystem Ask(int descriptor) {
  struct statfs about;
  if (fstatfs(descriptor, &about) != 0) return {};
  switch (static_cast<unsigned long>(about.f_type)) {
    case EXT4_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
      return {true, true};
    case BTRFS_SUPER_MAGIC:
      return {true, false};
    default:
      return {};
  }
}
#else
ListingFileSystem Ask(int) { return {}; }
#endif

// Devices asked about, shared by the threads; each thread also keeps the
// last answer, since a walk stays on one device for long.
SpinMutex known_mutex;
std::vector<std::pair<std::uint64_t, ListingFileSystem>> known;

struct LastAnswer {
  std::uint64_t device = 0;
  ListingFileSystem answer;
  bool asked = false;
};
thread_local LastAnswer last;

std::optional<ListingFileSystem> Known(std::uint64_t device) {
  if (last.asked && last.device == device) return last.answer;
  std::lock_guard lock(known_mutex);
  for (const auto& [known_device, answer] : known)
    if (known_device == device) {
      last = {device, answer, true};
      return answer;
    }
  return std::nullopt;
}

}  // namespace

ListingFileSystem ListingFileSystemOf(int descriptor, std::uint64_t device) {
  if (std::optional<ListingFileSystem> answer = Known(device)) return *answer;
  ListingFileSystem answer = Ask(descriptor);
  {
    std::lock_guard lock(known_mutex);
    known.emplace_back(device, answer);
  }
  last = {device, answer, true};
  return answer;
}

ListingFileSystem KnownListingFileSystem(std::uint64_t device) {
  return Known(device).value_or(ListingFileSystem{});
}

}  // namespace ferrit::platform::posix
