// Reading a file first opened as a place alone (O_PATH, Linux): opened again
// through the process's own table of descriptors, the one way to reach it
// for reading that no swap of its name can beat.
#pragma once

#include <sys/stat.h>

namespace ferrit::platform::posix {

// The table: each number in it leads to that descriptor's file itself, not
// to a name, where it is procfs.
inline constexpr char kDescriptorTable[] = "/proc/self/fd";

// Whether `opened` is the regular file that `place` described: the same
// device and inode.
bool IsFileOfPlace(const struct stat& place, const struct stat& opened);

// Opens for reading, through `table` (an open directory, procfs's table of
// this process's descriptors), the file of the descriptor `place`, which
// `place_info` describes; `info` then describes what was opened. Anything
// else mounted where the table should be could lead the number anywhere, a
// FIFO or a device among them, so it is not used; and what was opened must
// be the place's very file. -1 on failure, `info` then in any state.
int ReopenPlace(int table, int place, const struct stat& place_info, struct stat& info);

}  // namespace ferrit::platform::posix
