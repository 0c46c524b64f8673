// Few descriptors cost time, never entries: under a low limit with readers
// ahead of the walk, and with the caller holding most of the descriptors
// the process may open, every run lists every entry, as long as the walk
// can hold a directory and open one from it. With one descriptor free it
// cannot: it lists the top, names each directory it loses, and ends with
// exit code 1.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e.h"
#include "tests/support/pe_builder.h"

namespace ferrit::test {
namespace {

struct RunResult {
  std::size_t lines = 0;
  std::string out;     // standard output
  std::string errors;  // standard error
  int exit_code = -1;
};

// The descriptors ferrit starts with: at most `limit`, `held` of them
// taken before it starts, or, with `left_free` set, all but that many.
struct Descriptors {
  rlim_t limit;
  int held = 0;
  int left_free = -1;
};

// Runs ferrit with its descriptors as `descriptors` say, and
// FERRIT_READ_AHEAD_WORKERS as given (or unset).
RunResult RunWithDescriptors(const std::vector<std::string>& arguments,
                             Descriptors descriptors, const char* workers) {
  RunResult run;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  if (pipe2(err, O_CLOEXEC) != 0) return run;
  const std::string program = FerritProgram();
  std::vector<char*> argv = ArgumentVector(program, arguments);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Only the standard streams: whatever else the test's runner left open
    // would count against the limit.
    close_range(3, ~0u, 0);
    struct rlimit low = {descriptors.limit, descriptors.limit};
    setrlimit(RLIMIT_NOFILE, &low);
    if (descriptors.left_free < 0) {
      for (int i = 0; i < descriptors.held; ++i) open("/dev/null", O_RDONLY);
    } else {
      int last = -1;
      for (int opened; (opened = open("/dev/null", O_RDONLY)) >= 0;) last = opened;
      for (int i = 0; i < descriptors.left_free; ++i) close(last - i);
    }
    if (workers != nullptr)
      setenv("FERRIT_READ_AHEAD_WORKERS", workers, 1);
    else
      unsetenv("FERRIT_READ_AHEAD_WORKERS");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  struct pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  char buffer[65536];
  for (int open_streams = 2; open_streams > 0;) {
    if (poll(streams, 2, -1) < 0) break;
    for (struct pollfd& stream : streams) {
      if (stream.fd < 0 || stream.revents == 0) continue;
      ssize_t got = read(stream.fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(stream.fd);
        stream.fd = -1;
        --open_streams;
      } else if (stream.fd == out[0]) {
        for (ssize_t i = 0; i < got; ++i) run.lines += buffer[i] == '\n';
        run.out.append(buffer, static_cast<std::size_t>(got));
      } else {
        run.errors.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Named(const Descriptors& descriptors, const char* workers) {
  std::string held = descriptors.left_free >= 0
                         ? "all but " + std::to_string(descriptors.left_free)
                         : std::to_string(descriptors.held);
  return "limit " + std::to_string(descriptors.limit) + ", " + held + " held, readers " +
         (workers != nullptr ? workers : "as the rule gives");
}

TEST(ScarceDescriptors, EveryRunListsEveryEntry) {
  // 10 x 16 x 16 directories, two files in each of the deepest: enough
  // directories read ahead that descriptors run short again and again.
  TempTree tree;
  std::size_t entries = 0;
  for (int a = 0; a < 10; ++a) {
    ++entries;
    for (int b = 0; b < 16; ++b) {
      ++entries;
      for (int c = 0; c < 16; ++c) {
        ++entries;
        std::string leaf = "t/a" + std::to_string(a) + "/b" + std::to_string(b) +
                           "/c" + std::to_string(c) + "/";
        for (const char* file : {"x.txt", "y.txt"}) tree.File(leaf + file);
        entries += 2;
      }
    }
  }
  std::vector<std::string> arguments = {"-s", "--dirs", "--files", "-r" + tree.Path("t"), "*"};
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // A low limit with three readers, or 1,005 of 1,024 descriptors held
    // by the caller with the readers the rule gives.
    RunResult result = run % 2 == 0
                           ? RunWithDescriptors(arguments, {17}, "3")
                           : RunWithDescriptors(arguments, {1024, 1005 - 3}, nullptr);
    EXPECT_EQ(entries, result.lines);
    EXPECT_EQ(0, result.exit_code);
  }
}

// This and the next are left out of the sanitize preset's run (its ctest
// filter): UndefinedBehaviorSanitizer probes memory through a pipe, which
// cannot open with two descriptors free, and then reports sound objects as
// having no type.
TEST(ScarceDescriptors, TwoFreeDescriptorsListEveryEntry) {
  // Three levels with siblings at each: directories of the path are given
  // up and opened again on the way back.
  TempTree tree;
  std::size_t entries = 0;
  for (const char* a : {"a0", "a1", "a2"}) {
    ++entries;
    for (const char* b : {"b0", "b1", "b2"}) {
      ++entries;
      for (const char* c : {"c0", "c1"}) {
        tree.File(std::string("t/") + a + "/" + b + "/" + c + "/f.txt");
        entries += 2;
      }
    }
  }
  std::vector<std::string> arguments = {"-s", "--dirs", "--files", "-r" + tree.Path("t"), "*"};
  for (Descriptors descriptors : {Descriptors{5}, Descriptors{6}, Descriptors{8},
                                  Descriptors{17}, Descriptors{32}, Descriptors{1024, 0, 2}})
    for (const char* workers : {"0", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(Named(descriptors, workers));
      RunResult result = RunWithDescriptors(arguments, descriptors, workers);
      EXPECT_EQ(entries, result.lines);
      EXPECT_EQ("", result.errors);
      EXPECT_EQ(0, result.exit_code);
    }
}

// A directory is opened from its parent, never by a path that may pass
// through a link: with one descriptor, which the top holds, nothing below
// it can be opened. What is lost is named; the rest is still searched.
TEST(ScarceDescriptors, OneFreeDescriptorNamesEachDirectoryLost) {
  TempTree tree;
  tree.File("t/a/b/y.txt");
  tree.File("t/a/x.txt");
  tree.File("t/c/z.txt");
  tree.File("t/top.txt");
  std::vector<std::string> arguments = {"-s", "--dirs", "--files", "-r" + tree.Path("t"), "*"};
  const std::string lost = "ferrit: cannot read \"" + tree.Path("t/a") +
                           "\": Too many open files\nferrit: cannot read \"" +
                           tree.Path("t/c") + "\": Too many open files\n";
  for (Descriptors descriptors : {Descriptors{4}, Descriptors{1024, 0, 1}})
    for (const char* workers : {"0", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(Named(descriptors, workers));
      RunResult result = RunWithDescriptors(arguments, descriptors, workers);
      EXPECT_EQ(3u, result.lines);  // a, c and top.txt
      EXPECT_EQ(lost, result.errors);
      EXPECT_EQ(1, result.exit_code);
    }
}

// A program whose version block says 1.2.3.4.
std::string VersionedProgram() {
  VersionBlockOptions versioned;
  versioned.file_version = {1, 2, 3, 4};
  PeOptions options;
  options.version_block = BuildVersionBlock(versioned);
  return BuildPeImage(options).bytes;
}

// How many of the lines show that version.
std::size_t LinesWithTheVersion(const std::string& out) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = out.find(" 1.2.03.0004 ", at)) != std::string::npos; ++at)
    ++count;
  return count;
}

// -V with few descriptors: a file whose open finds none free is read once
// the walk gave back what it holds ahead and of its path, never shown
// without its version. (Left out of the sanitize preset's run: reading a
// version makes virtual calls, whose checks probe memory through a pipe
// that cannot open when descriptors run out, as above.)
TEST(ScarceDescriptors, EveryVersionIsReadWithFewDescriptors) {
  TempTree tree;
  const std::string program = VersionedProgram();
  std::size_t files = 0;
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 8; ++b) {
      tree.FileWithContent("t/a" + std::to_string(a) + "/b" + std::to_string(b) + "/p.exe",
                           program);
      ++files;
    }
  std::vector<std::string> arguments = {"-V", "-r" + tree.Path("t"), "*.exe"};
  for (Descriptors descriptors : {Descriptors{8}, Descriptors{17}, Descriptors{1024, 1005 - 3}})
    for (const char* workers : {"0", "3", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(Named(descriptors, workers));
      RunResult result = RunWithDescriptors(arguments, descriptors, workers);
      EXPECT_EQ(files, result.lines);
      EXPECT_EQ(files, LinesWithTheVersion(result.out));
      EXPECT_EQ("", result.errors);
      EXPECT_EQ(0, result.exit_code);
    }
}

// With one descriptor free, which the top holds, no file in it can be
// opened: each is named, its line shows no version, and the run ends with
// exit code 1. (Left out of the sanitize preset's run, as the ones above.)
TEST(ScarceDescriptors, OneFreeDescriptorNamesEachVersionUnread) {
  TempTree tree;
  const std::string program = VersionedProgram();
  tree.FileWithContent("t/p.exe", program);
  tree.FileWithContent("t/q.exe", program);
  std::vector<std::string> arguments = {"-V", "-r" + tree.Path("t"), "*.exe"};
  const std::string unread = "ferrit: cannot read \"" + tree.Path("t/p.exe") +
                             "\": Too many open files\nferrit: cannot read \"" +
                             tree.Path("t/q.exe") + "\": Too many open files\n";
  for (Descriptors descriptors : {Descriptors{4}, Descriptors{1024, 0, 1}})
    for (const char* workers : {"0", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(Named(descriptors, workers));
      RunResult result = RunWithDescriptors(arguments, descriptors, workers);
      EXPECT_EQ(2u, result.lines);
      EXPECT_EQ(0u, LinesWithTheVersion(result.out));
      EXPECT_EQ(unread, result.errors);
      EXPECT_EQ(1, result.exit_code);
    }
}

}  // namespace
}  // namespace ferrit::test
