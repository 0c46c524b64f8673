// The ELF reader that finds the program's own version block, given any
// bytes as a file: it must stay inside them, and the section it finds must
// lie inside them.
#include <cstddef>
#include <cstdint>

#include "tests/support/memory_source.h"
#include "version/elf_section.h"
#include "version/own_version_section.h"

using namespace ferrit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteRange range;
  MemorySource image(data, size);
  if (!FindElfSection(image, kOwnVersionSectionName, range)) return 0;
  if (range.size == 0 || range.size > kMaxVersionBlockSize ||
      range.offset > size || range.size > size - range.offset)
    __builtin_trap();
  return 0;
}
