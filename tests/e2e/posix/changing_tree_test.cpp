// Trees that change while they are walked: ferrit is held on a full pipe in
// the middle of the walk while the test moves, swaps and deletes entries,
// then the rest of its output is read. It must end, stay inside its root,
// and report nothing that is no longer there to describe.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

namespace fs = std::filesystem;

struct HeldRun {
  std::vector<std::string> lines;
  bool ended = false;  // within the deadline, with exit code 0
  int exit_code = -1;
  std::string errors;  // its standard error
};

// Runs ferrit with its output into a pipe that is not read until it is
// full, so that ferrit waits inside its walk; then `change` runs and the
// rest is read. `workers`: the readers ahead of the walk, when given.
HeldRun RunHeld(const std::vector<std::string>& arguments,
                const std::function<void()>& change, const char* workers = nullptr) {
  HeldRun run;
  int out[2];
  int err[2];
  if (pipe(out) != 0) return run;
  if (pipe(err) != 0) return run;
  const std::string program = FerritProgram();
  std::vector<char*> argv = ArgumentVector(program, arguments);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    setenv("TZ", "UTC", 1);
    if (workers != nullptr) setenv("FERRIT_READ_AHEAD_WORKERS", workers, 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // Full: less room left than the longest line needs.
  int capacity = fcntl(out[0], F_GETPIPE_SZ);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int queued = 0; queued < capacity - 1024;) {
    if (ioctl(out[0], FIONREAD, &queued) != 0 ||
        std::chrono::steady_clock::now() > deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  change();

  std::string output;
  char buffer[65536];
  struct pollfd ready = {out[0], POLLIN, 0};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
    ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) {
      run.ended = true;
      break;
    }
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  if (!run.ended) kill(child, SIGKILL);
  // A few lines at most: the pipe holds them all.
  for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;)
    run.errors.append(buffer, static_cast<std::size_t>(got));
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.ended = run.ended && run.exit_code == 0;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

// Enough long names in one directory that the output fills a pipe there.
constexpr int kFillingFiles = 2000;
std::string FillingName(int i) {
  return std::string(150, 'n') + std::to_string(i) + ".txt";
}

TEST(ChangingTree, MovedAndSwappedDirectoriesNeverLeadOutOfTheRoot) {
  // Held inside "m", whose "sub" and the root's "z" are listed but not yet
  // entered; then a directory on the way is renamed, and both listed
  // directories are swapped for links back up the tree.
  struct Case {
    const char* what;
    const char* moved_from;
    const char* moved_to;
  };
  const Case cases[] = {{"the root renamed", "root", "root-moved"},
                        {"a middle directory renamed", "root/m", "root/m-moved"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    for (int i = 0; i < kFillingFiles; ++i) tree.File("root/m/" + FillingName(i));
    tree.File("root/m/sub/g.txt");
    tree.File("root/z/h.txt");
    std::size_t entries = kFillingFiles + 5;  // m, sub, g.txt, z, h.txt
    std::string root = tree.Path("root");

    HeldRun run = RunHeld({"-s", "--dirs", "--files", "-r", root, "*"}, [&] {
      fs::rename(tree.Path(c.moved_from), tree.Path(c.moved_to));
      std::string now_root = fs::exists(tree.Path("root")) ? tree.Path("root")
                                                           : tree.Path("root-moved");
      std::string now_m = fs::exists(now_root + "/m") ? now_root + "/m"
                                                      : now_root + "/m-moved";
      fs::rename(now_m + "/sub", tree.Path("sub-away"));
      fs::create_directory_symlink("..", now_m + "/sub");
      fs::rename(now_root + "/z", tree.Path("z-away"));
      fs::create_directory_symlink(".", now_root + "/z");
    });
    EXPECT_TRUE(run.ended);
    EXPECT_LE(run.lines.size(), entries);
    EXPECT_GT(run.lines.size(), static_cast<std::size_t>(kFillingFiles / 2));
    for (const std::string& line : run.lines)
      ASSERT_EQ(root + "/", line.substr(0, root.size() + 1)) << line;
  }
}

TEST(ChangingTree, ADirectoryReplacedBeforeItIsEnteredIsReportedLost) {
  // Held inside "m", whose "sub" is listed but not yet entered; then "sub"
  // gives its name to another directory. The one listed cannot be walked:
  // the run says so and ends with exit code 1, and never shows the other's
  // contents as the listed one's. Where the file system's listings do not
  // show the inodes stat reports, the two cannot be told apart, and the walk
  // lists what the name leads to; a reader ahead of the walk may have read
  // the one listed a moment before, and the walk then shows that.
  for (const char* workers : {"0", "4"}) {
    SCOPED_TRACE(std::string("readers ") + workers);
    TempTree tree;
    for (int i = 0; i < kFillingFiles; ++i) tree.File("root/m/" + FillingName(i));
    tree.File("root/m/sub/old.txt");
    tree.File("root/z/h.txt");
    tree.File("new/new.txt");
    std::string root = tree.Path("root");
    HeldRun run = RunHeld(
        {"-s", "--dirs", "--files", "-r", root, "*"},
        [&] {
          fs::rename(tree.Path("root/m/sub"), tree.Path("sub-away"));
          fs::rename(tree.Path("new"), tree.Path("root/m/sub"));
        },
        workers);
    std::string sub = root + "/m/sub";
    auto shown = [&](const std::string& line) {
      return std::count(run.lines.begin(), run.lines.end(), line);
    };
    // The walk reads it itself only after the change.
    if (std::string(workers) == "0") {
      EXPECT_EQ(0, shown(sub + "/old.txt"));
    }
    if (shown(sub + "/old.txt") + shown(sub + "/new.txt") == 1) {
      EXPECT_EQ("", run.errors);
      EXPECT_EQ(0, run.exit_code);
    } else {
      EXPECT_EQ("ferrit: cannot read \"" + sub +
                    "\": another directory took its place while the tree was searched\n",
                run.errors);
      EXPECT_EQ(1, run.exit_code);
      EXPECT_EQ(0, shown(sub + "/old.txt") + shown(sub + "/new.txt"));
    }
    // The walk goes on past it.
    EXPECT_EQ(1, shown(root + "/z/h.txt"));
  }
}

TEST(ChangingTree, EntriesGoneBeforeTheirVerboseLineAreLeftOut) {
  TempTree tree;
  for (int i = 0; i < kFillingFiles; ++i)
    tree.FileWithContent("root/" + FillingName(i), "hello");
  std::string root = tree.Path("root");
  HeldRun run = RunHeld({"-r", root, "*.txt"}, [&] {
    for (int i = 0; i < kFillingFiles; ++i) fs::remove(tree.Path("root/" + FillingName(i)));
  });
  EXPECT_TRUE(run.ended);
  ASSERT_LT(run.lines.size(), static_cast<std::size_t>(kFillingFiles));
  // Every line that was written describes a file as it was: dated, 5 bytes.
  for (const std::string& line : run.lines)
    ASSERT_EQ(VerboseLine("-----A--", 5, line.substr(line.find('\t') + 1)), line);
}

}  // namespace
}  // namespace ferrit::test
