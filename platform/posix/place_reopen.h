// Reading a file first opened as a place alone (O_PATH, Linux): opened again
// through the process's own table of descriptors, the one way to reach it
// for reading that no swap of its name can beat.
#pragma once

namespace ferrit::platform::posix {

// The table: each number in it leads to that descriptor's file itself, not
// to a name, where it is procfs.
inline constexpr char kDescriptorTable[] = "/proc/self/fd";

// Opens `path` as this process's table of descriptors, or -1. Anything else
// mounted there could lead a number anywhere, a FIFO or a device among
// them: so it must be procfs, and its entry of the number it was opened
// under must lead back to it, which only this process's own table does.
// Checked once here, each reopen through it then needs no check of its own.
int OpenDescriptorTable(const char* path = kDescriptorTable);

// Opens for reading, through `table` (from OpenDescriptorTable), the file of
// the descriptor `place`, which must be known a regular file: then it can
// neither wait for a writer nor become a terminal's. -1 on failure.
int ReopenPlace(int table, int place);

}  // namespace ferrit::platform::posix
