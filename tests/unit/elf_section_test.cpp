// The ELF reader that finds the section carrying a program's own version
// block, over images made by the tests and broken field by field.
#include "version/elf_section.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/elf_builder.h"
#include "tests/support/memory_source.h"

namespace ferrit {
namespace {

// The image in an allocation of exactly its size, so that a sanitizer build
// catches any read past its end.
bool FindSectionIn(const std::vector<unsigned char>& bytes,
                   std::string_view name, ByteRange& range) {
  MemorySource image(bytes.data(), bytes.size());
  return FindElfSection(image, name, range);
}

TEST(ElfSection, FindsTheNamedSectionInEveryClassAndByteOrder) {
  for (bool wide : {false, true}) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(testing::Message() << (wide ? "64" : "32") << (big ? " big" : " little"));
      // The content "block!" is six bytes long, which is the size expected below; the builder
      // reports where it placed them.
      test::ElfImage image = test::BuildElfImage(wide, big, ".ferrit.version", "block!");
      std::vector<unsigned char> bytes(image.bytes.begin(), image.bytes.end());
      ByteRange range;
      ASSERT_TRUE(FindSectionIn(bytes, ".ferrit.version", range));
      EXPECT_EQ(image.section, range.offset);
      EXPECT_EQ(6u, range.size);
      // Names have to match in full: neither a name one character shorter nor one that goes on
      // after the section's name may find it.
      EXPECT_FALSE(FindSectionIn(bytes, ".ferrit.versio", range));
      EXPECT_FALSE(FindSectionIn(bytes, ".ferrit.version2", range));
    }
  }
}

TEST(ElfSection, BrokenImagesAreRefused) {
  // The offsets in the table fit only this 64-bit little-endian image. Section header 1, at table
  // + entry, describes the section names, and header 2, at table + 2 * entry, describes ".v".
  const test::ElfImage good = test::BuildElfImage(true, false, ".v", "data");
  const std::size_t table = good.section_headers;
  const std::size_t entry = good.header_size;
  const struct {
    const char* what;
    std::size_t offset;
    std::uint64_t value;
    int width;
  } cases[] = {
      {"class", 4, 3, 1},
      {"byte order", 5, 0, 1},
      {"section headers beyond the file", 0x28, 0xFFFFFFFFFFFFFF00ULL, 8},
      {"section header size too small", 0x3A, 16, 2},
      {"no sections", 0x3C, 0, 2},
      {"more sections than the file holds", 0x3C, 200, 2},
      {"names index out of range", 0x3E, 3, 2},
      {"names beyond the file", table + entry + 24, 0x10000, 8},
      {"names larger than the file", table + entry + 32, 0xFFFFFFFFULL, 8},
      {"name beyond the names", table + 2 * entry, 0x1000, 4},
      {"section data beyond the file", table + 2 * entry + 24, 0x10000, 8},
      {"section of no file data", table + 2 * entry + 4, 8, 4},
      {"section of no bytes", table + 2 * entry + 32, 0, 8},
  };
  std::vector<unsigned char> bytes(good.bytes.begin(), good.bytes.end());
  ByteRange range;
  // The intact image has to be found first, or the refusals below would prove nothing about the
  // broken fields.
  ASSERT_TRUE(FindSectionIn(bytes, ".v", range));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row keeps the damage to a single field.
    std::vector<unsigned char> broken = bytes;
    // The value is written lowest byte first to match the image: 200 in two bytes becomes 0xC8,
    // 0x00.
    for (int i = 0; i < c.width; ++i)
      broken[c.offset + i] = static_cast<unsigned char>(c.value >> (8 * i));
    EXPECT_FALSE(FindSectionIn(broken, ".v", range));
  }
  // Cuts of each length from 0 to one byte short of the whole are refused. This relies on the
  // builder ending the image with bytes the reader needs; padding at the end would make the
  // longest cuts succeed.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + size);
    EXPECT_FALSE(FindSectionIn(cut, ".v", range)) << size;
  }
}

}  // namespace
}  // namespace ferrit
