// ferrit's reader of PE version resources, given any bytes as a file: it
// must stay inside them, and what it finds must lie inside them. The block
// found goes on through the block walk, as in a real run.
#include <cstddef>
#include <cstdint>

#include "tests/support/memory_source.h"
#include "version/pe_version.h"
#include "version/version_block.h"
#include "version/version_info_exception.h"

using namespace ferrit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteRange range;
  MemorySource image(data, size);
  if (!FindPeVersionResource(image, range)) return 0;
  if (range.size == 0 || range.size > kMaxVersionBlockSize ||
      range.offset > size || range.size > size - range.offset)
    __builtin_trap();
  try {
    LocateVersionBlockParts(data + range.offset, range.size);
  } catch (const version_info_exception&) {
  }
  return 0;
}
