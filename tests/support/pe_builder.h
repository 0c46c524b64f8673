// Version blocks and PE images made byte by byte by the tests themselves,
// well formed or broken in chosen ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ferrit::test {

struct VersionQuad {
  std::uint16_t major, minor, revision, build;
};

// The order of the root's children.
enum class ChildOrder {
  StringThenVar,
  VarThenString,
  UnknownFirst
};

// Ways in which a block is broken.
enum class BlockFault {
  None,
  ZeroLengthChild,   // the first child's length is 0
  ChildPastEnd,      // the second child claims 256 bytes more than there are
  FixedInfoPastEnd,  // the block is cut inside the fixed information
  ShortRootValue,    // the root holds 20 bytes of value and nothing more
  ZeroRootLength,    // the root's length is 0
};

struct VersionBlockOptions {
  VersionQuad file_version{1, 14, 4, 58};
  VersionQuad product_version{1, 14, 4, 58};
  std::uint64_t file_date = 0;
  std::uint32_t file_flags_mask = 0x3F;
  std::uint32_t file_flags = 0;
  std::uint32_t file_os = 0x40004;  // VOS_NT_WINDOWS32
  std::uint32_t file_type = 1;      // VFT_APP
  std::uint32_t file_subtype = 0;
  ChildOrder order = ChildOrder::StringThenVar;
  BlockFault fault = BlockFault::None;
};

// A version block (VS_VERSIONINFO, 32-bit form) with a StringFileInfo
// table holding FileVersion and ProductVersion, and a VarFileInfo.
std::string BuildVersionBlock(const VersionBlockOptions& options);

// Where the root's first child starts in a block built above.
inline constexpr std::size_t kFirstChildOffset = 92;

enum class PeBits {
  Pe32,
  Pe32Plus
};

struct PeOptions {
  PeBits bits = PeBits::Pe32Plus;
  // The bytes of the version resource; none: an image without resources.
  std::optional<std::string> version_block;
  // The resource type the block is filed under (16 is RT_VERSION).
  std::uint32_t resource_type = 16;
};

// A PE image (a DLL without code) with one section. When it has a version
// block, the section holds the resource tree and the block. The offsets
// name places in the file, for tests that break them.
struct PeImage {
  std::string bytes;
  std::size_t nt_headers = 0;  // "PE\0\0"
  std::size_t optional_header = 0;
  std::size_t section_table = 0;
  std::size_t resource_root = 0;  // the first resource directory
  std::size_t data_entry = 0;     // the version resource's data entry
  std::size_t block = 0;          // the version block itself
};

PeImage BuildPeImage(const PeOptions& options);

// Writes `value` little-endian into `bytes` at `offset`, `width` bytes.
void Poke(std::string& bytes, std::size_t offset, std::uint64_t value,
          int width);

}  // namespace ferrit::test
