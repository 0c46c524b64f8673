// FIFOs and device nodes in a searched tree: reported like other entries,
// in every layout, and never opened (an open could block or have effects).
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "tests/e2e/e2e.h"
#include "tests/support/pe_builder.h"

namespace ferrit::test {
namespace {

// Collects the open and access events of one file: stat calls raise none,
// so any event means the file was opened.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path)
      : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (descriptor_ >= 0 &&
        inotify_add_watch(descriptor_, path.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY) < 0) {
      close(descriptor_);
      descriptor_ = -1;
    }
  }
  ~OpenWatch() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool watching() const { return descriptor_ >= 0; }

  // The events seen since the last call, or'ed together.
  std::uint32_t Take() {
    std::uint32_t events = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(descriptor_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        events |= event->mask;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return events;
  }

 private:
  int descriptor_;
};

// A tree with a regular file and the FIFO or device at `relative`, which
// must come after it in the walk.
void ExpectReportedNeverOpened(const TempTree& tree, const std::string& relative,
                               const std::string& attributes) {
  const std::string root = tree.Path("root");
  const std::string after = tree.Path("root/after.txt");
  const std::string node = tree.Path(relative);
  const std::string name = node.substr(node.rfind('/') + 1);
  SetLastWriteTime(node, kFixedFileTime);
  OpenWatch watch(node);
  ASSERT_TRUE(watch.watching());

  ExpectRun(Ferrit({"-s", root, "*"}), Lines({after, node}));
  ExpectRun(Ferrit({root, "*"}), Lines({VerboseLine("-----A--", 3, after),
                                        VerboseLine(attributes, 0, node)}));
  ExpectRun(Ferrit({"-V", root, "*"}),
            Lines({VerboseVersionLine("", "-----A--", 3, after),
                   VerboseVersionLine("", attributes, 0, node)}));
  ExpectRun(Ferrit({"-V", "-f", root, "*"}),
            Lines({VerboseVersionLine("", "-----A--", 3, "after.txt"),
                   VerboseVersionLine("", attributes, 0, name)}));
  EXPECT_EQ(0u, watch.Take()) << "the FIFO or device was opened";

  // The watch does see an open, so the silence above means something.
  int descriptor = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  close(descriptor);
  EXPECT_NE(0u, watch.Take() & IN_OPEN);
}

TEST(FifoAndDevice, FifoIsReportedAndNeverOpened) {
  TempTree tree;
  tree.File("root/after.txt", 3);
  ASSERT_EQ(0, mkfifo(tree.Path("root/pipe").c_str(), 0600));
  ExpectReportedNeverOpened(tree, "root/pipe", "--------");
}

TEST(FifoAndDevice, DeviceNodeIsReportedAndNeverOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  TempTree tree;
  tree.File("root/after.txt", 3);
  tree.Dir("root/sub");
  // The numbers of the null device: harmless should anything open it.
  ASSERT_EQ(0, mknod(tree.Path("root/sub/null").c_str(), S_IFCHR | 0666, makedev(1, 3)));
  ExpectReportedNeverOpened(tree, "root/sub/null", "------X-");
}

// A program file and a link to a FIFO or a device swap names over and over
// (renameat2 RENAME_EXCHANGE) while -V reads every "*.exe": whatever a
// name leads to at the moment it is opened, the FIFO or device never is.
void ExpectSwapNeverOpens(TempTree& tree, const std::string& node) {
  PeOptions options;
  VersionBlockOptions versioned;
  versioned.file_version = {1, 2, 3, 4};
  options.version_block = BuildVersionBlock(versioned);
  tree.FileWithContent("root/a.exe", BuildPeImage(options).bytes);
  ASSERT_EQ(0, symlink(node.c_str(), tree.Path("root/b.exe").c_str()));
  OpenWatch watch(node);
  ASSERT_TRUE(watch.watching());

  std::atomic<bool> stop{false};
  const std::string a = tree.Path("root/a.exe");
  const std::string b = tree.Path("root/b.exe");
  std::thread swapper([&] {
    while (!stop.load(std::memory_order_relaxed))
      renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  for (int run = 0; run < 20; ++run) {
    ProcessResult result = Ferrit({"-V", "-R", tree.Path("root"), "*.exe"});
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ("", result.err);
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(0u, watch.Take() & (IN_OPEN | IN_ACCESS)) << "the FIFO or device was opened";
  // The program itself is still read: the swaps only hide it at times.
  ProcessResult settled = Ferrit({"-V", "-R", tree.Path("root"), "*.exe"});
  EXPECT_NE(std::string::npos, settled.out.find("1.2.03.0004"));
}

TEST(FifoAndDevice, SwappedUnderAProgramsNameTheFifoIsNeverOpened) {
  TempTree tree;
  tree.Dir("root");
  ASSERT_EQ(0, mkfifo(tree.Path("pipe").c_str(), 0600));
  ExpectSwapNeverOpens(tree, tree.Path("pipe"));
}

TEST(FifoAndDevice, SwappedUnderAProgramsNameTheDeviceIsNeverOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  TempTree tree;
  tree.Dir("root");
  ASSERT_EQ(0, mknod(tree.Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)));
  ExpectSwapNeverOpens(tree, tree.Path("null"));
}

}  // namespace
}  // namespace ferrit::test
