// A file opened as a place alone is read only through procfs's table of
// descriptors, and only when what opens is that very regular file.
#include "platform/posix/place_reopen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(0, lstat(path.c_str(), &info)) << path;
  return info;
}

TEST(PlaceReopen, OnlyThroughProcfs) {
  test::TempTree tree;
  tree.File("file", 7);
  tree.File("decoy", 3);
  Descriptor place(open(tree.Path("file").c_str(), O_PATH | O_CLOEXEC));
  ASSERT_GE(place.number, 0);
  struct stat place_info = StatOf(tree.Path("file"));
  struct stat info;

  Descriptor table(open(kDescriptorTable, O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(table.number, 0);
  Descriptor file(ReopenPlace(table.number, place.number, place_info, info));
  ASSERT_GE(file.number, 0);
  EXPECT_EQ(7, info.st_size);

  // A directory that is not procfs, though its number leads to a file, as
  // anything mounted over /proc could make it.
  tree.Dir("fake");
  ASSERT_EQ(0, symlink(tree.Path("decoy").c_str(),
                       tree.Path("fake/" + std::to_string(place.number)).c_str()));
  Descriptor fake(open(tree.Path("fake").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(fake.number, 0);
  EXPECT_EQ(-1, ReopenPlace(fake.number, place.number, place_info, info));
}

TEST(PlaceReopen, TheVeryRegularFileOfThePlace) {
  test::TempTree tree;
  tree.File("file", 7);
  tree.File("copy", 7);
  ASSERT_EQ(0, link(tree.Path("file").c_str(), tree.Path("hard link").c_str()));
  ASSERT_EQ(0, mkfifo(tree.Path("fifo").c_str(), 0600));
  struct stat file = StatOf(tree.Path("file"));
  EXPECT_TRUE(IsFileOfPlace(file, StatOf(tree.Path("hard link"))));
  EXPECT_FALSE(IsFileOfPlace(file, StatOf(tree.Path("copy"))));
  struct stat fifo = StatOf(tree.Path("fifo"));
  EXPECT_FALSE(IsFileOfPlace(fifo, fifo));
  // Another device with the same inode number is another file.
  struct stat elsewhere = file;
  elsewhere.st_dev ^= 1;
  EXPECT_FALSE(IsFileOfPlace(file, elsewhere));
}

}  // namespace
}  // namespace ferrit::platform::posix
