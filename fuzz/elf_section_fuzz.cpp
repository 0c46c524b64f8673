// The ELF reader that finds the program's own version block (POSIX), given
// any bytes as a file: it must stay inside them, and the section it finds
// must lie inside them.
#include <cstddef>
#include <cstdint>

#include "platform/posix/elf_section.h"
#include "tests/support/memory_source.h"

using namespace ferrit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ByteRange range;
  platform::MemorySource image(data, size);
  if (!platform::FindElfSection(image, ".ferrit.version", range)) return 0;
  if (range.size == 0 || range.size > platform::kMaxVersionBlockSize ||
      range.offset > size || range.size > size - range.offset)
    __builtin_trap();
  return 0;
}
