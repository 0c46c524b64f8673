#include "version/elf_section.h"

#include <algorithm>
#include <cstring>

namespace ferrit {
namespace {

constexpr std::uint32_t kNoBitsSection = 8;  // SHT_NOBITS: no file data
// Far more than any program has; bounds the work a broken image can cause.
constexpr std::uint32_t kMaxSections = 4096;
// Longest section name compared; longer names never match.
constexpr std::size_t kMaxNameLength = 64;

// The byte order, and what differs between 32-bit and 64-bit images.
struct Layout {
  bool big_endian;
  int word;  // 4 or 8: the width of addresses, offsets and sizes
  std::uint64_t header_size;
  // Places inside a section header.
  std::uint64_t offset_field, size_field;
};

struct SectionHeader {
  // Offset of the name inside the section of names, not the text itself.
  std::uint32_t name;
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t size;
};

bool ReadSectionHeader(ByteSource& image, const Layout& layout,
                       std::uint64_t at, SectionHeader& header) {
  // Room for the larger header, 64 bytes; the 32-bit one fills 40.
  unsigned char raw[64];
  if (!image.Read(at, raw, static_cast<std::size_t>(layout.header_size)))
    return false;
  header.name = static_cast<std::uint32_t>(LoadUnsigned(raw, 4, layout.big_endian));
  header.type = static_cast<std::uint32_t>(LoadUnsigned(raw + 4, 4, layout.big_endian));
  header.offset = LoadUnsigned(raw + layout.offset_field, layout.word, layout.big_endian);
  header.size = LoadUnsigned(raw + layout.size_field, layout.word, layout.big_endian);
  return true;
}

}  // namespace

bool FindElfSection(ByteSource& image, std::string_view name,
                    ByteRange& section) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  unsigned char ident[64];
  if (!image.Read(0, ident, 16) || std::memcmp(ident,
                                               "\x7F"
                                               "ELF",
                                               4) != 0)
    return false;
  if (ident[5] != 1 && ident[5] != 2) return false;
  const bool big = ident[5] == 2;
  Layout layout;
  // Places of e_shoff, e_shentsize, e_shnum and e_shstrndx.
  std::uint64_t table_field, entry_size_field;
  switch (ident[4]) {
    case 1:
      layout = {big, 4, 40, 16, 20};
      table_field = 0x20;
      entry_size_field = 0x2E;
      break;
    case 2:
      layout = {big, 8, 64, 24, 32};
      table_field = 0x28;
      entry_size_field = 0x3A;
      break;
    default:
      return false;
  }
  if (!image.Read(0, ident, static_cast<std::size_t>(entry_size_field + 6)))
    return false;
  const std::uint64_t table = LoadUnsigned(ident + table_field, layout.word, big);
  const std::uint64_t entry_size = LoadUnsigned(ident + entry_size_field, 2, big);
  // An image with more sections keeps their count elsewhere (e_shnum 0) or
  // its names' section index elsewhere (SHN_XINDEX); neither is followed.
  const std::uint64_t count = LoadUnsigned(ident + entry_size_field + 2, 2, big);
  const std::uint64_t names_index = LoadUnsigned(ident + entry_size_field + 4, 2, big);
  if (table == 0 || count == 0 || count > kMaxSections ||
      entry_size < layout.header_size || names_index >= count ||
      !image.Holds(table, count * entry_size))
    return false;

  SectionHeader names;
  if (!ReadSectionHeader(image, layout, table + names_index * entry_size, names) ||
      names.type == kNoBitsSection || !image.Holds(names.offset, names.size))
    return false;

  char wanted[kMaxNameLength + 1];
  std::memcpy(wanted, name.data(), name.size());
  wanted[name.size()] = '\0';
  const std::size_t wanted_length = name.size() + 1;
  for (std::uint64_t i = 0; i < count; ++i) {
    SectionHeader header;
    if (!ReadSectionHeader(image, layout, table + i * entry_size, header))
      return false;
    if (header.name >= names.size || names.size - header.name < wanted_length)
      continue;
    char candidate[kMaxNameLength + 1];
    if (!image.Read(names.offset + header.name, candidate, wanted_length))
      return false;
    if (std::memcmp(candidate, wanted, wanted_length) != 0) continue;
    const std::uint64_t size =
        std::min<std::uint64_t>(header.size, kMaxVersionBlockSize);
    if (header.type == kNoBitsSection || size == 0 ||
        !image.Holds(header.offset, size))
      return false;
    section = {header.offset, static_cast<std::uint32_t>(size)};
    return true;
  }
  return false;
}

}  // namespace ferrit
