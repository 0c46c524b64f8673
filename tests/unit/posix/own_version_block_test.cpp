// The POSIX program's own version block: built from the tool's version,
// carried in an ELF section and found there in the program's file; and the
// ELF reader that finds it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/own_version_block.h"
#include "cli/tool_version.h"
#include "platform/platform.h"
#include "platform/posix/elf_section.h"
#include "tests/support/memory_source.h"
#include "tests/support/elf_builder.h"
#include "tests/support/fixture_tree.h"
#include "version/fixed_file_info_view.h"
#include "version/version_block.h"

namespace ferrit {
namespace {

using platform::ByteRange;
using platform::FindElfSection;
using platform::MemorySource;
using platform::kPathCapacity;

bool FindSectionIn(const std::vector<unsigned char>& bytes,
                   std::string_view name, ByteRange& range) {
  MemorySource image(bytes.data(), bytes.size());
  return FindElfSection(image, name, range);
}

TEST(OwnVersionBlock, CarriesTheToolVersionAndBothChildren) {
  VersionBlockParts parts =
      LocateVersionBlockParts(OwnVersionBlockData(), OwnVersionBlockSize());
  EXPECT_EQ(OwnVersionBlockSize(), parts.root_length);
  ASSERT_NE(kNoPart, parts.fixed_file_info);
  FixedFileInfoView info(OwnVersionBlockData() + parts.fixed_file_info);
  EXPECT_EQ(ToolVersion.major, info.file_version_major());
  EXPECT_EQ(ToolVersion.minor, info.file_version_minor());
  EXPECT_EQ(ToolVersion.revision, info.file_version_revision());
  EXPECT_EQ(ToolVersion.build, info.file_version_build());
  EXPECT_EQ(ToolVersion.build, info.product_version_build());
  EXPECT_NE(kNoPart, parts.string_file_info);
  EXPECT_NE(kNoPart, parts.var_file_info);
}

TEST(OwnVersionBlock, ReadFromTheProgramFile) {
  // The block is read from the file, not from memory: by null and by path.
  std::vector<unsigned char> expected(OwnVersionBlockData(),
                                      OwnVersionBlockData() + OwnVersionBlockSize());
  char own[kPathCapacity];
  ASSERT_GT(platform::GetOwnProgramPath(own, sizeof own), 0u);
  for (const char* name : {static_cast<const char*>(nullptr), static_cast<const char*>(own)}) {
    SCOPED_TRACE(name == nullptr ? "null" : name);
    std::uint32_t size = platform::GetVersionBlockSize(name);
    ASSERT_EQ(expected.size(), size);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(platform::GetVersionBlock(name, size, block.data()));
    EXPECT_EQ(expected, block);
  }
}

TEST(ElfSection, FindsTheNamedSectionInEveryClassAndByteOrder) {
  for (bool wide : {false, true}) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(testing::Message() << (wide ? "64" : "32") << (big ? " big" : " little"));
      test::ElfImage image = test::BuildElfImage(wide, big, ".ferrit.version", "block!");
      std::vector<unsigned char> bytes(image.bytes.begin(), image.bytes.end());
      ByteRange range;
      ASSERT_TRUE(FindSectionIn(bytes, ".ferrit.version", range));
      EXPECT_EQ(image.section, range.offset);
      EXPECT_EQ(6u, range.size);
      EXPECT_FALSE(FindSectionIn(bytes, ".ferrit.versio", range));
      EXPECT_FALSE(FindSectionIn(bytes, ".ferrit.version2", range));
    }
  }
}

TEST(ElfSection, BrokenImagesAreRefused) {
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
  ASSERT_TRUE(FindSectionIn(bytes, ".v", range));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> broken = bytes;
    for (int i = 0; i < c.width; ++i)
      broken[c.offset + i] = static_cast<unsigned char>(c.value >> (8 * i));
    EXPECT_FALSE(FindSectionIn(broken, ".v", range));
  }
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + size);
    EXPECT_FALSE(FindSectionIn(cut, ".v", range)) << size;
  }
}

TEST(VersionFile, FifosAndDevicesAreNeverOpened) {
  // Opening a FIFO for reading waits for a writer; -V must not.
  test::TempTree tree;
  std::string fifo = tree.Path("pipe.exe");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0u, platform::GetVersionBlockSize(fifo.c_str()));
  unsigned char block[16];
  EXPECT_FALSE(platform::GetVersionBlock(fifo.c_str(), sizeof block, block));
  EXPECT_EQ(0u, platform::GetVersionBlockSize("/dev/null"));
  EXPECT_EQ(0u, platform::GetVersionBlockSize("/dev/zero"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ferrit
