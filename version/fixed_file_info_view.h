// A view of the fixed file information (VS_FIXEDFILEINFO) inside a version
// block: thirteen 32-bit fields, of which the versions are split in halves.
#pragma once

#include <cstdint>

#include "version/version_block.h"

namespace ferrit {

// Valid while the block it points into lives: a reader's view while the
// reader lives.
class FixedFileInfoView {
 public:
  // `info` points at the 52 bytes of the structure.
  explicit FixedFileInfoView(const unsigned char* info)
      : info_(info),
        file_date_((static_cast<std::uint64_t>(ReadLittle32(info + 44)) << 32) |
                   ReadLittle32(info + 48)) {}

  std::uint16_t file_version_major() const { return High(8); }
  std::uint16_t file_version_minor() const { return Low(8); }
  std::uint16_t file_version_revision() const { return High(12); }
  std::uint16_t file_version_build() const { return Low(12); }
  std::uint16_t product_version_major() const { return High(16); }
  std::uint16_t product_version_minor() const { return Low(16); }
  std::uint16_t product_version_revision() const { return High(20); }
  std::uint16_t product_version_build() const { return Low(20); }
  std::uint32_t file_flags_mask() const { return Field(24); }
  std::uint32_t file_flags() const { return Field(28); }
  std::uint32_t file_os() const { return Field(32); }
  std::uint32_t file_type() const { return Field(36); }
  std::uint32_t file_subtype() const { return Field(40); }
  // dwFileDateMS in the high and dwFileDateLS in the low 32 bits.
  std::uint64_t file_date() const { return file_date_; }

 private:
  std::uint32_t Field(int offset) const { return ReadLittle32(info_ + offset); }
  std::uint16_t High(int offset) const {
    return static_cast<std::uint16_t>(Field(offset) >> 16);
  }
  std::uint16_t Low(int offset) const {
    return static_cast<std::uint16_t>(Field(offset) & 0xFFFF);
  }

  const unsigned char* info_;
  std::uint64_t file_date_;
};

}  // namespace ferrit
