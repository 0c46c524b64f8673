// -V beside FIFOs and devices: they show no version, and the run never
// waits on them.
#include <sys/stat.h>

#include <string>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// Inserts an empty version column into every verbose line of `out`.
std::string WithEmptyVersionColumn(const std::string& out) {
  std::string result;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start) + 1;
    result += out.substr(start, 25) + std::string(17, ' ') +
              out.substr(start + 25, end - start - 25);
    start = end;
  }
  return result;
}

TEST(VersionFifoAndDevice, FifoShowsNoVersionAndDoesNotBlock) {
  TempTree tree;
  ASSERT_EQ(0, mkfifo(tree.Path("pipe.exe").c_str(), 0600));
  tree.File("after.exe", 3);
  ProcessResult plain = Ferrit({"-R", tree.Path(), "*.exe"});
  ASSERT_EQ(0, plain.exit_code);
  ASSERT_NE(std::string::npos, plain.out.find("pipe.exe"));
  ExpectRun(Ferrit({"-V", "-R", tree.Path(), "*.exe"}), WithEmptyVersionColumn(plain.out));
}

TEST(VersionFifoAndDevice, DevicesShowNoVersion) {
  ProcessResult plain = Ferrit({"-R", "/dev", "null"});
  ASSERT_EQ(0, plain.exit_code);
  ExpectRun(Ferrit({"-V", "-R", "/dev", "null"}), WithEmptyVersionColumn(plain.out));
}

}  // namespace
}  // namespace ferrit::test
