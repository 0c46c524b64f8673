#include "cli/own_version_block.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "cli/tool_version_info.h"
#include "version/own_version_section.h"

namespace ferrit {
namespace {

// Writes a version block (VS_VERSIONINFO, 32-bit form) at compile time.
class BlockWriter {
 public:
  static constexpr std::size_t kCapacity = 1024;

  // Opens a node; its length is filled in by End. `value_length` counts
  // bytes for binary values and characters for texts, as the format has it.
  constexpr std::size_t Begin(std::string_view key, std::uint16_t value_length,
                              bool text) {
    Align();
    std::size_t start = size;
    Put16(0);
    Put16(value_length);
    Put16(text ? 1 : 0);
    PutText(key);
    Align();
    return start;
  }
  constexpr void End(std::size_t start) {
    std::size_t length = size - start;
    bytes[start] = static_cast<unsigned char>(length & 0xFF);
    bytes[start + 1] = static_cast<unsigned char>(length >> 8);
  }
  constexpr void String(std::string_view key, std::string_view value) {
    std::size_t start =
        Begin(key, static_cast<std::uint16_t>(value.size() + 1), true);
    PutText(value);
    End(start);
  }
  constexpr void Put16(std::uint32_t value) {
    bytes[size++] = static_cast<unsigned char>(value & 0xFF);
    bytes[size++] = static_cast<unsigned char>((value >> 8) & 0xFF);
  }
  constexpr void Put32(std::uint32_t value) {
    Put16(value & 0xFFFF);
    Put16(value >> 16);
  }

  unsigned char bytes[kCapacity] = {};
  std::size_t size = 0;

 private:
  // ASCII text as UTF-16 with its terminator.
  constexpr void PutText(std::string_view text) {
    for (char c : text) Put16(static_cast<unsigned char>(c));
    Put16(0);
  }
  constexpr void Align() {
    while (size % 4 != 0) bytes[size++] = 0;
  }
};

constexpr BlockWriter WriteOwnVersionBlock() {
  constexpr std::uint32_t kVersionHigh =
      std::uint32_t{FERRIT_VERSION_MAJOR} << 16 | FERRIT_VERSION_MINOR;
  constexpr std::uint32_t kVersionLow =
      std::uint32_t{FERRIT_VERSION_REVISION} << 16 | FERRIT_VERSION_BUILD;
  BlockWriter w;
  std::size_t root = w.Begin("VS_VERSION_INFO", 52, false);
  w.Put32(0xFEEF04BD);  // signature
  w.Put32(0x00010000);  // structure version 1.0
  w.Put32(kVersionHigh);
  w.Put32(kVersionLow);
  w.Put32(kVersionHigh);  // product version
  w.Put32(kVersionLow);
  w.Put32(0x3F);  // VS_FFI_FILEFLAGSMASK
  w.Put32(0);     // flags
  w.Put32(0);     // VOS_UNKNOWN: not a Windows program
  w.Put32(1);     // VFT_APP
  w.Put32(0);     // subtype
  w.Put32(0);     // date, high half
  w.Put32(0);     // date, low half

  std::size_t strings = w.Begin("StringFileInfo", 0, true);
  std::size_t table = w.Begin("040904B0", 0, true);  // U.S. English, UTF-16
  w.String("CompanyName", FERRIT_COMPANY_NAME);
  w.String("FileDescription", FERRIT_FILE_DESCRIPTION);
  w.String("FileVersion", FERRIT_VERSION_TEXT);
  w.String("InternalName", "ferrit");
  w.String("OriginalFilename", "ferrit");
  w.String("ProductName", FERRIT_PRODUCT_NAME);
  w.String("ProductVersion", FERRIT_VERSION_TEXT);
  w.End(table);
  w.End(strings);

  std::size_t vars = w.Begin("VarFileInfo", 0, true);
  std::size_t translation = w.Begin("Translation", 4, false);
  w.Put16(0x0409);
  w.Put16(0x04B0);
  w.End(translation);
  w.End(vars);
  w.End(root);
  return w;
}

constexpr BlockWriter kWritten = WriteOwnVersionBlock();

constexpr std::array<unsigned char, kWritten.size> Trimmed() {
  std::array<unsigned char, kWritten.size> block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = kWritten.bytes[i];
  return block;
}

// Nothing reads the block from memory in a normal run, so "used" keeps the
// compiler from dropping it; the reader finds it in the file by section name.
alignas(4) __attribute__((used, section(FERRIT_OWN_VERSION_SECTION)))
const std::array<unsigned char, kWritten.size> kOwnVersionBlock = Trimmed();

}  // namespace

const unsigned char* OwnVersionBlockData() { return kOwnVersionBlock.data(); }
std::size_t OwnVersionBlockSize() { return kOwnVersionBlock.size(); }

}  // namespace ferrit
