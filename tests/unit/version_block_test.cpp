// The walk over a version block: where the fixed file information and the
// children are found, and what a broken block does.
#include "version/version_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pe_builder.h"
#include "version/fixed_file_info_view.h"
#include "version/version_info_exception.h"

namespace ferrit {
namespace {

using test::BlockFault;
using test::BuildVersionBlock;
using test::ChildOrder;
using test::Poke;
using test::VersionBlockOptions;

// The block in an allocation of exactly its size, so that a sanitizer
// build catches any read past its end.
VersionBlockParts Locate(const std::string& block) {
  std::vector<unsigned char> exact(block.begin(), block.end());
  return LocateVersionBlockParts(exact.data(), exact.size());
}

std::string Key(const std::string& block, std::size_t node) {
  std::string key;
  for (std::size_t i = node + 6; i + 1 < block.size() && block[i] != 0; i += 2)
    key += block[i];
  return key;
}

TEST(VersionBlock, FindsFixedInfoAndChildren) {
  struct Case {
    ChildOrder order;
    BlockFault fault;
    bool string_file_info;
    bool var_file_info;
  } cases[] = {
      {ChildOrder::StringThenVar, BlockFault::None, true, true},
      {ChildOrder::VarThenString, BlockFault::None, true, true},
      // A child of another name ends the walk: nothing behind it is seen.
      {ChildOrder::UnknownFirst, BlockFault::None, false, false},
      // Broken children end the walk without looping or reading past the end.
      {ChildOrder::StringThenVar, BlockFault::ZeroLengthChild, false, false},
      {ChildOrder::StringThenVar, BlockFault::ChildPastEnd, true, false},
      {ChildOrder::VarThenString, BlockFault::ChildPastEnd, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << static_cast<int>(c.order)
                                    << ", fault " << static_cast<int>(c.fault));
    VersionBlockOptions options;
    options.order = c.order;
    options.fault = c.fault;
    const std::string block = BuildVersionBlock(options);
    VersionBlockParts parts = Locate(block);
    EXPECT_EQ(static_cast<std::uint16_t>((block[0] & 0xFF) | (block[1] & 0xFF) << 8),
              parts.root_length);
    EXPECT_EQ(6u, parts.root_key);
    EXPECT_EQ(40u, parts.fixed_file_info);
    EXPECT_EQ(test::kFirstChildOffset, parts.first_child);
    EXPECT_EQ(c.string_file_info, parts.string_file_info != kNoPart);
    EXPECT_EQ(c.var_file_info, parts.var_file_info != kNoPart);
    if (parts.string_file_info != kNoPart) {
      EXPECT_EQ("StringFileInfo", Key(block, parts.string_file_info));
    }
    if (parts.var_file_info != kNoPart) {
      EXPECT_EQ("VarFileInfo", Key(block, parts.var_file_info));
    }
  }
}

TEST(VersionBlock, FixedInfoOutsideTheRootFailsTheReader) {
  VersionBlockOptions cut;
  cut.fault = BlockFault::FixedInfoPastEnd;
  VersionBlockOptions short_value;
  short_value.fault = BlockFault::ShortRootValue;
  std::string whole = BuildVersionBlock({});
  std::string unterminated_key = whole.substr(0, 36);  // no room for the NUL
  Poke(unterminated_key, 0, unterminated_key.size(), 2);
  std::string short_root = whole;  // the block is long, the root is not
  Poke(short_root, 0, 80, 2);
  for (const std::string& block :
       {BuildVersionBlock(cut), BuildVersionBlock(short_value), unterminated_key,
        short_root, std::string(), std::string(1, '\x5C')}) {
    SCOPED_TRACE(testing::Message() << "block of " << block.size() << " bytes");
    EXPECT_THROW(Locate(block), version_info_exception);
  }
}

TEST(VersionBlock, ZeroRootLengthLocatesNothing) {
  VersionBlockOptions options;
  options.fault = BlockFault::ZeroRootLength;
  VersionBlockParts parts = Locate(BuildVersionBlock(options));
  EXPECT_EQ(0u, parts.root_length);
  EXPECT_EQ(kNoPart, parts.fixed_file_info);
  EXPECT_EQ(kNoPart, parts.string_file_info);
}

TEST(VersionBlock, EveryCutOfABlockStaysInside) {
  // However short the block the walk is given, it finds only children that
  // lie wholly inside it.
  const std::string whole = BuildVersionBlock({});
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    std::string cut = whole.substr(0, size);
    VersionBlockParts parts;
    try {
      parts = Locate(cut);
    } catch (const version_info_exception&) {
      EXPECT_LT(size, 92u);
      continue;
    }
    EXPECT_GE(size, 92u);
    if (parts.string_file_info != kNoPart) {
      EXPECT_LE(parts.string_file_info + ReadLittle16(
                                             reinterpret_cast<const unsigned char*>(cut.data()) +
                                             parts.string_file_info),
                size);
    }
    EXPECT_EQ(parts.var_file_info != kNoPart, size == whole.size());
  }
}

TEST(VersionBlock, KeysCompareExactlyAndInsideTheirNode) {
  std::string block = BuildVersionBlock({});
  const std::size_t first = test::kFirstChildOffset;
  // "StringFileInfo" with a lower-case s is another name.
  std::string lower = block;
  lower[first + 6] = 's';
  EXPECT_EQ(kNoPart, Locate(lower).string_file_info);
  // A node too short to hold its own key: the name lies outside it.
  std::string short_node = block;
  Poke(short_node, first, 12, 2);
  EXPECT_EQ(kNoPart, Locate(short_node).string_file_info);
}

TEST(FixedFileInfoView, SplitsTheFields) {
  VersionBlockOptions options;
  options.file_version = {1, 14, 4, 58};
  options.product_version = {65535, 0, 1, 65534};
  options.file_flags_mask = 0x3F;
  options.file_flags = 0xFFFFFFC1;  // not masked
  options.file_os = 0x00040004;
  options.file_type = 2;
  options.file_subtype = 7;
  options.file_date = 0x0123456789ABCDEFULL;
  std::string block = BuildVersionBlock(options);
  FixedFileInfoView view(reinterpret_cast<const unsigned char*>(block.data()) + 40);
  EXPECT_EQ(1, view.file_version_major());
  EXPECT_EQ(14, view.file_version_minor());
  EXPECT_EQ(4, view.file_version_revision());
  EXPECT_EQ(58, view.file_version_build());
  EXPECT_EQ(65535, view.product_version_major());
  EXPECT_EQ(0, view.product_version_minor());
  EXPECT_EQ(1, view.product_version_revision());
  EXPECT_EQ(65534, view.product_version_build());
  EXPECT_EQ(0x3Fu, view.file_flags_mask());
  EXPECT_EQ(0xFFFFFFC1u, view.file_flags());
  EXPECT_EQ(0x00040004u, view.file_os());
  EXPECT_EQ(2u, view.file_type());
  EXPECT_EQ(7u, view.file_subtype());
  EXPECT_EQ(0x0123456789ABCDEFULL, view.file_date());
}

}  // namespace
}  // namespace ferrit
