// Opening directories on POSIX: a root through its text, every directory
// below it from its parent's descriptor by name, never through a link, and
// only when it is the directory the parent's listing named.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/directory_access.h"

namespace ferrit::platform {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

DirectoryIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino)};
}

// What the directory's file system lets a read trust. Local file systems
// whose directory reading fills the caller's buffer until the next record
// does not fit or the directory has ended (ext2/3/4 share a magic): a read
// that leaves room for the longest record was the last. Of those, the ones
// whose "." record is the inode that stat reports, on the mount's one
// device (btrfs gives each subvolume a device of its own, and every
// subvolume's top the same inode).
std::uint32_t TraitsOf(int descriptor) {
  std::uint32_t traits = kTraitsKnown;
#if defined(__linux__)
  struct statfs about;
  if (fstatfs(descriptor, &about) == 0) {
    switch (static_cast<unsigned long>(about.f_type)) {
      case EXT4_SUPER_MAGIC:
        traits |= kTraitShortReadEnds | kTraitDotIsInode | kTraitHashPositions;
        break;
      case TMPFS_MAGIC:
      case XFS_SUPER_MAGIC:
        traits |= kTraitShortReadEnds | kTraitDotIsInode;
        break;
      case BTRFS_SUPER_MAGIC:
        traits |= kTraitShortReadEnds;
        break;
      default:
        break;
    }
  }
#else
  (void)descriptor;
#endif
  return traits;
}

// Whether an open directory is the top of a mount of a directory of the
// same device (a bind mount), which keeps the device of what it covers.
// Kernels before 5.8 cannot tell.
enum class MountTop {
  No,
  Yes,
  Unknown
};
MountTop MountTopOf(int descriptor) {
#if defined(STATX_ATTR_MOUNT_ROOT)
  struct statx extended;
  if (statx(descriptor, "", AT_EMPTY_PATH, STATX_INO, &extended) != 0 ||
      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0)
    return MountTop::Unknown;
  return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0 ? MountTop::Yes
                                                                : MountTop::No;
#else
  (void)descriptor;
  return MountTop::Unknown;
#endif
}

// Opens the directory `text` names, links followed. A text longer than the
// system takes in one call (PATH_MAX) is opened a run of whole components
// at a time, each from the directory the run before it reached: the same
// components, resolved the same way.
int OpenByPath(const char* text) {
  int descriptor = open(text, kOpenFlags);
  if (descriptor >= 0 || errno != ENAMETOOLONG) return descriptor;
  std::string_view rest(text);
  int base = AT_FDCWD;
  if (rest.front() == '/') {
    base = open("/", kOpenFlags);
    if (base < 0) return -1;
  }
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty()) {
    std::size_t cut = rest.size();
    if (cut >= PATH_MAX) {
      cut = rest.rfind('/', PATH_MAX - 1);
      if (cut == std::string_view::npos || cut == 0) {
        // One component longer than any path.
        if (base != AT_FDCWD) close(base);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    std::string piece(rest.substr(0, cut));
    int next = openat(base, piece.c_str(), kOpenFlags);
    int error = errno;
    if (base != AT_FDCWD) close(base);
    if (next < 0) {
      errno = error;
      return -1;
    }
    base = next;
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  }
  return base == AT_FDCWD ? open(".", kOpenFlags) : base;
}

// A process may work below a directory that it cannot enter: the current
// directory, or a directory below it, named by a path that is shut, is
// opened from the current directory instead.
int OpenShutRoot(const char* text) {
  std::string here;
  std::string full;
  if (!ReadCurrentDirectory(here) || !GetFullPath(text, full)) return -1;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  if (full == here) return open(".", kOpenFlags);
  bool below = full.size() > here.size() && full.compare(0, here.size(), here) == 0 &&
               (here == "/" || full[here.size()] == '/');
  if (!below) return -1;
  return OpenByPath(full.c_str() + (here == "/" ? 1 : here.size() + 1));
}

}  // namespace

void Directory::Close() {
  if (open_ && descriptor_ >= 0) close(static_cast<int>(descriptor_));
  descriptor_ = -1;
  open_ = false;
  mount_root_ = false;
  identity_ = {};
  traits_ = 0;
  text_.clear();
}

OpenResult OpenRootDirectory(std::string_view text, Directory& directory,
                             RootProblem* problem) {
  directory.Close();
  if (problem != nullptr) *problem = RootProblem::None;
  // Opened by the full path its entries are shown under, so that the two
  // can never name different directories; only where that path cannot be
  // made (a current directory whose path cannot be read), by the text.
  std::string name = text.empty() ? std::string(".") : std::string(text);
  std::string full;
  if (GetFullPath(name.c_str(), full)) name.swap(full);
  int descriptor = OpenByPath(name.c_str());
  if (descriptor < 0 && errno == EACCES) {
    descriptor = OpenShutRoot(name.c_str());
    if (descriptor < 0) errno = EACCES;
  }
  if (descriptor < 0) {
    if (problem != nullptr && (errno == ENOENT || errno == ENOTDIR))
      *problem = errno == ENOENT ? RootProblem::Missing : RootProblem::NotADirectory;
    return OpenFailure(errno);
  }
  struct stat info;
  if (fstat(descriptor, &info) != 0) {
    close(descriptor);
    return OpenResult::Refused;
  }
  DirectoryAccess::Adopt(directory, descriptor, IdentityOf(info),
                         TraitsOf(descriptor), false);
  return OpenResult::Opened;
}

namespace {

#if defined(__linux__)
// Opens `name` of `parent` only where it lies on the parent's own mount: a
// mount point, a bind mount included, is refused (EXDEV). -1 with errno as
// the system left it.
int OpenOnTheSameMount(int parent, const char* name) {
  struct open_how how = {};
  how.flags = static_cast<std::uint64_t>(kOpenFlags | O_NOFOLLOW);
  how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS;
  return static_cast<int>(syscall(SYS_openat2, parent, name, &how, sizeof how));
}
#endif

// What the name of a directory just opened leads to now, by stat of the
// name itself (a mount there shows its top, as the descriptor does).
enum class NameNow {
  TheOneOpened,
  Another,
  NoDirectory
};
NameNow NameLeadsTo(int parent, const char* name, const struct stat& opened) {
  struct stat info;
  if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
    return NameNow::NoDirectory;
  return IdentityOf(info) == IdentityOf(opened) ? NameNow::TheOneOpened : NameNow::Another;
}

}  // namespace

// The directory must be the one listed: on the parent's device, with the
// listed inode. Where the open itself keeps to the parent's mount (openat2)
// and the file system's listings show their own inode as ".", the listing
// read next confirms it (ReadListing), and no stat is needed: one system
// call less for every directory of a walk. Anything else, a mount point
// among them, is checked with fstat.
//
// Where the file system's listings do not show the inodes stat reports, a
// listed directory whose inode is not the one listed is compared like with
// like instead: it is the one listed when stat of its name shows the
// directory opened. On every file system a directory that seems not to be
// the one listed is opened once more before it is given up; one that is
// gone by then, or now a link or a file, is refused as any directory removed
// since it was listed.
OpenResult OpenSubdirectory(const Directory& parent, const char* name,
                            const DirectoryIdentity& expected,
                            SubdirectoryMatch match, Directory& directory) {
  directory.Close();
  if (!parent.is_open()) return OpenResult::Refused;
  int parent_descriptor = DirectoryAccess::Descriptor(parent);
  std::uint32_t inherited = DirectoryAccess::Traits(parent) & ~kTraitInodeToConfirm;
#if defined(__linux__)
  if (match == SubdirectoryMatch::Listed && expected.volume == parent.identity().volume &&
      (inherited & (kTraitDotIsInode | kTraitNoOpenat2)) == kTraitDotIsInode) {
    int descriptor = OpenOnTheSameMount(parent_descriptor, name);
    if (descriptor >= 0) {
      DirectoryAccess::Adopt(directory, descriptor, expected,
                             inherited | kTraitInodeToConfirm, false);
      return OpenResult::Opened;
    }
    if (errno == ENOSYS || errno == EPERM) {
      // No openat2 here (or a filter that forbids it): the children of
      // this directory are checked with fstat too.
      inherited |= kTraitNoOpenat2;
    } else if (errno != EXDEV) {
      return OpenFailure(errno);
    }
  }
#endif
  bool listed_inodes = (inherited & kTraitDotIsInode) != 0;
  for (int attempt = 0;; ++attempt) {
    int descriptor = openat(parent_descriptor, name, kOpenFlags | O_NOFOLLOW);
    if (descriptor < 0) return OpenFailure(errno);
    struct stat info;
    if (fstat(descriptor, &info) != 0) {
      close(descriptor);
      return OpenResult::Refused;
    }
    DirectoryIdentity identity = IdentityOf(info);
    bool other_device = identity.volume != parent.identity().volume;
    bool mount_root = false;
    if (identity != expected) {
      if (match == SubdirectoryMatch::Exactly) {
        close(descriptor);
        return OpenResult::Refused;
      }
      // The listing names the directory that a mount covers, while the name
      // leads to the top of what is mounted there: another device, or a
      // bind mount that keeps the device.
      MountTop top = other_device ? MountTop::Yes : MountTopOf(descriptor);
      mount_root = top == MountTop::Yes;
      if (!mount_root) {
        NameNow now = NameLeadsTo(parent_descriptor, name, info);
        if (now == NameNow::NoDirectory) {
          close(descriptor);
          return OpenResult::Refused;
        }
        // Where the system cannot tell a bind mount, the walk keeps what
        // may be one off its own path, as it does every mount's top.
        mount_root = top == MountTop::Unknown;
        if (now == NameNow::Another || (listed_inodes && !mount_root)) {
          // Swapped while it was opened, or, where the listing's inode is
          // the one stat shows, another directory in the listed one's place.
          close(descriptor);
          if (attempt == 0) continue;
          return OpenResult::NotListed;
        }
      }
    }
    // One device is one file system: what its parent learned holds here too.
    std::uint32_t traits = other_device ? TraitsOf(descriptor) | (inherited & kTraitNoOpenat2)
                                        : inherited;
    DirectoryAccess::Adopt(directory, descriptor, identity, traits,
                           other_device || mount_root);
    return OpenResult::Opened;
  }
}

bool StillNames(const Directory& parent, const char* name,
                const Directory& directory) {
  if (!parent.is_open()) return false;
  struct stat info;
  return fstatat(DirectoryAccess::Descriptor(parent), name, &info,
                 AT_SYMLINK_NOFOLLOW) == 0 &&
         IdentityOf(info) == directory.identity();
}

bool ReadDirectoryIdentity(const Directory& directory,
                           DirectoryIdentity& identity) {
  if (!directory.is_open()) return false;
  identity = directory.identity();
  return true;
}

std::size_t DescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return SIZE_MAX;
  return static_cast<std::size_t>(limit.rlim_cur);
}

// A copy made at the number the table must reach grows it there; the table
// keeps its size once the copy is closed.
void ReserveDescriptors(std::size_t count) {
#if defined(O_PATH)
  int probe = open("/", O_PATH | O_CLOEXEC);  // the lowest number free now
#else
  int probe = open("/", O_RDONLY | O_CLOEXEC);
#endif
  if (probe < 0) return;
  std::size_t limit = DescriptorLimit();
  std::size_t highest = static_cast<std::size_t>(probe) + count;
  if (limit != SIZE_MAX) highest = std::min(highest, limit - 1);
  highest = std::min<std::size_t>(highest, INT_MAX);
  if (highest > static_cast<std::size_t>(probe)) {
    int copy = fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (copy >= 0) close(copy);
  }
  close(probe);
}

std::uint64_t BlocksReadByThisThread() {
#if defined(RUSAGE_THREAD)
  struct rusage usage;
  if (getrusage(RUSAGE_THREAD, &usage) == 0)
    return static_cast<std::uint64_t>(usage.ru_inblock);
#endif
  return 0;
}

unsigned AllowedCores() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}


void PauseWhileWatching() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace ferrit::platform
