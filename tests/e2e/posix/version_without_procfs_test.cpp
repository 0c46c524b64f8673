// -V where the process's table of descriptors in /proc is not procfs's (a
// container or chroot without /proc, or something else mounted there): no
// FIFO is opened, not even one swapped in under a program's name while the
// run reads it; a version is read only where the system opens regular
// files alone, which needs no /proc. Needs root and a mount namespace of
// its own (unshare).
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/e2e/e2e.h"
#include "tests/support/pe_builder.h"

namespace ferrit::test {
namespace {

// Takes /proc away ($1 "unmounted"), or puts an empty file system
// ("empty") or the directory $2 ("covered") in place of the table of the
// program run next, whose process this is (exec keeps it), then runs the
// rest of the arguments.
const char kWithoutProcfs[] = R"(set -e
case $1 in
  unmounted) umount -l /proc ;;
  empty) mount -t tmpfs ferrit-test /proc/$$/fd ;;
  covered) mount --bind "$2" /proc/$$/fd ;;
esac
shift 2
exec "$@"
)";

// The sanitizers read the process's memory map from /proc: without it the
// program cannot run under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRunsWithoutProc = false;
#else
constexpr bool kRunsWithoutProc = true;
#endif

// Whether openat2 here opens regular files alone (its flag above the 32
// bits of open(2)'s): asked to open a directory so, it refuses, where a
// system without the flag refuses the flag itself.
bool OpensRegularFilesAlone() {
  struct open_how how = {};
  how.flags = O_RDONLY | O_CLOEXEC | (std::uint64_t{1} << 32);
  long opened = syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
  if (opened >= 0) close(static_cast<int>(opened));
  return opened < 0 && errno != EINVAL && errno != ENOSYS && errno != EPERM;
}

// Watches one file for opens: stat and O_PATH raise no event.
struct OpenWatch {
  explicit OpenWatch(const std::string& path)
      : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (descriptor >= 0 && inotify_add_watch(descriptor, path.c_str(), IN_OPEN | IN_ACCESS) < 0) {
      close(descriptor);
      descriptor = -1;
    }
  }
  ~OpenWatch() {
    if (descriptor >= 0) close(descriptor);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  int descriptor;
};

// Whether the watched file was opened since the last call.
bool Opened(const OpenWatch& watch) {
  bool opened = false;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = read(watch.descriptor, buffer, sizeof buffer)) > 0;)
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      opened |= (event->mask & (IN_OPEN | IN_ACCESS)) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  return opened;
}

TEST(VersionWithoutProcfs, NoFifoOpenedAndAVersionOnlyWhereRegularFilesOpenAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TempTree tree;
  VersionBlockOptions versioned;
  versioned.file_version = {1, 2, 3, 4};
  PeOptions options;
  options.version_block = BuildVersionBlock(versioned);
  const std::string image = BuildPeImage(options).bytes;
  tree.FileWithContent("root/a.exe", image);
  const std::string a = tree.Path("root/a.exe");
  const std::string fifo = tree.Path("root/b.exe");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  SetLastWriteTime(fifo, kFixedFileTime);
  // A stand-in for the table that leads every number to the FIFO:
  // believed, the reopen of a program would open it.
  tree.Dir("table");
  for (int number = 0; number < 256; ++number)
    ASSERT_EQ(0, symlink(fifo.c_str(), tree.Path("table/" + std::to_string(number)).c_str()));

  OpenWatch watch(fifo);
  ASSERT_GE(watch.descriptor, 0);
  ProcessOptions fixed;
  fixed.environment = {{"TZ", "UTC"}, {"LC_ALL", "C"}};
  auto run = [&](const char* how) {
    return RunProcess("/usr/bin/unshare",
                      {"--mount", "--propagation", "private", "sh", "-c", kWithoutProcfs,
                       "sh", how, tree.Path("table"), FerritProgram(), "-V", "-R",
                       tree.Path("root"), "*.exe"},
                      fixed);
  };

  for (const char* how : {"unmounted", "empty", "covered"}) {
    SCOPED_TRACE(how);
    if (!kRunsWithoutProc && std::string(how) == "unmounted") continue;
    ProcessResult result = run(how);
    if (result.exit_code != 0 && result.out.empty())
      GTEST_SKIP() << "no mount namespace here: " << result.err;
    ExpectRun(result, Lines({VerboseVersionLine(OpensRegularFilesAlone() ? "1.2.03.0004" : "",
                                                "-----A--", image.size(), a),
                             VerboseVersionLine("", "--------", 0, fifo)}));

    // The program and the FIFO swap names over and over: a check of the
    // name, then an open by it, would at times open the FIFO.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop.load(std::memory_order_relaxed))
        renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
    });
    for (int round = 0; round < 10; ++round) {
      ProcessResult swapped = run(how);
      EXPECT_EQ(0, swapped.exit_code);
      EXPECT_EQ("", swapped.err);
    }
    stop = true;
    swapper.join();
    EXPECT_FALSE(Opened(watch)) << "the FIFO was opened";
    // Back as they were for the next round, whichever way the swaps left
    // them.
    struct stat info;
    ASSERT_EQ(0, lstat(a.c_str(), &info));
    if (S_ISFIFO(info.st_mode)) {
      ASSERT_EQ(0, renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE));
    }
  }
}

}  // namespace
}  // namespace ferrit::test
