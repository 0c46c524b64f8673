// The POSIX body's view of a Directory: its descriptor and what is known of
// its file system.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ferrit::platform {

// Bits of Directory::traits_.
inline constexpr std::uint32_t kTraitsKnown = 0x1;
// A read that leaves room for the longest record has reached the end of the
// directory (listing_read.cpp).
inline constexpr std::uint32_t kTraitShortReadEnds = 0x2;

struct DirectoryAccess {
  static int Descriptor(const Directory& directory) {
    return static_cast<int>(directory.descriptor_);
  }
  static std::uint32_t Traits(const Directory& directory) {
    return directory.traits_;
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
