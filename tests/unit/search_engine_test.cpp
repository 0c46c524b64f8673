// The search engine in-process: the limit ends a search and every
// enumeration it opened is closed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "search/directory_search.h"
#include "search/tree_search.h"
#include "tests/support/fixture_tree.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/posix/find_stats.h"
#endif

namespace ferrit {
namespace {

// Open enumerations of this process: handles on Windows, the POSIX layer's
// own count elsewhere.
std::size_t OpenEnumerations() {
#if defined(_WIN32)
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
#else
  return platform::posix::OpenFindHandleCount();
#endif
}

class SearchEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Matches at every level, so a limit hits deep inside the descent
    // while the enumerations of every level above are open.
    tree.File("a1.txt");
    tree.File("d1/a2.txt");
    tree.File("d1/d2/a3.txt");
    tree.File("d1/d2/d3/a4.txt");
    tree.File("d1/d2/d3/a5.txt");
    tree.File("e1/a6.txt");
  }
  test::TempTree tree;
};

TEST_F(SearchEngine, LimitEndsTheTreeSearchAndClosesEveryEnumeration) {
  for (MatchCounter limit : {0u, 1u, 3u, 4u}) {
    SCOPED_TRACE(limit);
    std::size_t before = OpenEnumerations();
    MatchCounter counter = limit;
    SearchRequest request("*.txt;a?.*", FullPath, Files, counter);
    testing::internal::CaptureStdout();
    EXPECT_THROW(SearchTree(request, tree.Path().c_str()), MatchLimitExhausted);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(limit, static_cast<MatchCounter>(std::count(out.begin(), out.end(), '\n')));
    EXPECT_EQ(0u, counter);
    EXPECT_EQ(before, OpenEnumerations());
  }
}

TEST_F(SearchEngine, CompleteSearchUsesNoMoreThanItsMatches) {
  std::size_t before = OpenEnumerations();
  MatchCounter counter = 12;  // six files, two patterns each
  SearchRequest request("*.txt;a?.*", FullPath, Files, counter);
  testing::internal::CaptureStdout();
  SearchTree(request, tree.Path().c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, counter);
  EXPECT_EQ(before, OpenEnumerations());
}

TEST_F(SearchEngine, DirectorySearchReportsFullPathsOfARootWithDots) {
  MatchCounter counter = kNoMatchLimit;
  SearchRequest request("a1.txt", FullPath, Files, counter);
  testing::internal::CaptureStdout();
  SearchDirectory(request, (tree.Path() + test::NativeSeparator() + "d1" +
                            test::NativeSeparator() + "..").c_str());
  EXPECT_EQ(tree.Path("a1.txt") + "\n", testing::internal::GetCapturedStdout());
}

}  // namespace
}  // namespace ferrit
