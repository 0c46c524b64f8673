/*
 * Keeps a file's version block together with offsets into it, which the accessors turn into
 * pointers valid only while the reader holds the block.
 */
#include "version/version_resource_reader.h"

#include <utility>

#include "version/load_version_block.h"

namespace ferrit {

VersionResourceReader::VersionResourceReader(const char* name,
                                             const platform::Directory* directory) {
  VersionBlockBytes loaded = LoadVersionBlock(name, directory);
  // Short of memory: no block and no exception; the caller sees length 0.
  if (!loaded.data) return;
  block_ = std::move(loaded.data);
  parts_ = LocateVersionBlockParts(block_.get(), loaded.size);
}

std::uint16_t VersionResourceReader::block_length() const {
  return block_ ? parts_.root_length : 0;
}

FixedFileInfoView VersionResourceReader::fixed_file_info() const {
  const unsigned char* info = At(parts_.fixed_file_info);
  // Null both when no block was loaded and when the root length is 0, which leaves the offset at
  // kNoPart.
  if (info == nullptr) throw version_info_exception();
  return FixedFileInfoView(info);
}

}  // namespace ferrit
