#include "tests/support/pe_builder.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace ferrit::test {
namespace {

// `width` bytes of `value`, little-endian; bytes past the eighth are zero.
void Append(std::string& bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
}

void PadTo4(std::string& bytes) {
  while (bytes.size() % 4 != 0) bytes += '\0';
}

void AppendKey(std::string& bytes, std::string_view key) {
  for (char c : key) Append(bytes, static_cast<unsigned char>(c), 2);
  Append(bytes, 0, 2);
}

// One node: header, key, value, children, each part on a 4-byte boundary.
std::string Node(std::string_view key, std::uint16_t value_length,
                 std::uint16_t type, std::string_view value,
                 std::initializer_list<std::string> children = {}) {
  std::string node;
  Append(node, 0, 2);
  Append(node, value_length, 2);
  Append(node, type, 2);
  AppendKey(node, key);
  PadTo4(node);
  node += value;
  for (const std::string& child : children) {
    PadTo4(node);
    node += child;
  }
  Poke(node, 0, node.size(), 2);
  return node;
}

std::string TextNode(std::string_view key, std::string_view text) {
  std::string value;
  AppendKey(value, text);
  return Node(key, static_cast<std::uint16_t>(text.size() + 1), 1, value);
}

std::string VersionText(const VersionQuad& v) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%02u.%04u", v.major, v.minor,
                v.revision, v.build);
  return text;
}

std::string FixedFileInfo(const VersionBlockOptions& o) {
  std::string info;
  Append(info, 0xFEEF04BD, 4);
  Append(info, 0x00010000, 4);
  Append(info, (std::uint32_t{o.file_version.major} << 16) | o.file_version.minor, 4);
  Append(info, (std::uint32_t{o.file_version.revision} << 16) | o.file_version.build, 4);
  Append(info,
         (std::uint32_t{o.product_version.major} << 16) | o.product_version.minor, 4);
  Append(info,
         (std::uint32_t{o.product_version.revision} << 16) | o.product_version.build,
         4);
  Append(info, o.file_flags_mask, 4);
  Append(info, o.file_flags, 4);
  Append(info, o.file_os, 4);
  Append(info, o.file_type, 4);
  Append(info, o.file_subtype, 4);
  Append(info, o.file_date >> 32, 4);  // the high half comes first
  Append(info, o.file_date & 0xFFFFFFFF, 4);
  return info;
}

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

void Poke(std::string& bytes, std::size_t offset, std::uint64_t value,
          int width) {
  for (int i = 0; i < width; ++i)
    bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string BuildVersionBlock(const VersionBlockOptions& o) {
  const std::string fixed = FixedFileInfo(o);
  if (o.fault == BlockFault::ShortRootValue)
    return Node("VS_VERSION_INFO", 20, 0, fixed.substr(0, 20));

  const std::string strings = Node(
      "StringFileInfo", 0, 1, "",
      {Node("040904B0", 0, 1, "",
            {TextNode("FileVersion", VersionText(o.file_version)),
             TextNode("ProductVersion", VersionText(o.product_version))})});
  const std::string vars = Node("VarFileInfo", 0, 1, "",
                                {Node("Translation", 4, 0, "\x09\x04\xB0\x04")});
  const std::string unknown = Node("UnknownFileInfo", 0, 1, "");

  std::string block;
  switch (o.order) {
    case ChildOrder::StringThenVar:
      block = Node("VS_VERSION_INFO", 52, 0, fixed, {strings, vars});
      break;
    case ChildOrder::VarThenString:
      block = Node("VS_VERSION_INFO", 52, 0, fixed, {vars, strings});
      break;
    case ChildOrder::UnknownFirst:
      block = Node("VS_VERSION_INFO", 52, 0, fixed, {unknown, strings, vars});
      break;
  }

  const std::size_t first = kFirstChildOffset;
  const std::size_t second = AlignUp(first + (block[first] & 0xFF) +
                                         ((block[first + 1] & 0xFF) << 8),
                                     4);
  switch (o.fault) {
    case BlockFault::ZeroLengthChild:
      Poke(block, first, 0, 2);
      break;
    case BlockFault::ChildPastEnd:
      Poke(block, second, block.size() - second + 256, 2);
      break;
    case BlockFault::FixedInfoPastEnd:
      block.resize(60);
      break;
    case BlockFault::ZeroRootLength:
      Poke(block, 0, 0, 2);
      break;
    case BlockFault::None:
    case BlockFault::ShortRootValue:
      break;
  }
  return block;
}

PeImage BuildPeImage(const PeOptions& options) {
  constexpr std::size_t kFileAlignment = 0x200;
  constexpr std::size_t kSectionAlignment = 0x1000;
  constexpr std::uint32_t kSectionRva = 0x1000;
  const bool wide = options.bits == PeBits::Pe32Plus;

  // The section: the resource tree and the block, or a few bytes of data.
  std::string section;
  PeImage image;
  if (options.version_block) {
    constexpr std::uint32_t kSubdirectory = 0x80000000;
    auto directory = [&](std::uint32_t id, std::uint32_t target) {
      Append(section, 0, 12);  // characteristics, time stamp, version
      Append(section, 0, 2);   // named entries
      Append(section, 1, 2);   // numbered entries
      Append(section, id, 4);
      Append(section, target, 4);
    };
    directory(options.resource_type, kSubdirectory | 0x18);
    directory(1, kSubdirectory | 0x30);  // the name: VS_VERSION_INFO
    directory(0x409, 0x48);              // the language: U.S. English
    Append(section, kSectionRva + 0x58, 4);
    Append(section, options.version_block->size(), 4);
    Append(section, 0, 8);  // code page, reserved
    section += *options.version_block;
  } else {
    section = std::string(16, '\x5A');
  }
  const std::size_t raw_size = AlignUp(section.size(), kFileAlignment);

  std::string& b = image.bytes;
  // DOS header: only the signature and the place of the PE headers count.
  b = "MZ";
  b.resize(0x3C, '\0');
  Append(b, 0x40, 4);

  image.nt_headers = b.size();
  b += std::string("PE\0\0", 4);
  Append(b, wide ? 0x8664 : 0x14C, 2);  // machine
  Append(b, 1, 2);                      // sections
  Append(b, 0, 12);                     // time stamp, symbols
  Append(b, wide ? 240 : 224, 2);       // optional header size
  // An executable image that is a DLL; 32-bit machine, or large addresses.
  Append(b, 0x2002 | (wide ? 0x0020 : 0x0100), 2);

  image.optional_header = b.size();
  Append(b, wide ? 0x20B : 0x10B, 2);
  Append(b, 0x0E, 1);  // linker version
  Append(b, 0, 1);
  Append(b, 0, 4);            // size of code
  Append(b, raw_size, 4);     // size of initialised data
  Append(b, 0, 4);            // size of uninitialised data
  Append(b, 0, 4);            // entry point: none
  Append(b, kSectionRva, 4);  // base of code
  if (wide) {
    Append(b, 0x180000000ULL, 8);
  } else {
    Append(b, kSectionRva, 4);  // base of data
    Append(b, 0x10000000, 4);
  }
  Append(b, kSectionAlignment, 4);
  Append(b, kFileAlignment, 4);
  Append(b, 6, 2);  // operating system version 6.0
  Append(b, 0, 2);
  Append(b, 0, 4);  // image version
  Append(b, 6, 2);  // subsystem version 6.0
  Append(b, 0, 2);
  Append(b, 0, 4);  // Win32 version value
  Append(b, kSectionRva + AlignUp(section.size(), kSectionAlignment), 4);
  Append(b, kFileAlignment, 4);  // size of headers
  Append(b, 0, 4);               // checksum
  Append(b, 3, 2);               // console subsystem
  Append(b, 0, 2);               // DLL characteristics
  const int word = wide ? 8 : 4;
  Append(b, 0x100000, word);  // stack reserve, commit; heap reserve, commit
  Append(b, 0x1000, word);
  Append(b, 0x100000, word);
  Append(b, 0x1000, word);
  Append(b, 0, 4);   // loader flags
  Append(b, 16, 4);  // data directories
  for (int i = 0; i < 16; ++i) {
    bool resources = i == 2 && options.version_block;
    Append(b, resources ? kSectionRva : 0, 4);
    Append(b, resources ? section.size() : 0, 4);
  }

  image.section_table = b.size();
  b += options.version_block ? std::string(".rsrc\0\0\0", 8)
                             : std::string(".rdata\0\0", 8);
  Append(b, section.size(), 4);  // virtual size
  Append(b, kSectionRva, 4);
  Append(b, raw_size, 4);
  Append(b, kFileAlignment, 4);  // file offset of the section
  Append(b, 0, 12);              // relocations, line numbers
  Append(b, 0x40000040, 4);      // initialised data, readable

  b.resize(kFileAlignment, '\0');
  b += section;
  b.resize(kFileAlignment + raw_size, '\0');
  if (options.version_block) {
    image.resource_root = kFileAlignment;
    image.data_entry = kFileAlignment + 0x48;
    image.block = kFileAlignment + 0x58;
  }
  return image;
}

}  // namespace ferrit::test
