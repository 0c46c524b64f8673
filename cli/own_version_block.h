// The program's own version block on POSIX, the twin of the version
// resource that cli/ferrit.rc gives ferrit.exe. An ELF file has no version
// resource, so the block is built at compile time from the tool's version
// and kept in a section of its own, where the version reader finds it in the
// program's file as in any other file.
#pragma once

#include <cstddef>

namespace ferrit {

// The block as compiled into the program.
const unsigned char* OwnVersionBlockData();
std::size_t OwnVersionBlockSize();

}  // namespace ferrit
