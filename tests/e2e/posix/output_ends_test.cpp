// Standard output that goes away: closed before the start, or a pipe whose
// reader leaves after one line. The run must end without hanging and
// without a word on standard error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

enum class Output { Closed, ReaderTakesOneLine };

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
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (output == Output::Closed)
      close(STDOUT_FILENO);
    else
      dup2(out[1], STDOUT_FILENO);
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

class OutputEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    // Far more output than a pipe holds.
    for (int i = 0; i < 2000; ++i)
      tree.File("root/" + std::string(120, 'n') + std::to_string(10000 + i));
  }
  std::string Root() const { return tree.Path("root"); }
  TempTree tree;
};

TEST_F(OutputEnds, ClosedStandardOutputEndsNormally) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-s", Root(), "*"},
        std::vector<std::string>{"-V", Root(), "*"}}) {
    SCOPED_TRACE(arguments[0]);
    Ending ending = RunUntilItEnds(arguments, Output::Closed, false);
    ASSERT_TRUE(ending.in_time);
    EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0);
    EXPECT_EQ("", ending.err);
  }
}

TEST_F(OutputEnds, ReaderThatLeavesAfterOneLineEndsTheRun) {
  const std::string first = tree.Path("root/" + std::string(120, 'n') + "10000");
  // As usual SIGPIPE ends the process; where it is ignored, the failed
  // writes are not examined and the search runs to its end.
  for (bool ignore_sigpipe : {false, true}) {
    SCOPED_TRACE(ignore_sigpipe ? "SIGPIPE ignored" : "SIGPIPE as usual");
    Ending ending =
        RunUntilItEnds({"-s", Root(), "*"}, Output::ReaderTakesOneLine, ignore_sigpipe);
    ASSERT_TRUE(ending.in_time);
    EXPECT_EQ(first, ending.first_line);
    if (ignore_sigpipe)
      EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0);
    else
      EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGPIPE);
    EXPECT_EQ("", ending.err);
  }
}

}  // namespace
}  // namespace ferrit::test
