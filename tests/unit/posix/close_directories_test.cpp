// Closing directories together: every descriptor they held is closed, and
// nothing else, even a descriptor numbered between theirs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"

namespace ferrit {
namespace {

TEST(CloseDirectories, ClosesTheirDescriptorsAndNoOther) {
  test::TempTree tree;
  tree.Dir("d");
  std::size_t before = test::OpenHandleCount();
  // Opened in this order, numbers run on: three directories, a file that is
  // not theirs, three more, and one more after a second outsider.
  std::vector<platform::Directory> directories(7);
  std::vector<int> outsiders;
  auto open_directory = [&](std::size_t at) {
    ASSERT_EQ(platform::OpenResult::Opened,
              platform::OpenRootDirectory(tree.Path("d"), directories[at]));
  };
  for (std::size_t at = 0; at < 3; ++at) open_directory(at);
  outsiders.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  for (std::size_t at = 3; at < 6; ++at) open_directory(at);
  outsiders.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  open_directory(6);
  ASSERT_EQ(before + 9, test::OpenHandleCount());

  // Handed over out of order, with an empty one among them.
  std::vector<platform::Directory> batch;
  for (std::size_t at : {5u, 0u, 6u, 2u, 4u}) batch.push_back(std::move(directories[at]));
  batch.emplace_back();
  batch.push_back(std::move(directories[1]));
  batch.push_back(std::move(directories[3]));
  platform::CloseDirectories(batch.data(), batch.size());

  for (const platform::Directory& directory : batch) EXPECT_FALSE(directory.is_open());
  EXPECT_EQ(before + 2, test::OpenHandleCount());
  for (int outsider : outsiders) {
    EXPECT_NE(-1, fcntl(outsider, F_GETFD)) << outsider;
    close(outsider);
  }
  EXPECT_EQ(before, test::OpenHandleCount());
}

}  // namespace
}  // namespace ferrit
