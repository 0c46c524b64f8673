// Finds the version resource inside a PE image (a Windows .exe or .dll,
// 32- or 64-bit) without loading it. Every offset and length taken from the
// image is checked against the image before it is used.
#pragma once

#include <cstddef>

#include "version/byte_source.h"

namespace ferrit {

// The place of the version resource: resource type 16 (RT_VERSION), its
// first name and that name's first language. A resource longer than
// kMaxVersionBlockSize is cut to it. False when the image is not a PE image,
// has no version resource, or any structure on the way is out of bounds.
bool FindPeVersionResource(ByteSource& image, ByteRange& resource);

}  // namespace ferrit
