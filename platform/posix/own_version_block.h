// The program's own version block on POSIX. An ELF file has no version
// resource, so the block is built at compile time from the tool's version
// and kept in a section of its own, where the version reader finds it in
// the program's file as in any other file.
#pragma once

#include <cstddef>
#include <string_view>

namespace ferrit::platform {

// The name of the ELF section that carries the block.
std::string_view OwnVersionSectionName();

// The block as compiled into the program.
const unsigned char* OwnVersionBlockData();
std::size_t OwnVersionBlockSize();

}  // namespace ferrit::platform
