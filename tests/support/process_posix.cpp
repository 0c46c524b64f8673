/*
 * Runs a program through fork and execv, collects its two output streams through pipes and turns
 * its end into one exit code. The argument vector and the working directory's steps are prepared
 * before the fork; the child then applies the options and replaces itself. The parent drains both
 * pipes before it waits for the child. Two further functions use /proc to find the program under
 * test and to count open descriptors.
 */
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/process.h"

namespace ferrit::test {

std::string FerritProgram() {
  char path[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "ferrit";
  std::string self(path, static_cast<std::size_t>(length));
  return self.substr(0, self.rfind('/') + 1) + "ferrit";
}

namespace {

// A directory's path in runs of whole components, each shorter than
// PATH_MAX: the child enters them in turn, so its working directory may lie
// deeper than any one path reaches.
std::vector<std::string> DirectorySteps(const std::string& path) {
  std::vector<std::string> steps;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t cut = path.size();
    if (cut - at >= PATH_MAX) {
      // PATH_MAX includes the terminating NUL. With 4096 the slash is sought at index 4095 or
      // before, so a first step has at most 4095 characters. The slashes after it are skipped,
      // which makes the next step relative to this one.
      cut = path.rfind('/', at + PATH_MAX - 1);
      if (cut == std::string::npos || cut <= at) cut = path.size();  // let chdir fail
    }
    steps.push_back(path.substr(at, cut - at));
    at = cut;
    while (at < path.size() && path[at] == '/') ++at;
  }
  return steps;
}

}  // namespace

std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

ProcessResult RunProcess(const std::string& program,
                         const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
  ProcessResult result;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the pipe ends themselves out of the program; the copies dup2 makes as 1
  // and 2 do not carry the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    return result;
  std::vector<char*> argv = ArgumentVector(program, arguments);
  std::vector<std::string> steps = DirectorySteps(options.working_directory);
  pid_t child = fork();
  if (child == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The groups go first, because after setuid the process no longer has the right to change
    // them. The directory steps below are then checked with the reduced rights.
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(126);
    if (options.stack_bytes != 0) {
      struct rlimit stack = {options.stack_bytes, options.stack_bytes};
      if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(126);
    }
    for (const std::string& step : steps)
      if (chdir(step.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : options.environment) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves the buffers and exit handlers copied from the
    // test process alone.
    _exit(127);
  }
  // The parent's write ends must go, or the reads below would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  // Both pipes are served in one loop, since a child blocked on a full pipe that nobody reads
  // would never finish.
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed stream has descriptor -1, which poll ignores. A hang-up without data also sets
      // revents, and the read then returns 0 and closes the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Death by a signal is reported the way shells do: signal 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::size_t OpenHandleCount() {
  std::size_t count = 0;
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return 0;
  while (const struct dirent* entry = readdir(listing))
    if (entry->d_name[0] != '.') ++count;
  closedir(listing);
  // With 0, 1 and 2 open, the listing shows four entries and the result is 3.
  return count - 1;  // the listing's own descriptor
}

}  // namespace ferrit::test
