// Standard output that cannot take the results on Windows: no handle at
// all, or a pipe whose reader has gone. Lost output is never a success: the
// run stops, names the cause on standard error and ends with exit code 1.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

TEST(OutputFails, LostOutputIsAFailureWithItsCause) {
  TempTree tree;
  for (int i = 0; i < 200; ++i) tree.File("root/d" + std::to_string(i) + "/file.txt");
  const std::string prefix = "ferrit: cannot write results: ";
  for (auto output : {ProcessOptions::Output::None, ProcessOptions::Output::ReaderGone}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-s", "-r" + tree.Path("root"), "*"},
          std::vector<std::string>{"--version"},
          std::vector<std::string>{"--help"}}) {
      SCOPED_TRACE(testing::PrintToString(arguments));
      ProcessOptions options;
      options.output = output;
      ProcessResult result = Ferrit(arguments, options);
      EXPECT_EQ(1, result.exit_code);
      ASSERT_GT(result.err.size(), prefix.size()) << result.err;
      EXPECT_EQ(prefix, result.err.substr(0, prefix.size()));
      // One line, with a cause in it.
      EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n'));
    }
  }
}

}  // namespace
}  // namespace ferrit::test
