// Standard output that cannot take the results: closed, a full device,
// opened for reading only, or a pipe whose reader leaves. The run ends
// without hanging and never reports lost output as success: exit code 1
// and the cause on standard error, or, with SIGPIPE as usual, the signal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

enum class Output {
  Closed,
  FullDevice,
  ReadOnly,
  ReaderTakesOneLine
};

struct Ending {
  bool in_time = false;  // ended before the deadline
  int status = 0;        // as waitpid gives it
  std::string first_line;
  std::string err;
};

constexpr auto kDeadline = std::chrono::seconds(20);

Ending RunUntilItEnds(const std::vector<std::string>& arguments, Output output,
                      bool ignore_sigpipe) {
  Ending ending;
  int err[2];
  int out[2] = {-1, -1};
  if (pipe2(err, O_CLOEXEC) != 0) return ending;
  if (output == Output::ReaderTakesOneLine && pipe2(out, O_CLOEXEC) != 0) return ending;
  const std::string program = FerritProgram();
  std::vector<char*> argv = ArgumentVector(program, arguments);
  pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    switch (output) {
      case Output::Closed: close(STDOUT_FILENO); break;
      case Output::FullDevice:
        dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
      case Output::ReadOnly:
        dup2(open("/dev/null", O_RDONLY), STDOUT_FILENO);
        break;
      case Output::ReaderTakesOneLine: dup2(out[1], STDOUT_FILENO); break;
    }
    dup2(err[1], STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  auto left_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  };
  if (output == Output::ReaderTakesOneLine) {
    close(out[1]);
    char c;
    struct pollfd wait_out = {out[0], POLLIN, 0};
    while (poll(&wait_out, 1, left_ms()) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
      ending.first_line += c;
    close(out[0]);  // the reader leaves
  }
  // Standard error reaches its end when the program does.
  struct pollfd wait_err = {err[0], POLLIN, 0};
  char buffer[4096];
  ssize_t got = 1;
  while (got > 0 && poll(&wait_err, 1, left_ms()) > 0 &&
         (got = read(err[0], buffer, sizeof buffer)) > 0)
    ending.err.append(buffer, static_cast<std::size_t>(got));
  close(err[0]);
  while (waitpid(child, &ending.status, WNOHANG) == 0) {
    if (left_ms() == 0) {
      kill(child, SIGKILL);
      waitpid(child, &ending.status, 0);
      return ending;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ending.in_time = true;
  return ending;
}

bool ExitedWith(const Ending& ending, int code) {
  return WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == code;
}

class OutputEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    // Far more output than a pipe or one buffer holds, one directory per
    // line, so that how far the walk went shows in the directories opened.
    for (int i = 0; i < kDirectories; ++i)
      tree.File("root/d" + std::to_string(10000 + i) + "/" + std::string(200, 'n'));
  }
  std::string Root() const { return tree.Path("root"); }
  static constexpr int kDirectories = 3000;
  TempTree tree;
};

TEST_F(OutputEnds, LostOutputIsAFailureWithItsCause) {
  struct Case {
    Output output;
    std::vector<std::string> arguments;
    std::string cause;
  } cases[] = {
      {Output::Closed, {"-s", "-r", Root(), "*"}, "Bad file descriptor"},
      {Output::Closed, {"-V", "-r", Root(), "*"}, "Bad file descriptor"},
      {Output::FullDevice, {"-s", "-r", Root(), "*"}, "No space left on device"},
      {Output::FullDevice, {"-d", "-r", Root(), "nothing-matches"}, "No space left on device"},
      {Output::FullDevice, {"--version"}, "No space left on device"},
      {Output::FullDevice, {"--help"}, "No space left on device"},
      {Output::Closed, {"--help"}, "Bad file descriptor"},
      {Output::ReadOnly, {"-s", "-r", Root(), "*"}, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Ending ending = RunUntilItEnds(c.arguments, c.output, false);
    ASSERT_TRUE(ending.in_time);
    EXPECT_TRUE(ExitedWith(ending, 1));
    EXPECT_EQ("ferrit: cannot write results: " + c.cause + "\n", ending.err);
  }
}

TEST_F(OutputEnds, NothingToWriteIsNoFailure) {
  Ending ending =
      RunUntilItEnds({"-s", "-r", Root(), "nothing-matches"}, Output::Closed, false);
  ASSERT_TRUE(ending.in_time);
  EXPECT_TRUE(ExitedWith(ending, 0));
  EXPECT_EQ("", ending.err);
}

// The directories of the tree that were opened while `run` ran.
int DirectoriesOpenedDuring(const TempTree& tree, int count,
                            const std::function<void()>& run) {
  int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  std::vector<int> watches;
  for (int i = 0; i < count; ++i)
    watches.push_back(inotify_add_watch(
        watcher, tree.Path("root/d" + std::to_string(10000 + i)).c_str(),
        IN_OPEN | IN_ONLYDIR));
  run();
  std::vector<bool> opened(watches.size());
  alignas(struct inotify_event) char events[64 * 1024];
  ssize_t got;
  while ((got = read(watcher, events, sizeof events)) > 0) {
    for (char* at = events; at < events + got;) {
      auto* event = reinterpret_cast<struct inotify_event*>(at);
      for (std::size_t i = 0; i < watches.size(); ++i)
        if (watches[i] == event->wd) opened[i] = true;
      at += sizeof(struct inotify_event) + event->len;
    }
  }
  close(watcher);
  return static_cast<int>(std::count(opened.begin(), opened.end(), true));
}

TEST_F(OutputEnds, ReaderThatLeavesAfterOneLineEndsTheRun) {
  const std::string first =
      tree.Path("root/d10000/" + std::string(200, 'n'));
  for (bool ignore_sigpipe : {false, true}) {
    SCOPED_TRACE(ignore_sigpipe ? "SIGPIPE ignored" : "SIGPIPE as usual");
    Ending ending;
    int opened = DirectoriesOpenedDuring(tree, kDirectories, [&] {
      ending = RunUntilItEnds({"-s", "-r", Root(), "*"},
                              Output::ReaderTakesOneLine, ignore_sigpipe);
    });
    ASSERT_TRUE(ending.in_time);
    EXPECT_EQ(first, ending.first_line);
    if (ignore_sigpipe) {
      EXPECT_TRUE(ExitedWith(ending, 1));
      EXPECT_EQ("ferrit: cannot write results: Broken pipe\n", ending.err);
    } else {
      EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGPIPE);
      EXPECT_EQ("", ending.err);
    }
    // The walk stopped at the failed write: a few buffers' worth of the
    // tree, not the whole of it.
    EXPECT_LT(opened, kDirectories / 3);
  }
}

}  // namespace
}  // namespace ferrit::test
