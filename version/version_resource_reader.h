// Loads one file's version block and locates its fixed file information and
// its StringFileInfo and VarFileInfo children.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "version/fixed_file_info_view.h"
#include "version/heap_block.h"
#include "version/load_version_block.h"
#include "version/version_block.h"
#include "version/version_info_exception.h"

namespace ferrit {

class VersionResourceReader {
 public:
  // The file `name` of `directory`, or at the path `name` when that is
  // null; `name` null stands for the running program's own file. Throws
  // version_info_exception when the file has no version block that can be
  // read; holds no block (block_length 0) when memory runs short.
  explicit VersionResourceReader(const char* name,
                                 const platform::Directory* directory = nullptr);
  // The block FindVersionBlock found (or no block, when memory ran short),
  // for a caller that has first asked whether there is one.
  explicit VersionResourceReader(VersionBlockBytes found);
  VersionResourceReader(const VersionResourceReader&) = delete;
  VersionResourceReader& operator=(const VersionResourceReader&) = delete;

  // The root's stored length; 0 without a block.
  std::uint16_t block_length() const;
  // Ask only after block_length gave a non-zero length; throws
  // version_info_exception otherwise.
  FixedFileInfoView fixed_file_info() const;
  // The located children, or null.
  const unsigned char* string_file_info_node() const {
    return At(parts_.string_file_info);
  }
  const unsigned char* var_file_info_node() const {
    return At(parts_.var_file_info);
  }

 private:
  const unsigned char* At(std::size_t offset) const {
    return block_ && offset != kNoPart ? block_.get() + offset : nullptr;
  }

  HeapBlock<unsigned char> block_;
  // Positions inside the block; none without one.
  VersionBlockParts parts_;
};

}  // namespace ferrit
