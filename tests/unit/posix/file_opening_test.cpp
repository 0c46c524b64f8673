// A file is opened for reading only when it is a regular file: in one call
// where the system opens regular files alone, else first as a place alone
// and then again through procfs's table of this process's descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "platform/posix/place_reopen.h"
#include "platform/posix/regular_open.h"
#include "tests/support/fixture_tree.h"

namespace ferrit::platform::posix {
namespace {

// A descriptor, closed when the test is done with it.
struct Descriptor {
  explicit Descriptor(int number) : number(number) {}
  ~Descriptor() {
    if (number >= 0) close(number);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int number;
};

off_t SizeOf(int descriptor) {
  struct stat info {};
  EXPECT_EQ(0, fstat(descriptor, &info));
  return info.st_size;
}

TEST(RegularOpen, OpensRegularFilesAloneWithoutWaiting) {
  if (!RegularOpenWorks()) GTEST_SKIP() << "this system's openat2 has no such flag";
  test::TempTree tree;
  tree.File("dir/file", 7);
  tree.Dir("dir/sub");
  ASSERT_EQ(0, mkfifo(tree.Path("dir/fifo").c_str(), 0600));
  ASSERT_EQ(0, symlink("file", tree.Path("dir/link").c_str()));
  Descriptor dir(open(tree.Path("dir").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(dir.number, 0);

  Descriptor file(OpenRegular(dir.number, "file"));
  ASSERT_GE(file.number, 0);
  EXPECT_EQ(7, SizeOf(file.number));
  auto start = std::chrono::steady_clock::now();
  for (const char* name : {"fifo", "sub", "link", "missing"}) {
    SCOPED_TRACE(name);
    Descriptor refused(OpenRegular(dir.number, name));
    EXPECT_EQ(-1, refused.number);
  }
  Descriptor device(OpenRegular(AT_FDCWD, "/dev/null"));
  EXPECT_EQ(-1, device.number);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(PlaceReopen, OnlyThroughThisProcesssOwnTableOnProcfs) {
  test::TempTree tree;
  tree.File("file", 7);
  tree.File("decoy", 3);
  Descriptor place(open(tree.Path("file").c_str(), O_PATH | O_CLOEXEC));
  ASSERT_GE(place.number, 0);

  Descriptor table(OpenDescriptorTable());
  ASSERT_GE(table.number, 0);
  Descriptor file(ReopenPlace(table.number, place.number));
  ASSERT_GE(file.number, 0);
  EXPECT_EQ(7, SizeOf(file.number));

  // A directory that is not procfs, though each number leads to a file, as
  // anything mounted over /proc could make it.
  tree.Dir("fake");
  for (int number = 0; number < 64; ++number)
    ASSERT_EQ(0, symlink(tree.Path("decoy").c_str(),
                         tree.Path("fake/" + std::to_string(number)).c_str()));
  Descriptor fake(OpenDescriptorTable(tree.Path("fake").c_str()));
  EXPECT_EQ(-1, fake.number);
  // Procfs, but another process's table, as a bind mount over ours would be.
  if (getpid() != 1) {
    Descriptor other(OpenDescriptorTable("/proc/1/fd"));
    EXPECT_EQ(-1, other.number);
  }
}

TEST(FileSource, ReadsTheWholeFileWhateverItsSizeWasFirstLearnedBy) {
  test::TempTree tree;
  std::string small = "12345";
  std::string large(10000, 'x');
  for (std::size_t at = 0; at < large.size(); ++at)
    large[at] = static_cast<char>('a' + at % 26);
  tree.FileWithContent("small", small);
  tree.FileWithContent("large", large);
  Directory directory;
  ASSERT_EQ(OpenResult::Opened, OpenRootDirectory(tree.Path(""), directory));
  FileOpener opener;
  char bytes[256];
  // Read first: within the first page, the page tells where the file ends.
  {
    FileSource file;
    ASSERT_TRUE(file.Open(opener, &directory, "small"));
    EXPECT_FALSE(file.Read(4, bytes, 2));
    ASSERT_TRUE(file.Read(0, bytes, 5));
    EXPECT_EQ(small, std::string(bytes, 5));
    EXPECT_EQ(5u, file.size());
  }
  {
    FileSource file;
    ASSERT_TRUE(file.Open(opener, &directory, "large"));
    ASSERT_TRUE(file.Read(4000, bytes, 200));  // across the first page's end
    EXPECT_EQ(large.substr(4000, 200), std::string(bytes, 200));
    EXPECT_TRUE(file.Read(9999, bytes, 1));
    EXPECT_FALSE(file.Read(9999, bytes, 2));
    EXPECT_EQ(10000u, file.size());
  }
  // Size first.
  {
    FileSource file;
    ASSERT_TRUE(file.Open(opener, &directory, "large"));
    EXPECT_EQ(10000u, file.size());
    ASSERT_TRUE(file.Read(0, bytes, 26));
    EXPECT_EQ(large.substr(0, 26), std::string(bytes, 26));
    EXPECT_FALSE(file.Read(10000, bytes, 1));
  }
}

}  // namespace
}  // namespace ferrit::platform::posix
