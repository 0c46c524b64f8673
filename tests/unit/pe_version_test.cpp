// ferrit's own reader of PE version resources, over images made by the tests
// and broken field by field.
#include "version/pe_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_source.h"
#include "tests/support/pe_builder.h"

namespace ferrit {
namespace {

using test::BuildPeImage;
using test::PeBits;
using test::PeImage;
using test::PeOptions;
using test::Poke;

// The image in an allocation of exactly its size, so that a sanitizer build
// catches any read past its end.
bool Find(const std::string& bytes, ByteRange& range) {
  std::vector<unsigned char> exact(bytes.begin(), bytes.end());
  MemorySource image(exact.data(), exact.size());
  return FindPeVersionResource(image, range);
}

PeImage Versioned(PeBits bits, std::string block = test::BuildVersionBlock({})) {
  PeOptions options;
  options.bits = bits;
  options.version_block = std::move(block);
  return BuildPeImage(options);
}

TEST(PeVersion, FindsTheBlockInBothImageKinds) {
  for (PeBits bits : {PeBits::Pe32, PeBits::Pe32Plus}) {
    SCOPED_TRACE(bits == PeBits::Pe32 ? "PE32" : "PE32+");
    const std::string block = test::BuildVersionBlock({});
    PeImage image = Versioned(bits, block);
    ByteRange range;
    ASSERT_TRUE(Find(image.bytes, range));
    EXPECT_EQ(image.block, range.offset);
    EXPECT_EQ(block, image.bytes.substr(range.offset, range.size));
  }
}

TEST(PeVersion, NoVersionResource) {
  PeOptions none;
  PeOptions other_type;
  other_type.version_block = test::BuildVersionBlock({});
  other_type.resource_type = 24;
  ByteRange range;
  EXPECT_FALSE(Find(BuildPeImage(none).bytes, range));
  EXPECT_FALSE(Find(BuildPeImage(other_type).bytes, range));
  EXPECT_FALSE(Find("", range));
  EXPECT_FALSE(Find("MZ", range));
}

TEST(PeVersion, BrokenFieldsAreRefused) {
  // Each case changes one field of a good 64-bit image; none may be
  // followed outside the image or outside the section's file data.
  const PeImage good = Versioned(PeBits::Pe32Plus);
  const std::size_t nt = good.nt_headers;
  const std::size_t optional = good.optional_header;
  const std::size_t section = good.section_table;
  const std::size_t root = good.resource_root;
  const struct {
    const char* what;
    std::size_t offset;
    std::uint64_t value;
    int width;
  } cases[] = {
      {"DOS signature", 0, 'Z', 1},
      {"PE header beyond the file", 0x3C, 0xFFFFFFF0, 4},
      {"PE header at the file's start", 0x3C, 0, 4},  // "MZ" is no "PE\0\0"
      {"PE signature", nt + 2, 1, 1},
      {"optional header kind", optional, 0x107, 2},
      {"optional header too small for the resource entry", nt + 20, 128, 2},
      {"two data directories only", optional + 108, 2, 4},
      {"no resource table", optional + 112 + 16, 0, 4},
      {"resource table outside every section", optional + 112 + 16, 0x9000, 4},
      {"no sections", nt + 6, 0, 2},
      {"section table beyond the file", nt + 20, 0xFFF0, 2},
      {"section data beyond the file", section + 20, 0x7FFFFFF0, 4},
      {"section data ends before the block", section + 16, 0x60, 4},
      {"virtual size ends before the block", section + 8, 0x60, 4},
      {"type directory entries beyond the section", root + 14, 0xFFFF, 2},
      {"type is a name", root + 16, 0x80000010, 4},
      {"type entry is no directory", root + 20, 0x18, 4},
      {"type directory is empty", root + 14, 0, 2},
      {"name directory beyond the section", root + 20, 0x80007FF0, 4},
      {"name entry is no directory", root + 24 + 20, 0x30, 4},
      {"language entry is a directory", root + 48 + 20, 0x80000048, 4},
      {"data entry beyond the section", root + 48 + 20, 0x7FFF0000, 4},
      {"data address outside every section", root + 0x48, 0x20000, 4},
      {"data reaches past the section", root + 0x48 + 4, 0x1000, 4},
      {"data of no bytes", root + 0x48 + 4, 0, 4},
      {"data address wraps around", root + 0x48, 0xFFFFFFF0, 4},
  };
  ByteRange range;
  ASSERT_TRUE(Find(good.bytes, range));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string broken = good.bytes;
    Poke(broken, c.offset, c.value, c.width);
    EXPECT_FALSE(Find(broken, range));
  }
}

TEST(PeVersion, NamedTypesAreSkippedAndTheFirstNameAndLanguageTaken) {
  PeImage image = Versioned(PeBits::Pe32);
  // Turn the one type entry into a named entry: nothing numbered is left.
  std::string named = image.bytes;
  Poke(named, image.resource_root + 12, 1, 2);
  Poke(named, image.resource_root + 14, 0, 2);
  ByteRange range;
  EXPECT_FALSE(Find(named, range));
  // The name and the language are taken whatever their numbers.
  std::string renamed = image.bytes;
  Poke(renamed, image.resource_root + 24 + 16, 7, 4);
  Poke(renamed, image.resource_root + 48 + 16, 0x407, 4);
  EXPECT_TRUE(Find(renamed, range));
}

TEST(PeVersion, EveryCutOfAnImageStaysInside) {
  // An image cut anywhere is read only up to the cut: the block is found
  // exactly when all of it survives.
  const PeImage image = Versioned(PeBits::Pe32);
  const std::size_t block_end = image.block + test::BuildVersionBlock({}).size();
  for (std::size_t size = 0; size <= image.bytes.size(); ++size) {
    ByteRange range;
    ASSERT_EQ(size >= block_end, Find(image.bytes.substr(0, size), range)) << size;
  }
}

TEST(PeVersion, LongResourcesAreCut) {
  std::string big = test::BuildVersionBlock({});
  big.resize(100000, '\0');
  PeImage image = Versioned(PeBits::Pe32Plus, big);
  ByteRange range;
  ASSERT_TRUE(Find(image.bytes, range));
  EXPECT_EQ(kMaxVersionBlockSize, range.size);
}

}  // namespace
}  // namespace ferrit
