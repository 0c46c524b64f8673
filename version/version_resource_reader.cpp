#include "version/version_resource_reader.h"

#include <cstring>

#include "platform/platform.h"

namespace ferrit {

VersionResourceReader::VersionResourceReader(const char* name) {
  char own[platform::kPathCapacity];
  if (name == nullptr) {
    std::size_t length = platform::GetOwnProgramPath(own, sizeof own);
    if (length > 0 && length < sizeof own) name = own;
  }

  const std::uint32_t size = platform::GetVersionBlockSize(name);
  if (size == 0) throw version_info_exception();
  block_.reset(static_cast<unsigned char*>(platform::HeapAllocate(size)));
  // Short of memory: no block and no exception; the caller sees length 0.
  if (!block_) return;
  // The service may fill less than it asked room for (Windows reserves
  // extra room in the block); unfilled bytes must read as zeros, not as
  // whatever the heap held.
  std::memset(block_.get(), 0, size);
  if (!platform::GetVersionBlock(name, size, block_.get()))
    throw version_info_exception();
  parts_ = LocateVersionBlockParts(block_.get(), size);
}

std::uint16_t VersionResourceReader::block_length() const {
  return block_ ? parts_.root_length : 0;
}

FixedFileInfoView VersionResourceReader::fixed_file_info() const {
  const unsigned char* info = At(parts_.fixed_file_info);
  if (info == nullptr) throw version_info_exception();
  return FixedFileInfoView(info);
}

}  // namespace ferrit
