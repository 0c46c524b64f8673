// What a directory listing can be trusted for on the file system it comes
// from, so that well-known local file systems are read with fewer system
// calls and anything else the careful way.
//
// The kernel promises neither of these in general; the file systems named
// in the .cpp keep both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferrit::platform::posix {

struct ListingFileSystem {
  // A read that leaves room for the longest record has reached the end of
  // the directory: these file systems fill the buffer until the next record
  // does not fit. Elsewhere a listing reads until a read returns nothing,
  // a second system call for nearly every directory.
  bool short_read_ends = false;
  // The "." and ".." records of a listing carry the inodes of the directory
  // read and of its parent, and the whole file system is one device. A
  // child opened from its parent whose listing's "." is the inode the
  // parent listed and whose ".." is the parent is then that very directory
  // on the parent's device, with no stat of its own. A mount root fails
  // the test (its ".." is itself), and is checked the careful way.
  bool dots_identify = false;
};

// About the file system of the open directory `descriptor` on `device`.
// Asks the system once per device and thread; safe to call from several
// threads.
ListingFileSystem ListingFileSystemOf(int descriptor, std::uint64_t device);

// What was learned about `device` before, without a system call: nothing
// trusted when it was never asked about.
ListingFileSystem KnownListingFileSystem(std::uint64_t device);

// Room a read must leave for the longest record to have fit: its fixed
// part, a name of 255 bytes and its zero byte, aligned to 8.
inline constexpr std::size_t kLongestDirectoryRecord = 280;

}  // namespace ferrit::platform::posix
