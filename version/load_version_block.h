// Where a file's version block comes from: the platform's version service,
// or, where the platform has none, the file itself.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "version/byte_source.h"
#include "version/heap_block.h"

namespace ferrit {

// The place of the version block in an executable image: a PE image's
// version resource, else the section in which a program built with this
// code carries its own block (an ELF file has no resources). False when the
// image holds neither.
bool FindImageVersionBlock(ByteSource& image, ByteRange& block);

struct VersionBlockBytes {
  bool found = false;             // whether the file has a version block that was read
  HeapBlock<unsigned char> data;  // null when not found, or memory ran short
  std::uint32_t size = 0;
};

// The version block of the file `name` (of `directory`, or a path when
// that is null; null for the running program's own file), in one block of
// the process heap; bytes that the source did not fill are zeros. Not
// found when the file has no version block that can be read, which most
// files a search shows have not: that is told without an exception. Found
// with no data when memory runs short. Where the file itself is read,
// `opener` opens it (null: one made for this file alone), and `opened`,
// where given, tells whether its open was short of descriptors or memory.
VersionBlockBytes FindVersionBlock(const char* name,
                                   const platform::Directory* directory = nullptr,
                                   const platform::FileOpener* opener = nullptr,
                                   platform::OpenResult* opened = nullptr);

// The same, but throws version_info_exception when no block is found.
VersionBlockBytes LoadVersionBlock(const char* name,
                                   const platform::Directory* directory = nullptr);

}  // namespace ferrit
