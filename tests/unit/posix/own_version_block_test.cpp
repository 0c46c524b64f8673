// The POSIX program's own version block: built from the tool's version,
// carried in an ELF section and found there in the program's file; and the
// file reading behind it, which opens regular files only.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/own_version_block.h"
#include "cli/tool_version.h"
#include "platform/platform.h"
#include "tests/support/fixture_tree.h"
#include "version/fixed_file_info_view.h"
#include "version/load_version_block.h"
#include "version/version_block.h"
#include "version/version_info_exception.h"

namespace ferrit {
namespace {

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
  std::string own;
  ASSERT_TRUE(platform::GetOwnProgramPath(own));
  for (const char* name : {static_cast<const char*>(nullptr), own.c_str()}) {
    SCOPED_TRACE(name == nullptr ? "null" : name);
    VersionBlockBytes block = LoadVersionBlock(name);
    ASSERT_NE(nullptr, block.data);
    ASSERT_EQ(expected.size(), block.size);
    EXPECT_EQ(expected, std::vector<unsigned char>(block.data.get(),
                                                   block.data.get() + block.size));
  }
}

TEST(VersionFile, FifosAndDevicesAreNeverOpened) {
  // Opening a FIFO for reading waits for a writer; -V must not.
  test::TempTree tree;
  std::string fifo = tree.Path("pipe.exe");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  auto start = std::chrono::steady_clock::now();
  platform::FileOpener opener;
  for (const char* name : {fifo.c_str(), "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(name);
    platform::FileSource file;
    EXPECT_FALSE(file.Open(opener, nullptr, name));
    EXPECT_THROW(LoadVersionBlock(name), version_info_exception);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(VersionFile, OpenedByNameInItsDirectoryNeverThroughALink) {
  test::TempTree tree;
  tree.File("dir/file.exe", 5);
  ASSERT_EQ(0, symlink("file.exe", tree.Path("dir/to_file.exe").c_str()));
  ASSERT_EQ(0, symlink("/dev/null", tree.Path("dir/to_null.exe").c_str()));
  platform::Directory directory;
  ASSERT_EQ(platform::OpenResult::Opened,
            platform::OpenRootDirectory(tree.Path("dir"), directory));
  // The directory's descriptor names it: the current directory is elsewhere.
  platform::FileOpener opener;
  platform::FileSource file;
  ASSERT_TRUE(file.Open(opener, &directory, "file.exe"));
  EXPECT_EQ(5u, file.size());
  unsigned char byte = 0;
  EXPECT_TRUE(file.Read(4, &byte, 1));
  EXPECT_FALSE(file.Read(4, &byte, 2));
  for (const char* link : {"to_file.exe", "to_null.exe", "missing.exe"}) {
    SCOPED_TRACE(link);
    platform::FileSource refused;
    EXPECT_FALSE(refused.Open(opener, &directory, link));
  }
}

}  // namespace
}  // namespace ferrit
