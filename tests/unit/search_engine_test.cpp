// The search engine in-process: the limit ends a search, with readers on
// threads too, and every enumeration it opened is closed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "search/problem_sink.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
#include "tests/support/search_capture.h"
#include "walk/reader_pool.h"
#include "walk/synchronous_reader.h"

namespace ferrit {
namespace {

using test::CaptureSearch;
using test::SearchScope;

// Open enumerations of this process: handles on Windows, descriptors on
// POSIX.
std::size_t OpenEnumerations() { return test::OpenHandleCount(); }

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
    test::CapturedSearch run =
        CaptureSearch(tree.Path(), "*.txt;a?.*", SearchScope::Tree, Files, limit);
    EXPECT_TRUE(run.limit_reached);
    const std::string& out = run.lines;
    EXPECT_EQ(limit, static_cast<MatchCounter>(std::count(out.begin(), out.end(), '\n')));
    EXPECT_EQ(0u, run.remaining);
    EXPECT_EQ(before, OpenEnumerations());
  }
}

TEST_F(SearchEngine, LimitEndsAThreadedSearchAndClosesEveryEnumeration) {
  walk::ReaderPool pool({4, 4, true}, 1024);
  for (MatchCounter limit : {0u, 1u, 3u, 4u, 5u}) {
    SCOPED_TRACE(limit);
    std::size_t before = OpenEnumerations();
    test::CapturedSearch run =
        CaptureSearch(tree.Path(), "*.txt;a?.*", SearchScope::Tree, Files, limit, &pool);
    EXPECT_TRUE(run.limit_reached);
    // Reads begun when the limit ended the walk were abandoned, not waited
    // for; they hold what they opened until they end.
    while (pool.abandoned() > 0) std::this_thread::yield();
    // The walk's order and its limit, as when it reads alone.
    EXPECT_EQ(CaptureSearch(tree.Path(), "*.txt;a?.*", SearchScope::Tree, Files, limit)
                  .lines,
              run.lines);
    EXPECT_EQ(before, OpenEnumerations());
  }
}

TEST_F(SearchEngine, CompleteSearchUsesNoMoreThanItsMatches) {
  std::size_t before = OpenEnumerations();
  // Six files, two patterns each: the twelfth line is the last allowed.
  test::CapturedSearch run =
      CaptureSearch(tree.Path(), "*.txt;a?.*", SearchScope::Tree, Files, 12);
  EXPECT_EQ(12, std::count(run.lines.begin(), run.lines.end(), '\n'));
  EXPECT_EQ(0u, run.remaining);
  EXPECT_EQ(before, OpenEnumerations());
  EXPECT_FALSE(
      CaptureSearch(tree.Path(), "*.txt;a?.*", SearchScope::Tree, Files, 13).limit_reached);
}

// Reads alone, as the walk's own thread does, and counts the directories
// it reads; those named in `scarce` cannot be opened for want of memory.
class AloneReader final : public walk::SystemReader {
 public:
  void Submit(walk::ReadJob& job) override {
    ++reads;
    alone_.Submit(job);
  }
  bool Withdraw(walk::ReadJob& job) override { return alone_.Withdraw(job); }
  bool Abandon(walk::ReadJob& job, std::shared_ptr<void> keep) override {
    return alone_.Abandon(job, std::move(keep));
  }
  void ReadNow(walk::ReadJob& job) override {
    ++reads;
    if (scarce.count(job.name) == 0) return alone_.ReadNow(job);
    job.outcome = walk::ReadOutcome::Scarce;
    job.opened = platform::OpenResult::NoMemory;
  }
  walk::ReadJob* TakeDone() override { return alone_.TakeDone(); }
  void WaitForDone() override { alone_.WaitForDone(); }
  bool ReadsAhead() const override { return alone_.ReadsAhead(); }
  unsigned Readers() const override { return alone_.Readers(); }
  void Retire(platform::Directory& directory) override { alone_.Retire(directory); }
  void CloseRetired(bool short_of_descriptors) override {
    alone_.CloseRetired(short_of_descriptors);
  }

  int reads = 0;
  std::set<std::string> scarce;

 private:
  walk::SynchronousReader alone_;
};

// The search ends at the last match its limit allows: no directory after
// it is read, not even the next one, whose first match would be one too
// many.
TEST_F(SearchEngine, LimitEndsTheWalkAtItsLastMatch) {
  struct Case {
    MatchCounter limit;
    int reads;  // the top, d1, d1/d2, d1/d2/d3 (two matches), e1
  };
  for (Case c : {Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{5, 4}, Case{6, 5}}) {
    SCOPED_TRACE(c.limit);
    AloneReader reader;
    test::CapturedSearch run =
        CaptureSearch(tree.Path(), "*.txt", SearchScope::Tree, Files, c.limit, &reader);
    EXPECT_EQ(c.limit, static_cast<MatchCounter>(
                           std::count(run.lines.begin(), run.lines.end(), '\n')));
    EXPECT_EQ(c.reads, reader.reads);
  }
}

TEST_F(SearchEngine, DirectorySearchReportsFullPathsOfARootWithDots) {
  EXPECT_EQ(tree.Path("a1.txt") + "\n",
            CaptureSearch(tree.Path() + test::NativeSeparator() + "d1" +
                              test::NativeSeparator() + "..",
                          "a1.txt", SearchScope::Directory)
                .lines);
}

TEST(SearchEngineLinks, ALinkBackUpThePathIsNeverEntered) {
  // a's level is given up once its last subdirectory is entered, before
  // the walk meets the link to it.
  test::TempTree tree;
  tree.File("a/b/x.txt");
  struct Unlink {
    std::string link;
    ~Unlink() { test::RemoveDirectoryLink(link); }
  } unlink{tree.Path("a/b/up")};
  ASSERT_TRUE(test::DirectoryLink(tree.Path("a"), unlink.link));
  walk::ReaderPool pool({4, 4, true}, 1024);
  for (walk::Reader* reader : {static_cast<walk::Reader*>(nullptr),
                               static_cast<walk::Reader*>(&pool)}) {
    SCOPED_TRACE(reader == nullptr ? "alone" : "with readers");
    std::string lines = CaptureSearch(tree.Path(), "*", SearchScope::Tree,
                                      Files | Directories, kNoMatchLimit, reader)
                            .lines;
    // a, a/b, a/b/up and a/b/x.txt; nothing below the link.
    EXPECT_EQ(4, std::count(lines.begin(), lines.end(), '\n')) << lines;
  }
}

// A directory that cannot be opened even with everything given back is
// named, with the system's words for the cause, and the search goes on
// with the rest of the tree; the top too.
TEST_F(SearchEngine, ADirectoryLostForWantOfMemoryIsToldAndTheRestSearched) {
  struct Problems final : ProblemSink {
    void RootNotSearched(std::string_view, std::string_view) override {}
    void DirectoryLost(std::string_view path, std::string_view cause) override {
      lost.append(path).append(": ").append(cause).append("\n");
    }
    std::string lost;
  };
  const std::string cause(platform::DescribeShortage(platform::OpenResult::NoMemory));
  ASSERT_FALSE(cause.empty());
  {
    AloneReader reader;
    reader.scarce = {"d2"};
    Problems problems;
    test::CapturedSearch run = CaptureSearch(tree.Path(), "*.txt", SearchScope::Tree, Files,
                                             kNoMatchLimit, &reader, &problems);
    EXPECT_EQ(tree.Path("d1/d2") + ": " + cause + "\n", problems.lost);
    EXPECT_EQ(tree.Path("a1.txt") + "\n" + tree.Path("d1/a2.txt") + "\n" +
                  tree.Path("e1/a6.txt") + "\n",
              run.lines);
  }
  for (SearchScope scope : {SearchScope::Tree, SearchScope::Directory}) {
    AloneReader reader;
    reader.scarce = {tree.Path()};
    Problems problems;
    test::CapturedSearch run =
        CaptureSearch(tree.Path(), "*.txt", scope, Files, kNoMatchLimit, &reader, &problems);
    EXPECT_EQ(tree.Path() + ": " + cause + "\n", problems.lost);
    EXPECT_EQ("", run.lines);
  }
}

}  // namespace
}  // namespace ferrit
