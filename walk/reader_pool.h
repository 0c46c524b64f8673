// Readers on threads of their own: the walk submits jobs, any idle thread
// reads one, and hands it back on a list that the walk empties at its next
// look. The pool knows nothing of the walk's order; the planner
// (read_ahead_planner.h) decides what is read and when.
//
// A job's life, as the threads see it:
//
//     walk: Submit ──▶ queued ──▶ reader: claims it ──▶ reads ──▶ done list ──▶ walk: TakeDone
//                        │
//                        └─ walk: Withdraw (claims it first) ──▶ reader: passes it over ──▶ done list
//
// Claims are one atomic exchange on the job, so the walk and a reader never
// both read it. A reader is searching (awake, looking for a job), reading,
// or asleep on a condition variable of its own. A job submitted while a reader
// searches is left to it; otherwise the walk wakes one sleeper (or starts a
// thread), and no second one while that wake-up is on its way: a reader
// that takes a job and leaves more behind wakes one more sleeper itself,
// whether or not another searches, so that the readers awake double with
// each round of wake-ups (one at a time, a burst of jobs found the walk
// reading a sixth of the directories itself, before the readers woke). So
// the walk, whom everything waits for, makes at most one wake-up per run
// of jobs, and the readers the rest. The walk sleeps
// only when it waits for a job in flight, and a reader wakes it only then.
//
// Waking a thread that sleeps costs tens of microseconds before it runs
// again (more on a virtual machine, whose idle cores the host halts), as
// long as a read from the cache takes. So where every thread has a core of
// its own and one is left over, a waiting thread first watches a while: the
// walk for the job it waits for, and up to two idle readers for the next
// job. Where threads share cores, a watcher would only hold up the thread
// it waits for; with no core left over (two cores, one reader) watching
// gained nothing in the bench; and once reads wait on the disk, a read takes
// far longer than a wake-up. Then every waiting thread sleeps at once.
//
// Where a core is left over, directories the walk is done with are closed
// by the readers too, some at a time, between their reads: a close costs
// the kernel a few microseconds, which the walk would otherwise spend for
// every directory. With no core left over, the reader has none to spare.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "walk/closing_batch.h"
#include "walk/job_queue.h"
#include "walk/reader.h"

namespace ferrit::walk {

class ReaderPool final : public Reader {
 public:
  // Reads with up to `threads` threads, each started once the jobs waiting
  // outnumber the threads awake, and up to `threads_for_disk` once a read
  // has waited on the disk; `room`: the most jobs out at once.
  ReaderPool(unsigned threads, std::size_t room, unsigned threads_for_disk = 0);
  ~ReaderPool() override;  // every job submitted must have been taken back
  ReaderPool(const ReaderPool&) = delete;
  ReaderPool& operator=(const ReaderPool&) = delete;

  void Submit(ReadJob& job) override;
  bool Withdraw(ReadJob& job) override;
  void ReadNow(ReadJob& job) override;
  ReadJob* TakeDone() override;
  void WaitForDone() override;
  bool ReadsAhead() const override { return most_threads_ > 0; }
  unsigned Readers() const override {
    return disk_waits_.load(std::memory_order_relaxed) ? most_for_disk_ : most_threads_;
  }
  void Retire(platform::Directory& directory) override;
  void CloseRetired(bool short_of_descriptors) override;

  // Threads started so far.
  std::size_t threads() const { return threads_.size(); }
  unsigned most_threads() const { return Readers(); }

 private:
  // One reader's state, which the walk and the other readers change only
  // from asleep to searching, when they wake it.
  enum : std::uint32_t {
    kSearching,
    kReading,
    kAsleep
  };
  struct alignas(64) ReaderState {
    std::atomic<std::uint32_t> state{kSearching};
    // Sleep and wake-up only: the state itself is changed without them.
    // (std::atomic's own wait and notify lose wake-ups with the Windows
    // tool chain's library, GCC 12 for mingw-w64, under Wine.)
    std::mutex mutex;
    std::condition_variable awake;
  };

  // Directories retired together, for a reader to close.
  struct Retired {
    ClosingBatch batch;
    Retired* next = nullptr;
  };

  // Whether a waiting thread watches before it sleeps: not once reads wait
  // on the disk, which takes far longer than a wake-up.
  bool Watches() const {
    return spare_core_ && !disk_waits_.load(std::memory_order_relaxed);
  }
  void Work(ReaderState& self);
  struct DiskWatch {
    unsigned reads;        // since the last look
    std::uint64_t blocks;  // read from the disk, at the last look
  };
  void ReadAhead(ReadJob& job, platform::ReadBuffer& buffer, DiskWatch& watch);
  void CloseRetiredBatches();
  void HandBack(ReadJob& job);
  void WakeIfNoneSearches();
  void WakeASleeper();
  static void Wake(ReaderState& reader);
  bool StartThread();

  JobQueue<ReadJob> queue_;
  unsigned most_threads_;
  unsigned most_for_disk_;         // the walk's to change, as most_threads_
  const std::size_t state_count_;  // states_, one for each thread that may start
  // Every thread has a core of its own, and one is left over: only then do
  // waiting threads watch, and readers close what the walk is done with.
  bool spare_core_;
  std::size_t retire_together_;
  std::vector<std::thread> threads_;
  platform::ReadBuffer walk_buffer_;  // for ReadNow

  std::unique_ptr<ReaderState[]> states_;

  std::atomic<ReadJob*> done_{nullptr};
  std::atomic<Retired*> retired_{nullptr};    // batches for the readers to close
  std::atomic<std::size_t> retired_open_{0};  // retired and not yet closed
  std::unique_ptr<Retired> retiring_;         // the walk's, filling
  ClosingBatch walk_closes_;                  // the walk's own, with no core to spare
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint32_t> searching_{0};  // readers awake and idle
  std::atomic<std::uint32_t> watching_{0};
  std::atomic<std::uint32_t> asleep_{0};
  std::atomic<bool> walk_waits_{false};
  std::atomic<bool> disk_waits_{false};  // a read has waited on the disk
  std::mutex walk_mutex_;
  std::condition_variable walk_awake_;
};

}  // namespace ferrit::walk
