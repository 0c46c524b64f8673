// Names that hold control characters, bytes that are no UTF-8 character and
// characters that cannot be seen, shown on a terminal: none of them reaches
// the terminal raw and every match stays on its own line, nor does an
// argument echoed by an error message; into a pipe the same names come out
// byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// Everything ferrit writes to a pseudo-terminal as its standard output and
// standard error, without the terminal's own translation of line feeds.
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
    dup2(slave, STDERR_FILENO);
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
  // Each name and what a UTF-8 terminal shows of it, in byte order.
  const std::vector<std::pair<std::string, std::string>> kShown = {
      // clang-format off
      {"a\x1b[2K\x1b[1A\x1b[2K\rharmless.txt",
       "a\\x1b[2K\\x1b[1A\\x1b[2K\\x0dharmless.txt"},
      {"b\x1b]0;title\x07.txt", "b\\x1b]0;title\\x07.txt"},
      {"c\nline.txt", "c\\x0aline.txt"},
      {"d\x7f.txt", "d\\x7f.txt"},
      {"e\xc2\x9b" "31m.txt", "e\\xc2\\x9b31m.txt"},
      {"f plain.txt", "f plain.txt"},
      // A lone 0x9B (the 8-bit control sequence introducer), bytes of no
      // character and a sequence cut short.
      {"g\x9b" "31m.txt", "g\\x9b31m.txt"},
      {"h\xff\xe6\x96.txt", "h\\xff\\xe6\\x96.txt"},
      // A right-to-left override that would show "iexe.txt", isolates,
      // zero-width characters and a line separator.
      {"i\xe2\x80\xaetxt.exe", "i\\xe2\\x80\\xaetxt.exe"},
      {"j\xe2\x81\xa6x\xe2\x81\xa9.txt", "j\\xe2\\x81\\xa6x\\xe2\\x81\\xa9.txt"},
      {"k\xe2\x80\x8b\xef\xbb\xbf.txt", "k\\xe2\\x80\\x8b\\xef\\xbb\\xbf.txt"},
      {"l\xe2\x80\xa8line.txt", "l\\xe2\\x80\\xa8line.txt"},
      // Printable text in any script stays as it is.
      {"m caf\xc3\xa9 \xe6\x96\x87.txt", "m caf\xc3\xa9 \xe6\x96\x87.txt"},
      // Tag characters that spell "exe" unseen, and a soft hyphen.
      {"n\xf3\xa0\x81\xa5\xf3\xa0\x81\xb8\xf3\xa0\x81\xa5\xc2\xad.txt",
       "n\\xf3\\xa0\\x81\\xa5\\xf3\\xa0\\x81\\xb8\\xf3\\xa0\\x81\\xa5\\xc2\\xad.txt"},
      // clang-format on
  };
  void SetUp() override {
    for (const auto& [name, shown] : kShown) tree.File("t/" + name);
  }
  TempTree tree;
};

TEST_F(TerminalNames, NamesAreShownNotObeyed) {
  std::vector<std::string> succinct;
  std::vector<std::string> verbose;
  for (const auto& [name, shown] : kShown) {
    succinct.push_back(shown);
    // Verbose lines keep their own tab and line end.
    verbose.push_back(VerboseLine("-----A--", 0, shown));
  }
  EXPECT_EQ(Lines(succinct),
            RunOnTerminal({"-s", "-f", "-r", tree.Path("t"), "*"}, "C.UTF-8"));
  EXPECT_EQ(Lines(verbose),
            RunOnTerminal({"-f", "-r", tree.Path("t"), "*"}, "C.UTF-8"));
  // With --print0 the lines end in NUL and names are still made visible.
  std::string nul_ended;
  for (const std::string& shown : succinct) nul_ended.append(shown).push_back('\0');
  EXPECT_EQ(nul_ended, RunOnTerminal({"-s", "-f", "--print0", "-r", tree.Path("t"), "*"},
                                     "C.UTF-8"));
}

TEST_F(TerminalNames, HelpReadsTheSameAsQuestionMark) {
  const std::string help = RunOnTerminal({"--help"}, "C.UTF-8");
  EXPECT_NE(std::string::npos, help.find("  USAGE 2: ferrit -?\n")) << help;
  // The same text, and then the options the usage text leaves out.
  const std::string question = RunOnTerminal({"-?"}, "C.UTF-8");
  EXPECT_EQ(question, help.substr(0, question.size()));
  EXPECT_NE(std::string::npos, help.find("--print0", question.size())) << help;
}

TEST_F(TerminalNames, ArgumentsInErrorMessagesAreShownNotObeyed) {
  // The search specification quoted by its message.
  const std::string spec_fault =
      RunOnTerminal({"-s", "a/\x1b[2J\xe2\x80\xae"}, "C.UTF-8");
  EXPECT_NE(std::string::npos,
            spec_fault.find("  Error: <search-spec> contains illegal characters: "
                            "\"a/\\x1b[2J\\xe2\\x80\\xae\"\n\n"))
      << spec_fault;
  EXPECT_EQ(std::string::npos, spec_fault.find('\x1b')) << spec_fault;
  // The faulty argument and the list of all of them.
  const std::string option_fault =
      RunOnTerminal({"-s", "-\x1b]0;x\x07", std::string("\x9b") + "2J"}, "C.UTF-8");
  EXPECT_NE(std::string::npos,
            option_fault.find("  First invalid argument #2: -\\x1b]0;x\\x07\n"
                              "  Arguments were (first bad marked *):\n\n"
                              "    -s\n"
                              "  * -\\x1b]0;x\\x07\n"
                              "    \\x9b2J\n"))
      << option_fault;
  EXPECT_EQ(std::string::npos, option_fault.find_first_of("\x1b\x07\x9b"))
      << option_fault;
  // A root that is not there, named by its problem line.
  const std::string absent_root = RunOnTerminal({"-s", "-r/no\x1b[2J", "x"}, "C.UTF-8");
  EXPECT_EQ("ferrit: cannot search \"/no\\x1b[2J\": No such file or directory\n",
            absent_root);
}

TEST_F(TerminalNames, SingleByteLocaleEscapesC1Bytes) {
  tree.File(std::string("u/g\x9b") + "1m.txt");
  EXPECT_EQ(Lines({"g\\x9b1m.txt"}),
            RunOnTerminal({"-s", "-f", "-r", tree.Path("u"), "*"}, "C"));
}

TEST_F(TerminalNames, IntoAPipeEveryByteIsExact) {
  std::vector<std::string> lines;
  for (const auto& [name, shown] : kShown) lines.push_back(name);
  ExpectRun(Ferrit({"-s", "-f", "-r", tree.Path("t"), "*"}), Lines(lines));
  ExpectRun(Ferrit({"-s", "-f", "-r", tree.Path("t"), "*"}, {{}, {{"LC_ALL", "C.UTF-8"}}}),
            Lines(lines));
  // And the argument of an error message, into standard error.
  ProcessResult fault = Ferrit({"-s", "a/\x1b[2J"});
  EXPECT_NE(std::string::npos,
            fault.err.find("contains illegal characters: \"a/\x1b[2J\"\n"));
}

}  // namespace
}  // namespace ferrit::test
