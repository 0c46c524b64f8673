// A small stack: no thread of the program keeps a large buffer on its
// stack, so a run completes under `ulimit -s 64` (reader threads take their
// stack size from the same limit).
#include <string>

#include "tests/e2e/e2e.h"
#include "tests/support/pe_builder.h"

namespace ferrit::test {
namespace {

constexpr std::size_t kSmallStack = 64 * 1024;

TEST(SmallStack, EveryKindOfRunCompletes) {
  TempTree tree;
  VersionBlockOptions versioned;
  versioned.file_version = {1, 2, 3, 4};
  PeOptions options;
  options.version_block = BuildVersionBlock(versioned);
  tree.FileWithContent("a/app.exe", BuildPeImage(options).bytes);
  for (int i = 0; i < 40; ++i) tree.File("a/b" + std::to_string(i % 4) + "/f" + std::to_string(i));
  ProcessOptions roomy;
  roomy.working_directory = tree.Path("a");
  // Reading ahead on threads of their own, whatever the machine.
  roomy.environment.emplace_back("FERRIT_READ_AHEAD_WORKERS", "4");
  ProcessOptions small = roomy;
  small.stack_bytes = kSmallStack;
  const std::vector<std::vector<std::string>> runs = {
      {"--version"},
      {"--help"},
      {"-s", "-r", tree.Path(), "*"},
      {"-d", "-t", "--dirs", "--files", "-r", tree.Path(), "*"},
      {"-V", "-T", tree.Path(), "*.exe"},
      {"-Q"},  // a command-line fault: the usage report
  };
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments[0]);
    // The same run with the usual stack says what the small one must give.
    ProcessResult expected = Ferrit(arguments, roomy);
    ProcessResult result = Ferrit(arguments, small);
    EXPECT_EQ(expected.exit_code, result.exit_code);
    EXPECT_EQ(expected.out, result.out);
    EXPECT_EQ(expected.err, result.err);
    EXPECT_FALSE(result.out.empty() && result.err.empty());
  }
}

}  // namespace
}  // namespace ferrit::test
