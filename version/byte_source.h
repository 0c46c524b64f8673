// Random access to the bytes of a file image for the parsers of executable
// formats, with every read checked against the image's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ferrit {

// A place in an image: `size` bytes from `offset`.
struct ByteRange {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

// A version block's root length is a 16-bit number, so a version resource
// never needs more than this; larger ones are cut to it.
inline constexpr std::uint32_t kMaxVersionBlockSize = 64 * 1024;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies `length` bytes from `offset` to `out`; false, with `out` in any
  // state, unless every one of them lies inside the image and was read.
  virtual bool Read(std::uint64_t offset, void* out, std::size_t length) = 0;

  // Whether `length` bytes from `offset` lie inside the image.
  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }
};

// An unsigned field of `width` bytes (at most 8) in either byte order.
inline std::uint64_t LoadUnsigned(const unsigned char* at, int width,
                                  bool big_endian = false) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    int index = big_endian ? i : width - 1 - i;
    value = (value << 8) | at[index];
  }
  return value;
}

}  // namespace ferrit
