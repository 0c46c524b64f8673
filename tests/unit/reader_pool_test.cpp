// The pool of reader threads, in every mode whatever the host's cores (a
// core spare or not, no thread to many): every job submitted comes back
// exactly once, read or withdrawn, between closes of the same queue; the
// closes it is asked for are all done, by a reader or by the walk, even
// while every reader is stuck; where no core is spare, the walk reads a
// queued job itself as it waits; what a read throws reaches the walk's
// thread; and the teardown returns while a read stalls, keeping what that
// read touches until it ends.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
#include "walk/read_ahead_planner.h"
#include "walk/reader_pool.h"

namespace ferrit::walk {
namespace {

constexpr int kDirectories = 40;

// A read that waits until the test releases it: a directory whose open
// stalls (a hung network file system).
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int stuck = 0;
  bool open = false;

  void Wait() {
    std::unique_lock lock(mutex);
    ++stuck;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
    --stuck;
  }
  void WaitUntilStuck(int readers) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stuck >= readers; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// Reads as the pool does, but stalls at a job named "0stall" until `gate`
// opens, and runs out of memory at one named "0throw" (each the first of
// the fixture's directories, and so read first).
ReadFunction Scripted(std::shared_ptr<Gate> gate) {
  return [gate](ReadJob& job, platform::ReadBuffer& buffer) {
    if (job.name == "0stall") gate->Wait();
    if (job.name == "0throw") throw std::bad_alloc();
    ReadAhead(job, buffer);
  };
}

struct Mode {
  PoolMode mode;
  const char* what;
};
const Mode kModes[] = {
    {{0, 0, false}, "no thread"},
    {{1, 1, false, true}, "one, no core spare"},
    {{1, 2, true}, "one, a core spare"},
    {{4, 8, false, true}, "four, no core spare"},
    {{4, 4, true}, "four, a core spare"},
    {{16, 16, true}, "sixteen, a core spare"},
};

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

  void OpenDirectory(platform::Directory& directory) {
    ASSERT_EQ(platform::OpenResult::Opened,
              platform::OpenRootDirectory(tree.Path("d0"), directory));
  }

  test::TempTree tree;
  platform::Directory parent;
  SubdirectoryList subdirectories;
};

TEST_F(Pool, EveryJobSubmittedComesBackOnceBetweenCloses) {
  constexpr int kJobs = 300;
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.what);
    std::size_t before = test::OpenHandleCount();
    ReaderPool pool(mode.mode, 512);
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
      // Directories the walk is done with, in the same queue.
      if (i % 3 == 0) {
        platform::Directory done;
        OpenDirectory(done);
        pool.Retire(done);
        EXPECT_FALSE(done.is_open());
      }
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
    EXPECT_LE(pool.threads(), mode.mode.threads);
    // Every retired directory closed, and only the jobs' own still open.
    pool.CloseRetired(false);
    for (std::unique_ptr<ReadJob>& job : jobs) job->directory.Close();
    EXPECT_EQ(before, test::OpenHandleCount());
  }
}

TEST_F(Pool, ClosesAreAllDoneWhileEveryReaderIsStuck) {
  for (const Mode& mode : kModes) {
    if (mode.mode.threads == 0) continue;
    SCOPED_TRACE(mode.what);
    auto gate = std::make_shared<Gate>();
    std::size_t before = test::OpenHandleCount();
    {
      ReaderPool pool(mode.mode, 512, Scripted(gate));
      std::vector<std::unique_ptr<ReadJob>> stalled;
      for (unsigned i = 0; i < mode.mode.threads; ++i) {
        stalled.push_back(std::make_unique<ReadJob>());
        stalled.back()->parent = &parent;
        stalled.back()->name = "0stall";
        pool.Submit(*stalled.back());
      }
      gate->WaitUntilStuck(static_cast<int>(pool.threads()));
      for (int i = 0; i < 20; ++i) {
        platform::Directory done;
        OpenDirectory(done);
        pool.Retire(done);
      }
      // Queued for readers that cannot take them: the walk closes them.
      pool.CloseRetired(false);
      EXPECT_EQ(before, test::OpenHandleCount());
      // Short of descriptors, the walk closes each at once from then on.
      pool.CloseRetired(true);
      platform::Directory done;
      OpenDirectory(done);
      pool.Retire(done);
      EXPECT_EQ(before, test::OpenHandleCount());
      gate->Open();
      std::size_t back = 0;
      while (back < stalled.size()) {
        pool.WaitForDone();
        for (ReadJob* job = pool.TakeDone(); job != nullptr; job = job->next_done) ++back;
      }
    }
  }
}

// Where the mode says so (no core spare), the walk waiting on a read in
// progress reads a job no reader has taken yet itself, rather than leave
// its core idle; otherwise it leaves every read to the readers.
TEST_F(Pool, TheWalkReadsAQueuedJobAsItWaitsOnlyWhereTheModeSaysSo) {
  for (PoolMode mode : {PoolMode{1, 1, false, true}, PoolMode{1, 1, true, false}}) {
    SCOPED_TRACE(mode.spare_core ? "a core spare" : "no core spare");
    auto gate = std::make_shared<Gate>();
    std::mutex mutex;
    std::thread::id reader_of_queued;
    ReaderPool pool(mode, 512, [&, gate](ReadJob& job, platform::ReadBuffer& buffer) {
      if (job.name == "0stall") gate->Wait();
      {
        std::lock_guard lock(mutex);
        if (job.name != "0stall") reader_of_queued = std::this_thread::get_id();
      }
      ReadAhead(job, buffer);
    });
    ReadJob stalled;
    stalled.parent = &parent;
    stalled.name = "0stall";
    pool.Submit(stalled);
    gate->WaitUntilStuck(1);
    ReadJob queued;
    Prepare(queued, 0);
    pool.Submit(queued);
    std::thread opener;
    if (mode.spare_core) opener = std::thread([gate] { gate->Open(); });
    std::set<ReadJob*> back;
    while (back.count(&queued) == 0) {
      pool.WaitForDone();
      for (ReadJob* job = pool.TakeDone(); job != nullptr; job = job->next_done)
        back.insert(job);
    }
    EXPECT_EQ(ReadOutcome::Read, queued.outcome);
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(!mode.spare_core, reader_of_queued == std::this_thread::get_id());
    }
    if (!mode.spare_core) {
      EXPECT_EQ(0u, back.count(&stalled));
      gate->Open();
    }
    while (back.count(&stalled) == 0) {
      pool.WaitForDone();
      for (ReadJob* job = pool.TakeDone(); job != nullptr; job = job->next_done)
        back.insert(job);
    }
    if (opener.joinable()) opener.join();
  }
}

// The walk's side of a pool with one stalled read: a planner over the
// fixture's directories, its top read by the walk.
class Stalled : public Pool {
 protected:
  PlannedDirectory* EnterTop(ReadAheadPlanner& planner, ReaderPool& pool) {
    PlannedDirectory* top =
        planner.Top(tree.Path(), platform::ListingUse::EntriesAndSubdirectories);
    pool.ReadNow(*top);
    EXPECT_EQ(ReadOutcome::Read, top->outcome);
    planner.Entered(*top);
    return top;
  }
};

TEST_F(Stalled, WhatAReadThrowsIsThrownOnTheWalksThread) {
  tree.Dir("0throw");
  for (const Mode& mode : kModes) {
    if (mode.mode.threads == 0) continue;
    SCOPED_TRACE(mode.what);
    ReaderPool pool(mode.mode, 512, Scripted(std::make_shared<Gate>()));
    ReadAheadPlanner planner(pool, PlannerBudget());
    // At the walk's next step once handed back: entering the top, if the
    // read is back already.
    EXPECT_THROW(
        {
          EnterTop(planner, pool);
          while (planner.WaitForARead()) planner.Poll();
        },
        std::bad_alloc);
  }
}

TEST_F(Stalled, TheTeardownReturnsWhileAReadStalls) {
  tree.Dir("0stall");
  for (const Mode& mode : kModes) {
    if (mode.mode.threads == 0) continue;
    SCOPED_TRACE(mode.what);
    auto gate = std::make_shared<Gate>();
    auto pool = std::make_unique<ReaderPool>(mode.mode, 512, Scripted(gate));
    {
      ReadAheadPlanner planner(*pool, PlannerBudget());
      EnterTop(planner, *pool);
      gate->WaitUntilStuck(1);
    }  // the walk ends (its match limit, say) with the read stuck
    // That one at least; others begun just then, too, end on their own.
    EXPECT_GE(pool->abandoned(), 1u);
    pool.reset();
    // The abandoned read ends, reads from its parent and writes its job:
    // both still there (ASan would tell), and let go once it is done.
    gate->Open();
  }
}

}  // namespace
}  // namespace ferrit::walk
