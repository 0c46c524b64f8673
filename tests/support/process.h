// Starting a program with the target's own process calls and collecting
// what it wrote and how it ended.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ferrit::test {

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_code = -1;
};

struct ProcessOptions {
  std::string working_directory;  // empty: the test's own
  // Variables set (or, with an empty value, removed) for the program.
  std::vector<std::pair<std::string, std::string>> environment;
  // POSIX: when the tests run as root, run the program as the unprivileged
  // user "nobody" so that permissions apply to it.
  bool unprivileged = false;
  // POSIX: the program's stack limit in bytes (RLIMIT_STACK, as `ulimit -s`
  // sets it); 0 leaves the test's own.
  std::size_t stack_bytes = 0;
  // Windows: what the program gets as its standard output. By default a
  // pipe that is read to its end; or no handle at all; or a pipe whose
  // reader has already gone.
  enum class Output {
    Read,
    None,
    ReaderGone
  };
  Output output = Output::Read;
  // Windows: a program still running after this many seconds is stopped,
  // and the result says so (exit code -1): a run that could hang fails its
  // test instead of holding up the whole suite. 0 waits for the end.
  unsigned timeout_seconds = 0;
};

// Runs `program` with `arguments` (argument 1 onwards) passed exactly as
// given, and waits for it.
ProcessResult RunProcess(const std::string& program,
                         const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

// The ferrit program built beside the running test program.
std::string FerritProgram();

#if !defined(_WIN32)
// The argument vector that execv takes: `program`, then `arguments`, then
// null, pointing into the strings given. Built before fork, so that the
// child allocates nothing.
std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments);
#endif

// The handles of files and directories (Windows) or the file descriptors
// (POSIX) this process holds open: a search must give back every one it
// took.
std::size_t OpenHandleCount();

}  // namespace ferrit::test
