// Names that hold control characters, shown on a terminal: no control
// character of a name reaches the terminal and every match stays on its
// own line; into a pipe the same names come out byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// Everything ferrit writes to a pseudo-terminal as its standard output,
// without the terminal's own translation of line feeds.
std::string RunOnTerminal(const std::vector<std::string>& arguments,
                          const char* locale) {
  int master = -1;
  int slave = -1;
  struct termios raw_mode {};
  cfmakeraw(&raw_mode);
  if (openpty(&master, &slave, nullptr, &raw_mode, nullptr) != 0) return "openpty failed";
  const std::string program = FerritProgram();
  std::vector<char*> argv = ArgumentVector(program, arguments);
  pid_t child = fork();
  if (child == 0) {
    setenv("LC_ALL", locale, 1);
    dup2(slave, STDOUT_FILENO);
    close(master);
    close(slave);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  std::string text;
  char buffer[4096];
  struct pollfd ready = {master, POLLIN, 0};
  // Reading ends when the program has closed the terminal (EIO).
  while (poll(&ready, 1, 20000) > 0) {
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

class TerminalNames : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : kNames) tree.File("t/" + name);
  }
  const std::vector<std::string> kNames = {
      "a\x1b[2K\x1b[1A\x1b[2K\rharmless.txt", "b\x1b]0;title\x07.txt",
      "c\nline.txt", "d\x7f.txt", "e\xc2\x9b" "31m.txt", "f plain.txt",
  };
  TempTree tree;
};

TEST_F(TerminalNames, ControlCharactersAreShownNotObeyed) {
  const std::string shown = RunOnTerminal({"-s", "-f", "-r", tree.Path("t"), "*"},
                                          "C.UTF-8");
  EXPECT_EQ(Lines({"a\\x1b[2K\\x1b[1A\\x1b[2K\\x0dharmless.txt",
                   "b\\x1b]0;title\\x07.txt", "c\\x0aline.txt", "d\\x7f.txt",
                   "e\\xc2\\x9b31m.txt", "f plain.txt"}),
            shown);
  // Verbose lines keep their own tab and line end.
  const std::string verbose =
      RunOnTerminal({"-f", "-r", tree.Path("t"), "c*"}, "C.UTF-8");
  EXPECT_EQ(Lines({VerboseLine("-----A--", 0, "c\\x0aline.txt")}), verbose);
  // With --print0 the lines end in NUL and names are still made visible.
  using namespace std::string_literals;
  EXPECT_EQ("c\\x0aline.txt\0d\\x7f.txt\0"s,
            RunOnTerminal({"-s", "-f", "--print0", "-r", tree.Path("t"), "c*;d*"},
                          "C.UTF-8"));
}

TEST_F(TerminalNames, SingleByteLocaleEscapesC1Bytes) {
  tree.File("u/g\x9b" "1m.txt");
  EXPECT_EQ(Lines({"g\\x9b1m.txt"}),
            RunOnTerminal({"-s", "-f", "-r", tree.Path("u"), "*"}, "C"));
}

TEST_F(TerminalNames, IntoAPipeEveryByteIsExact) {
  std::vector<std::string> lines;
  for (const std::string& name : kNames) lines.push_back(name);
  ExpectRun(Ferrit({"-s", "-f", "-r", tree.Path("t"), "*"}), Lines(lines));
}

}  // namespace
}  // namespace ferrit::test
