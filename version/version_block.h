// The layout of a version block (VS_VERSIONINFO in its 32-bit form): where
// the root's key, the fixed file information and the root's children lie.
//
// The block comes from a file, so it is outside input: every position is
// checked against the block's size before anything there is read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferrit {

inline constexpr std::size_t kNoPart = static_cast<std::size_t>(-1);

// Size of VS_FIXEDFILEINFO: thirteen 32-bit fields.
inline constexpr std::size_t kFixedFileInfoSize = 52;

// Offsets from the start of the block, or kNoPart.
struct VersionBlockParts {
  std::uint16_t root_length = 0;  // the root's wLength, as stored
  std::size_t root_key = kNoPart;
  std::size_t fixed_file_info = kNoPart;
  std::size_t first_child = kNoPart;
  std::size_t string_file_info = kNoPart;
  std::size_t var_file_info = kNoPart;
};

// Locates the parts of the `size` bytes at `block`. A root length of 0
// locates nothing. Throws version_info_exception when the fixed file
// information does not lie wholly inside the root (a cut block, a root value
// shorter than 52 bytes, a key without its terminator). The walk over the
// children ends, keeping what it found, at a child of another name and at a
// child whose length is smaller than its own header or reaches past the
// root's end.
VersionBlockParts LocateVersionBlockParts(const unsigned char* block,
                                          std::size_t size);

// Little-endian fields of the block, read byte by byte so that no alignment
// is assumed.
inline std::uint16_t ReadLittle16(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t ReadLittle32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) |
         (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) |
         (static_cast<std::uint32_t>(at[3]) << 24);
}

}  // namespace ferrit
