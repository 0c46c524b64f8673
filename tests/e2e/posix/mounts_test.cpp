// Mounts inside the tree: another file system's top is entered and listed
// whole, a directory mounted a second time is entered under each name, and
// a mount of a directory the walk is inside is listed but never entered.
// Needs root and a mount namespace of its own (unshare).
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// Mounts into `root` (a tmpfs, two binds, a ramfs of several kernel blocks
// of names), then runs the program with `workers` reading ahead.
const char kMountAndRun[] = R"(set -e
r=$1
mount -t tmpfs ferrit-test "$r/m"
mkdir "$r/m/sub" "$r/m/loop"
: > "$r/m/sub/z.txt"
mount --bind "$r" "$r/m/loop"
mount --bind "$r/other" "$r/b"
mount -t ramfs ferrit-test "$r/ram"
i=0
while [ $i -lt 3000 ]; do : > "$r/ram/entry-$i-of-a-ramfs-listing"; i=$((i+1)); done
exec env FERRIT_READ_AHEAD_WORKERS="$3" "$2" -s --dirs --files "$r" '*'
)";

TEST(Mounts, EnteredOnceEachAndNeverIntoAnAncestor) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TempTree tree;
  tree.File("r/a/x.txt");
  tree.Dir("r/b");
  tree.Dir("r/m");
  tree.File("r/other/y.txt");
  tree.Dir("r/ram");
  std::string r = tree.Path("r");

  std::vector<std::string> ram;
  for (int i = 0; i < 3000; ++i)
    ram.push_back(r + "/ram/entry-" + std::to_string(i) + "-of-a-ramfs-listing");
  std::sort(ram.begin(), ram.end());
  std::vector<std::string> lines = {r + "/a", r + "/b", r + "/m", r + "/other",
                                    r + "/ram", r + "/a/x.txt", r + "/b/y.txt",
                                    r + "/m/loop", r + "/m/sub", r + "/m/sub/z.txt",
                                    r + "/other/y.txt"};
  lines.insert(lines.end(), ram.begin(), ram.end());

  for (const char* workers : {"0", "2"}) {
    SCOPED_TRACE(std::string("workers ") + workers);
    ProcessResult result =
        RunProcess("/usr/bin/unshare",
                   {"--mount", "--propagation", "private", "sh", "-c",
                    kMountAndRun, "sh", r, FerritProgram(), workers});
    if (result.exit_code != 0 && result.out.empty())
      GTEST_SKIP() << "no mount namespace here: " << result.err;
    ExpectRun(result, Lines(lines));
  }
}

// A mount of the large directory the walk is in: its listing, examined in
// parts for the verbose lines, is listed and never entered, and what is
// still examined of it is waited for before it is let go.
TEST(Mounts, ALargeDirectoryMountedUnderItselfIsListedOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TempTree tree;
  constexpr int kFiles = 5000;
  for (int i = 0; i < kFiles; ++i) tree.File("r/f" + std::to_string(i) + ".txt");
  tree.Dir("r/loop");
  std::string r = tree.Path("r");
  for (const char* workers : {"0", "4"}) {
    SCOPED_TRACE(std::string("workers ") + workers);
    ProcessResult result = RunProcess(
        "/usr/bin/unshare",
        {"--mount", "--propagation", "private", "sh", "-c",
         "set -e; mount --bind \"$1\" \"$1/loop\"; "
         "exec env FERRIT_READ_AHEAD_WORKERS=\"$3\" \"$2\" \"$1\" '*.txt'",
         "sh", r, FerritProgram(), workers});
    if (result.exit_code != 0 && result.out.empty())
      GTEST_SKIP() << "no mount namespace here: " << result.err;
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(static_cast<std::size_t>(kFiles),
              static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n')));
  }
}

}  // namespace
}  // namespace ferrit::test
