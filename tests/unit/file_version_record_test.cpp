// Version records of real files: PE images made by the tests, read through
// the platform's version service on Windows and by ferrit's own PE reader
// elsewhere, and files without version information.
#include "version/file_version_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cli/tool_version.h"
#include "platform/platform.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/pe_builder.h"
#include "version/load_version_block.h"
#include "version/version_resource_reader.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ferrit {
namespace {

using test::BlockFault;
using test::ChildOrder;
using test::PeBits;
using test::VersionBlockOptions;
using test::VersionQuad;

using Record = std::unique_ptr<FileVersionRecord, decltype(&FreeFileVersionRecord)>;

Record Read(const std::string& path) {
  return Record(ReadFileVersionRecord(path.c_str()), &FreeFileVersionRecord);
}
Record ReadOwn() { return Record(ReadFileVersionRecord(nullptr), &FreeFileVersionRecord); }

const PeBits kBothBits[] = {PeBits::Pe32, PeBits::Pe32Plus};

const char* BitsName(PeBits bits) { return bits == PeBits::Pe32 ? "PE32" : "PE32+"; }

class VersionFiles : public ::testing::Test {
 protected:
  // Writes a PE image with the block that `options` describe.
  std::string WritePe(const std::string& name, const VersionBlockOptions& options,
                      PeBits bits = PeBits::Pe32Plus) {
    test::PeOptions pe;
    pe.bits = bits;
    pe.version_block = test::BuildVersionBlock(options);
    tree.FileWithContent(name, test::BuildPeImage(pe).bytes);
    return tree.Path(name);
  }
  test::TempTree tree;
};

TEST_F(VersionFiles, RecordHoldsNumbersAndTexts) {
  const struct {
    VersionQuad version;
    const char* text;
  } versions[] = {
      {{1, 14, 4, 58}, "1.14.04.0058"},
      {{5, 1, 2600, 2180}, "5.1.2600.2180"},
      {{0, 0, 0, 0}, "0.0.00.0000"},
      {{1, 2, 345, 6}, "1.2.345.0006"},
      {{65535, 65535, 65535, 65535}, "65535.65535.65535.65535"},
  };
  constexpr std::size_t kCount = sizeof versions / sizeof versions[0];
  for (PeBits bits : kBothBits) {
    for (std::size_t i = 0; i < kCount; ++i) {
      // The product version is the next row's, so the two never agree.
      const auto& file = versions[i];
      const auto& product = versions[(i + 1) % kCount];
      SCOPED_TRACE(testing::Message() << BitsName(bits) << " " << file.text);
      VersionBlockOptions options;
      options.file_version = file.version;
      options.product_version = product.version;
      options.file_flags_mask = 0x3F;
      options.file_flags = 0x2A;
      options.file_os = 0x40004;
      options.file_type = 2;
      options.file_subtype = 3;
      options.file_date = 0x01D2000012345678ULL;
      Record record = Read(WritePe("v" + std::to_string(i) + ".dll", options, bits));
      ASSERT_NE(nullptr, record);
      EXPECT_EQ(file.version.major, record->file_version_major);
      EXPECT_EQ(file.version.minor, record->file_version_minor);
      EXPECT_EQ(file.version.revision, record->file_version_revision);
      EXPECT_EQ(file.version.build, record->file_version_build);
      EXPECT_EQ(product.version.major, record->product_version_major);
      EXPECT_EQ(product.version.minor, record->product_version_minor);
      EXPECT_EQ(product.version.revision, record->product_version_revision);
      EXPECT_EQ(product.version.build, record->product_version_build);
      EXPECT_STREQ(file.text, record->file_version_text);
      EXPECT_EQ(std::strlen(file.text), record->file_version_text_length);
      EXPECT_STREQ(product.text, record->product_version_text);
      EXPECT_EQ(std::strlen(product.text), record->product_version_text_length);
      EXPECT_EQ(0x3Fu, record->file_flags_mask);
      EXPECT_EQ(0x2Au, record->file_flags);
      EXPECT_EQ(0x40004u, record->file_os);
      EXPECT_EQ(2u, record->file_type);
      EXPECT_EQ(3u, record->file_subtype);
      EXPECT_EQ(0x12345678u, record->file_date_low);
      EXPECT_EQ(0x01D20000u, record->file_date_high);
      EXPECT_EQ(0u, record->reserved[0]);
      EXPECT_EQ(0u, record->reserved[1]);
      // One block: the fixed part, then each text in a slot of its length
      // and terminator rounded up to 4 bytes.
      const char* slots = reinterpret_cast<const char*>(record.get() + 1);
      const std::size_t file_slot = (std::strlen(file.text) + 1 + 3) / 4 * 4;
      EXPECT_EQ(slots, record->file_version_text);
      EXPECT_EQ(slots + file_slot, record->product_version_text);
      // The text alone, as the verbose line's column reads it; a room too
      // small for it gives none.
      std::string path = tree.Path("v" + std::to_string(i) + ".dll");
      char text[32];
      ASSERT_TRUE(ReadFileVersionText(path.c_str(), text, sizeof text));
      EXPECT_STREQ(file.text, text);
      EXPECT_FALSE(ReadFileVersionText(path.c_str(), text, std::strlen(file.text)));
    }
  }
}

TEST_F(VersionFiles, ChildrenInAnyOrderAndBrokenChildrenKeepTheRecord) {
  // The walk over the children never decides whether there is a record;
  // a broken child only ends the walk.
  const struct {
    ChildOrder order;
    BlockFault fault;
    bool string_file_info;
    bool var_file_info;
  } cases[] = {
      {ChildOrder::StringThenVar, BlockFault::None, true, true},
      {ChildOrder::VarThenString, BlockFault::None, true, true},
      {ChildOrder::UnknownFirst, BlockFault::None, false, false},
      {ChildOrder::StringThenVar, BlockFault::ZeroLengthChild, false, false},
      {ChildOrder::StringThenVar, BlockFault::ChildPastEnd, true, false},
  };
  int index = 0;
  for (PeBits bits : kBothBits) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << BitsName(bits) << " order "
                                      << static_cast<int>(c.order) << " fault "
                                      << static_cast<int>(c.fault));
      VersionBlockOptions options;
      options.file_version = {5, 1, 2600, 2180};
      options.order = c.order;
      options.fault = c.fault;
      std::string path = WritePe("c" + std::to_string(index++) + ".dll", options, bits);
      VersionResourceReader reader(path.c_str());
      ASSERT_NE(0, reader.block_length());
      EXPECT_EQ(2600, reader.fixed_file_info().file_version_revision());
      EXPECT_EQ(c.string_file_info, reader.string_file_info_node() != nullptr);
      EXPECT_EQ(c.var_file_info, reader.var_file_info_node() != nullptr);
      Record record = Read(path);
      ASSERT_NE(nullptr, record);
      EXPECT_STREQ("5.1.2600.2180", record->file_version_text);
    }
  }
}

TEST_F(VersionFiles, BrokenRootGivesNoRecord) {
  // Windows hands out the block in a buffer of its own size, larger than
  // the resource, and writes a signature behind the root's stated length:
  // a resource cut inside the fixed information reads as one followed by
  // zeros, and a root length of 0 is overwritten. There such files need
  // only be read safely; a root too short for the fixed information fails
  // on both platforms.
  const struct {
    BlockFault fault;
    bool no_record_on_windows;
  } cases[] = {
      {BlockFault::ShortRootValue, true},
      {BlockFault::FixedInfoPastEnd, false},
      {BlockFault::ZeroRootLength, false},
  };
  int index = 0;
  for (PeBits bits : kBothBits) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << BitsName(bits) << " fault "
                                      << static_cast<int>(c.fault));
      VersionBlockOptions options;
      options.fault = c.fault;
      Record record = Read(WritePe("b" + std::to_string(index++) + ".dll", options, bits));
      if (!platform::kHasVersionService || c.no_record_on_windows) {
        EXPECT_EQ(nullptr, record);
      }
    }
  }
}

TEST_F(VersionFiles, NoVersionInformationGivesNoRecord) {
  test::PeOptions no_resources;
  tree.FileWithContent("plain.dll", test::BuildPeImage(no_resources).bytes);
  test::PeOptions other_type;  // a manifest only (resource type 24)
  other_type.version_block = test::BuildVersionBlock({});
  other_type.resource_type = 24;
  tree.FileWithContent("manifest.dll", test::BuildPeImage(other_type).bytes);
  tree.FileWithContent("notes.txt", "MZ is not enough\n");
  tree.File("empty.exe", 0);
  tree.Dir("folder.dll");
  for (const char* name :
       {"plain.dll", "manifest.dll", "notes.txt", "empty.exe", "folder.dll", "missing.dll"}) {
    SCOPED_TRACE(name);
    std::string path = tree.Path(name);
    EXPECT_EQ(nullptr, Read(path));
    char text[32];
    EXPECT_FALSE(ReadFileVersionText(path.c_str(), text, sizeof text));
    // The summary and the column ask first, and that look throws nothing;
    // the reader asked for the block still throws.
    EXPECT_NO_THROW(EXPECT_FALSE(FindVersionBlock(path.c_str()).found));
    EXPECT_THROW(VersionResourceReader reader(path.c_str()), version_info_exception);
  }
}

TEST(OwnVersion, NullNameReadsTheRunningProgram) {
  Record record = ReadOwn();
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(ToolVersion.major, record->file_version_major);
  EXPECT_EQ(ToolVersion.minor, record->file_version_minor);
  EXPECT_EQ(ToolVersion.revision, record->file_version_revision);
  EXPECT_EQ(ToolVersion.build, record->file_version_build);
  EXPECT_STREQ("1.14.04.0058", record->file_version_text);
  EXPECT_STREQ("1.14.04.0058", record->product_version_text);
  char text[32];
  EXPECT_TRUE(ReadFileVersionText(nullptr, text, sizeof text));
  EXPECT_STREQ("1.14.04.0058", text);
  VersionResourceReader reader(nullptr);
  EXPECT_NE(nullptr, reader.string_file_info_node());
  EXPECT_NE(nullptr, reader.var_file_info_node());
}

std::uint64_t DateOf(const FileVersionRecord& record) {
  return static_cast<std::uint64_t>(record.file_date_high) << 32 | record.file_date_low;
}

TEST_F(VersionFiles, BlockDateIsKept) {
  VersionBlockOptions options;
  options.file_date = 0x01C8000000000001ULL;
  Record record = Read(WritePe("dated.dll", options));
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(0x01C8000000000001ULL, DateOf(*record));
}

TEST_F(VersionFiles, ZeroBlockDateTakesTheCreationTime) {
  // The file's last write is set to 2005 after it was made, so a creation
  // time tells itself apart from the last-write time.
  std::string path = WritePe("undated.dll", {});
  std::uint64_t created = 0;
  bool kept = platform::GetFileCreationTime(path.c_str(), created);
  Record record = Read(path);
  ASSERT_NE(nullptr, record);
  if (kept) {
    EXPECT_EQ(created, DateOf(*record));
#if !defined(_WIN32)
    // Wine gives the last-write time as the creation time, so the two can
    // be told apart only natively.
    EXPECT_GT(created, test::kFixedFileTime);
#endif
  } else {
    EXPECT_EQ(0u, DateOf(*record));
  }
  std::uint64_t read = 1;
  EXPECT_EQ(kept, ReadFileCreationTime(path.c_str(), read));
  if (kept) {
    EXPECT_EQ(created, read);
  }
  std::uint64_t untouched = 7;
  EXPECT_FALSE(ReadFileCreationTime(tree.Path("missing.dll").c_str(), untouched));
  EXPECT_EQ(7u, untouched);
}

#if defined(_WIN32)
TEST_F(VersionFiles, ZeroBlockDateStaysZeroWhenTheFileCannotBeOpened) {
  // Another handle that writes to the file: opening it for reading with read
  // sharing only fails, by name and by the path the module search finds.
  std::string path = WritePe("busy.dll", {});
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  Record record = Read(path);
  CloseHandle(writer);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(0u, DateOf(*record));
}
#endif

}  // namespace
}  // namespace ferrit
