// An executable image held in memory, for the tests and fuzz targets of
// the image parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "version/byte_source.h"

namespace ferrit {

class MemorySource : public ByteSource {
 public:
  MemorySource(const unsigned char* data, std::size_t size)
      : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool Read(std::uint64_t offset, void* out, std::size_t length) override {
    if (!Holds(offset, length)) return false;
    if (length > 0) std::memcpy(out, data_ + offset, length);
    return true;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

}  // namespace ferrit
