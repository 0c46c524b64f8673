#include "version/version_resource_reader.h"

#include <utility>

namespace ferrit {

VersionResourceReader::VersionResourceReader(const char* name,
                                             const platform::Directory* directory)
    : VersionResourceReader(LoadVersionBlock(name, directory)) {}

VersionResourceReader::VersionResourceReader(VersionBlockBytes found) {
  // Short of memory: no block and no exception; the caller sees length 0.
  if (!found.data) return;
  block_ = std::move(found.data);
  parts_ = LocateVersionBlockParts(block_.get(), found.size);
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
