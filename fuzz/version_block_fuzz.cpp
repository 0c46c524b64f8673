// The walk over a version block, given any bytes: it must neither read
// outside them nor loop, and fail only with version_info_exception.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "version/fixed_file_info_view.h"
#include "version/version_block.h"
#include "version/version_info_exception.h"

using namespace ferrit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VersionBlockParts parts;
  try {
    parts = LocateVersionBlockParts(data, size);
  } catch (const version_info_exception&) {
    return 0;
  }
  // Whatever was located lies inside the block.
  if (parts.fixed_file_info != kNoPart) {
    if (parts.fixed_file_info + kFixedFileInfoSize > size) __builtin_trap();
    FixedFileInfoView view(data + parts.fixed_file_info);
    volatile std::uint64_t sink = view.file_date() + view.file_version_build() +
                                  view.product_version_major() + view.file_subtype();
    (void)sink;
  }
  for (std::size_t child : {parts.string_file_info, parts.var_file_info}) {
    if (child == kNoPart) continue;
    if (child + 6 > size || child + ReadLittle16(data + child) > size) __builtin_trap();
  }
  return 0;
}
