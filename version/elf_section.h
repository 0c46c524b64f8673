// Finds a named section in an ELF image (32- or 64-bit, either byte order)
// through its section headers, with every offset and length checked against
// the image.
#pragma once

#include <cstddef>
#include <string_view>

#include "version/byte_source.h"

namespace ferrit {

// The file contents of the first section called `name`; false when there is
// none, it holds no file data, or a structure on the way is out of bounds.
// A section longer than kMaxVersionBlockSize is cut to it.
bool FindElfSection(ByteSource& image, std::string_view name,
                    ByteRange& section);

}  // namespace ferrit
