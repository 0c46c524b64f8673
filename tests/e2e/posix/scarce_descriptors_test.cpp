// Few descriptors cost time, never entries: under a low limit with readers
// ahead of the walk, and with the caller holding most of the descriptors
// the process may open, every run lists every entry.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

struct RunResult {
  std::size_t lines = 0;
  int exit_code = -1;
};

// Runs ferrit with its descriptors limited to `limit`, `held` of them
// taken before it starts, and FERRIT_READ_AHEAD_WORKERS as given (or
// unset).
RunResult RunWithDescriptors(const std::vector<std::string>& arguments, rlim_t limit,
                             int held, const char* workers) {
  RunResult run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  const std::string program = FerritProgram();
  std::vector<char*> argv = ArgumentVector(program, arguments);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    struct rlimit low = {limit, limit};
    setrlimit(RLIMIT_NOFILE, &low);
    for (int i = 0; i < held; ++i) open("/dev/null", O_RDONLY);
    if (workers != nullptr)
      setenv("FERRIT_READ_AHEAD_WORKERS", workers, 1);
    else
      unsetenv("FERRIT_READ_AHEAD_WORKERS");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[65536];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
    for (ssize_t i = 0; i < got; ++i) run.lines += buffer[i] == '\n';
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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
    RunResult result = run % 2 == 0 ? RunWithDescriptors(arguments, 17, 0, "3")
                                    : RunWithDescriptors(arguments, 1024, 1005 - 3, nullptr);
    EXPECT_EQ(entries, result.lines);
    EXPECT_EQ(0, result.exit_code);
  }
}

}  // namespace
}  // namespace ferrit::test
