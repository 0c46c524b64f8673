// Whether a directory read that leaves room in its buffer has reached the
// end of the directory.
//
// The kernel makes no such promise, so a listing reads until a read returns
// nothing: a second system call for nearly every directory, which are
// mostly small. The file systems named in the .cpp fill the buffer until
// the next record does not fit, so for them a read that leaves room for the
// longest record is the last, and the call that would return nothing is
// left out. Any other file system is read to the empty read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferrit::platform::posix {

// For the open directory `descriptor` on `device`. Asks the system once per
// device and thread; safe to call from several threads.
bool ShortReadEndsListing(int descriptor, std::uint64_t device);

// Room a read must leave for the longest record to have fit: its fixed
// part, a name of 255 bytes and its zero byte, aligned to 8.
inline constexpr std::size_t kLongestDirectoryRecord = 280;

}  // namespace ferrit::platform::posix
