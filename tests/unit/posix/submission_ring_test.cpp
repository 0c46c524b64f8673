// Closing in batches: every descriptor is really closed, each thread has a
// ring of its own, and the ring itself holds no descriptor.
#include "platform/posix/submission_ring.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"

namespace ferrit::platform::posix {
namespace {

constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsOpen(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

TEST(SubmissionRing, ClosesEveryDescriptorOfBatchesOfAnySize) {
  test::TempTree tree;
  tree.Dir("a");
  std::size_t before = test::OpenHandleCount();
  // More than one batch, one, and none; with and without a ring.
  for (std::size_t count : {SubmissionRing::kBatch * 2 + 3, std::size_t{1},
                            std::size_t{0}}) {
    SCOPED_TRACE(count);
    std::vector<int> descriptors;
    for (std::size_t i = 0; i < count; ++i) {
      descriptors.push_back(open(tree.Path("a").c_str(), kFlags));
      ASSERT_GE(descriptors.back(), 0);
    }
    CloseAll(descriptors.data(), descriptors.size());
    for (int descriptor : descriptors) EXPECT_FALSE(IsOpen(descriptor));
    EXPECT_EQ(test::OpenHandleCount(), before);
  }
}

TEST(SubmissionRing, EachThreadHasItsOwn) {
  test::TempTree tree;
  tree.Dir("a");
  std::size_t before = test::OpenHandleCount();
  auto open_and_close = [&] {
    for (int round = 0; round < 50; ++round) {
      int descriptors[8];
      for (int& descriptor : descriptors)
        descriptor = open(tree.Path("a").c_str(), kFlags);
      // Numbers are reused by the other thread at once: only the count
      // at the end tells.
      CloseAll(descriptors, std::size(descriptors));
    }
  };
  std::thread other(open_and_close);
  open_and_close();
  other.join();
  EXPECT_EQ(test::OpenHandleCount(), before);
}

// A thread whose first ring came while the process had no descriptor to
// spare gets one once it has, and the last few of a search are closed
// without one, in a thread that has none.
TEST(SubmissionRing, ShortOfDescriptorsIsNoLastingRefusal) {
  if (!kRingsInThisBuild) {
    EXPECT_EQ(SubmissionRing::OfThisThread(), nullptr);
    return;
  }
  bool offered = false;
  std::thread([&] { offered = SubmissionRing::OfThisThread() != nullptr; }).join();
  if (!offered) GTEST_SKIP() << "this system offers no io_uring";
  test::TempTree tree;
  tree.Dir("a");
  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  std::thread([&] {
    // Every descriptor the limit allows is taken: a ring cannot be had.
    struct rlimit low = saved;
    low.rlim_cur = test::OpenHandleCount() + 3;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
    std::vector<int> held;
    for (int descriptor; (descriptor = open(tree.Path("a").c_str(), kFlags)) >= 0;)
      held.push_back(descriptor);
    EXPECT_EQ(SubmissionRing::OfThisThread(), nullptr);
    // A few are closed one by one, with no ring set up for them.
    CloseAll(held.data(), 3);
    EXPECT_EQ(SubmissionRing::IfSetUp(), nullptr);
    CloseAll(held.data() + 3, held.size() - 3);
    setrlimit(RLIMIT_NOFILE, &saved);
    SubmissionRing* ring = SubmissionRing::OfThisThread();
    EXPECT_NE(ring, nullptr);
    EXPECT_EQ(SubmissionRing::IfSetUp(), ring);
  }).join();
  setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace ferrit::platform::posix
