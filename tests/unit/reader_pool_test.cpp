// The pool of reader threads: every job submitted comes back exactly once,
// read or withdrawn, whatever the number of threads; without threads the
// walk's own thread reads.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "walk/reader_pool.h"

namespace ferrit::walk {
namespace {

constexpr int kDirectories = 40;

class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kDirectories; ++i) tree.Dir("d" + std::to_string(i));
    ASSERT_EQ(platform::OpenResult::Opened,
              platform::OpenRootDirectory(tree.Path(), parent));
    platform::Listing listing;
    platform::ReadBuffer buffer;
    ASSERT_EQ(platform::ListingResult::Read,
              platform::ReadListing(parent, platform::ListingUse::EntriesAndSubdirectories,
                                    listing, buffer));
    subdirectories.Fill(listing);
    ASSERT_EQ(static_cast<std::size_t>(kDirectories), subdirectories.size());
  }

  // Job `i` reads a subdirectory, every fifth one a name that is not there.
  void Prepare(ReadJob& job, int i) {
    job.parent = &parent;
    const Subdirectory& subdirectory = subdirectories[i % kDirectories];
    job.name = i % 5 == 4 ? std::string("missing") : subdirectories.NameOf(subdirectory);
    job.expected = {parent.identity().volume, subdirectory.listed_index};
  }

  test::TempTree tree;
  platform::Directory parent;
  SubdirectoryList subdirectories;
};

TEST_F(Pool, EveryJobSubmittedComesBackOnce) {
  constexpr int kJobs = 300;
  for (unsigned threads : {0u, 1u, 4u, 16u}) {
    SCOPED_TRACE(threads);
    ReaderPool pool(threads, 512);
    std::vector<std::unique_ptr<ReadJob>> jobs;
    std::set<ReadJob*> back;
    std::set<ReadJob*> withdrawn;
    auto take_done = [&] {
      for (ReadJob* job = pool.TakeDone(); job != nullptr; job = job->next_done)
        EXPECT_TRUE(back.insert(job).second) << "handed back twice";
    };
    for (int i = 0; i < kJobs; ++i) {
      jobs.push_back(std::make_unique<ReadJob>());
      Prepare(*jobs.back(), i);
      pool.Submit(*jobs.back());
      // Some are taken back at once, while the readers may have them.
      if (i % 7 == 0 && pool.Withdraw(*jobs.back())) withdrawn.insert(jobs.back().get());
      if (i % 50 == 49) take_done();
    }
    while (back.size() < jobs.size()) {
      pool.WaitForDone();
      take_done();
    }
    for (int i = 0; i < kJobs; ++i) {
      const ReadJob& job = *jobs[i];
      ReadOutcome expected = withdrawn.count(jobs[i].get()) != 0 ? ReadOutcome::NotRead
                             : i % 5 == 4                        ? ReadOutcome::Refused
                                                                 : ReadOutcome::Read;
      EXPECT_EQ(expected, job.outcome) << "job " << i;
    }
    EXPECT_LE(pool.threads(), threads);
  }
}

}  // namespace
}  // namespace ferrit::walk
