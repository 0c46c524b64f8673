// Where the version layer finds the block in a file's bytes when the
// platform has no version service: a PE image's version resource, or the
// section of a program built with this code.
#include "version/load_version_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/elf_builder.h"
#include "tests/support/memory_source.h"
#include "tests/support/pe_builder.h"
#include "version/own_version_section.h"

namespace ferrit {
namespace {

TEST(ImageVersionBlock, FoundInAPeResourceOrTheOwnSectionOfAnElfFile) {
  const std::string block = test::BuildVersionBlock({});
  test::PeOptions versioned;
  versioned.version_block = block;
  const test::PeImage pe = test::BuildPeImage(versioned);
  const test::ElfImage own =
      test::BuildElfImage(true, false, kOwnVersionSectionName, block);
  const test::ElfImage other = test::BuildElfImage(true, false, ".data", block);
  const struct {
    const char* what;
    std::string bytes;
    bool found;
    std::size_t offset;
  } cases[] = {
      {"PE image", pe.bytes, true, pe.block},
      {"ELF file with the section", own.bytes, true, own.section},
      {"ELF file without it", other.bytes, false, 0},
      {"PE image without resources", test::BuildPeImage({}).bytes, false, 0},
      {"text", "MZ and \177ELF are not enough\n", false, 0},
      {"empty", "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
    MemorySource image(bytes.data(), bytes.size());
    ByteRange range;
    ASSERT_EQ(c.found, FindImageVersionBlock(image, range));
    if (!c.found) continue;
    EXPECT_EQ(c.offset, range.offset);
    EXPECT_EQ(block, c.bytes.substr(range.offset, range.size));
  }
}

}  // namespace
}  // namespace ferrit
