// The POSIX body's view of a Directory: its descriptor and what is known of
// its file system.
#pragma once

#include <cerrno>
#include <cstdint>

#include "platform/platform.h"

namespace ferrit::platform {

// Bits of Directory::traits_.
inline constexpr std::uint32_t kTraitsKnown = 0x1;
// A read that leaves room for the longest record has reached the end of the
// directory (listing_read.cpp).
inline constexpr std::uint32_t kTraitShortReadEnds = 0x2;
// A listing's records, its "." among them, carry the inodes that stat
// reports (mount points aside, which show what they cover).
inline constexpr std::uint32_t kTraitDotIsInode = 0x4;
// The system has no openat2 (Linux before 5.6): opens check with fstat.
inline constexpr std::uint32_t kTraitNoOpenat2 = 0x8;
// Opened on its parent's mount, its inode not yet seen: its listing's "."
// must show the inode expected, or the directory is not the one listed.
inline constexpr std::uint32_t kTraitInodeToConfirm = 0x10;
// ext4: a hash-indexed directory lists its names in the order of their
// hashes, each record's position the hash of the next (listing_read.cpp).
inline constexpr std::uint32_t kTraitHashPositions = 0x20;

// What an open that failed with `error` was short of, if anything.
inline OpenResult OpenFailure(int error) {
  switch (error) {
    case EMFILE: return OpenResult::NoDescriptors;
    case ENFILE: return OpenResult::NoSystemDescriptors;
    case ENOMEM: return OpenResult::NoMemory;
    default: return OpenResult::Refused;
  }
}

struct DirectoryAccess {
  static int Descriptor(const Directory& directory) {
    return static_cast<int>(directory.descriptor_);
  }
  static std::uint32_t Traits(const Directory& directory) {
    return directory.traits_;
  }
  static void SetTraits(Directory& directory, std::uint32_t traits) {
    directory.traits_ = traits;
  }
  // Lets go of the descriptor without closing it: the caller closes it.
  static void Forget(Directory& directory) {
    directory.descriptor_ = -1;
    directory.open_ = false;
  }
  // Takes over `descriptor`.
  static void Adopt(Directory& directory, int descriptor,
                    const DirectoryIdentity& identity, std::uint32_t traits,
                    bool mount_root) {
    directory.Close();
    directory.descriptor_ = descriptor;
    directory.identity_ = identity;
    directory.traits_ = traits;
    directory.open_ = true;
    directory.mount_root_ = mount_root;
  }
};

}  // namespace ferrit::platform
