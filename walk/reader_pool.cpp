#include "walk/reader_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace ferrit::walk {
namespace {

// How long a waiting thread watches before it sleeps, where it may: the walk
// about as long as a read from the cache takes, an idle reader some more.
constexpr auto kWalkWatches = std::chrono::microseconds(50);
constexpr auto kReaderWatches = std::chrono::microseconds(200);
constexpr std::uint32_t kMostWatching = 2;

// Reads between a reader's looks at its count of blocks read from the disk.
constexpr unsigned kReadsPerLook = 8;

// Watches `seen` until it holds or `how_long` has passed; false then.
template <typename Seen>
bool Watch(std::chrono::steady_clock::duration how_long, Seen seen) {
  auto until = std::chrono::steady_clock::now() + how_long;
  for (;;) {
    for (int pause = 0; pause < 64; ++pause) {
      if (seen()) return true;
      platform::PauseWhileWatching();
    }
    if (std::chrono::steady_clock::now() >= until) return seen();
  }
}

// Who reads a job submitted: the first to claim it.
constexpr std::uint8_t kUnclaimed = 0;
constexpr std::uint8_t kByReader = 1;
constexpr std::uint8_t kByWalk = 2;

}  // namespace

ReaderPool::ReaderPool(unsigned threads, std::size_t room, unsigned threads_for_disk)
    : queue_(room),
      most_threads_(threads),
      most_for_disk_(std::max(threads, threads_for_disk)),
      state_count_(most_for_disk_),
      spare_core_(threads + 1 < platform::AllowedCores()),
      // Directories waiting to be closed hold descriptors: a few where the
      // process may hold few.
      retire_together_(ClosingBatch::Together(platform::DescriptorLimit())),
      states_(std::make_unique<ReaderState[]>(state_count_)) {
  threads_.reserve(state_count_);
}

ReaderPool::~ReaderPool() {
  CloseRetired(false);
  stopping_.store(true, std::memory_order_seq_cst);
  for (std::size_t at = 0; at < threads_.size(); ++at) {
    states_[at].state.store(kSearching, std::memory_order_seq_cst);
    Wake(states_[at]);
  }
  for (std::thread& thread : threads_) thread.join();
  CloseRetiredBatches();
}

void ReaderPool::Retire(platform::Directory& directory) {
  if (!directory.is_open()) return;
  if (threads_.empty() || !spare_core_ || retire_together_ <= 1) {
    if (walk_closes_.Add(directory, retire_together_)) walk_closes_.Close();
    return;
  }
  if (retiring_ == nullptr) retiring_ = std::make_unique<Retired>();
  retired_open_.fetch_add(1, std::memory_order_relaxed);
  if (!retiring_->batch.Add(directory, retire_together_)) return;
  Retired* batch = retiring_.release();
  batch->next = retired_.load(std::memory_order_relaxed);
  while (!retired_.compare_exchange_weak(batch->next, batch, std::memory_order_seq_cst,
                                         std::memory_order_relaxed)) {
  }
  WakeIfNoneSearches();
}

// Waits for those a reader is closing now, too. Short of descriptors once,
// the walk closes its own from then on.
void ReaderPool::CloseRetired(bool short_of_descriptors) {
  if (short_of_descriptors) retire_together_ = 1;
  walk_closes_.Close();
  if (retiring_ != nullptr) {
    retired_open_.fetch_sub(retiring_->batch.size(), std::memory_order_relaxed);
    retiring_.reset();
  }
  CloseRetiredBatches();
  while (retired_open_.load(std::memory_order_acquire) > 0)
    platform::PauseWhileWatching();
}

void ReaderPool::CloseRetiredBatches() {
  Retired* batch = retired_.exchange(nullptr, std::memory_order_acquire);
  while (batch != nullptr) {
    Retired* next = batch->next;
    std::size_t count = batch->batch.size();
    delete batch;  // closes its directories
    retired_open_.fetch_sub(count, std::memory_order_release);
    batch = next;
  }
}

bool ReaderPool::StartThread() {
  if (threads_.size() >= Readers()) return false;
  ReaderState& state = states_[threads_.size()];
  searching_.fetch_add(1, std::memory_order_seq_cst);
  try {
    threads_.emplace_back([this, &state] { Work(state); });
  } catch (const std::system_error&) {
    searching_.fetch_sub(1, std::memory_order_seq_cst);
    // The system gives no more: those running read for the walk.
    most_threads_ = std::min(most_threads_, static_cast<unsigned>(threads_.size()));
    most_for_disk_ = static_cast<unsigned>(threads_.size());
    return false;
  }
  return true;
}

// The reader has been moved from asleep: the lock makes sure that it either
// saw the move before it slept or is asleep now, to be woken.
void ReaderPool::Wake(ReaderState& reader) {
  { std::lock_guard lock(reader.mutex); }
  reader.awake.notify_one();
}

// A job waits: one more reader is woken (or started, by the walk), unless
// one is awake to take it. Any thread may call it.
void ReaderPool::WakeIfNoneSearches() {
  if (searching_.load(std::memory_order_seq_cst) > 0) return;
  WakeASleeper();
}

// A sleeper is woken by whoever first moves it from asleep to searching.
void ReaderPool::WakeASleeper() {
  if (asleep_.load(std::memory_order_seq_cst) == 0) return;
  for (std::size_t at = 0; at < state_count_; ++at) {
    // Threads not yet started are searching, and so passed over.
    std::uint32_t asleep = kAsleep;
    if (states_[at].state.compare_exchange_strong(asleep, kSearching,
                                                  std::memory_order_seq_cst)) {
      asleep_.fetch_sub(1, std::memory_order_seq_cst);
      searching_.fetch_add(1, std::memory_order_seq_cst);
      Wake(states_[at]);
      return;
    }
  }
}

void ReaderPool::Submit(ReadJob& job) {
  job.claim.store(kUnclaimed, std::memory_order_relaxed);
  job.next_done = nullptr;
  // No thread at all, or more out than the room asked for: read here
  // rather than lose it.
  if ((threads_.empty() && !StartThread()) || !queue_.Push(&job)) {
    job.claim.store(kByWalk, std::memory_order_relaxed);
    ReadNow(job);
    HandBack(job);
    return;
  }
  // Every reader busy: one more, where there may be.
  if (searching_.load(std::memory_order_seq_cst) == 0 &&
      asleep_.load(std::memory_order_seq_cst) == 0) {
    StartThread();
    return;
  }
  WakeIfNoneSearches();
}

bool ReaderPool::Withdraw(ReadJob& job) {
  return job.claim.exchange(kByWalk, std::memory_order_acq_rel) == kUnclaimed;
}

void ReaderPool::ReadNow(ReadJob& job) {
  RunReadJob(job, walk_buffer_, ReadFor::Walk);
}

void ReaderPool::HandBack(ReadJob& job) {
  ReadJob* head = done_.load(std::memory_order_relaxed);
  do {
    job.next_done = head;
  } while (!done_.compare_exchange_weak(head, &job, std::memory_order_seq_cst,
                                        std::memory_order_relaxed));
  // The job is the walk's from here on; only a walk asleep is woken.
  if (walk_waits_.load(std::memory_order_seq_cst)) {
    { std::lock_guard lock(walk_mutex_); }
    walk_awake_.notify_one();
  }
}

ReadJob* ReaderPool::TakeDone() {
  if (done_.load(std::memory_order_relaxed) == nullptr) return nullptr;
  return done_.exchange(nullptr, std::memory_order_acquire);
}

void ReaderPool::WaitForDone() {
  if (Watches() && Watch(kWalkWatches, [this] {
        return done_.load(std::memory_order_acquire) != nullptr;
      }))
    return;
  if (done_.load(std::memory_order_acquire) != nullptr) return;
  std::unique_lock lock(walk_mutex_);
  walk_waits_.store(true, std::memory_order_seq_cst);
  // A job handed back before the flag was up is on the list; one after it
  // finds the flag, and waits for the lock until the walk sleeps.
  walk_awake_.wait(lock, [this] {
    return done_.load(std::memory_order_seq_cst) != nullptr;
  });
  walk_waits_.store(false, std::memory_order_relaxed);
}

// Until a read has waited on the disk, a reader looks at its count of
// blocks read after every few reads: any growth since its last look.
void ReaderPool::ReadAhead(ReadJob& job, platform::ReadBuffer& buffer,
                           DiskWatch& watch) {
  RunReadJob(job, buffer, ReadFor::Ahead);
  if (disk_waits_.load(std::memory_order_relaxed) || ++watch.reads < kReadsPerLook)
    return;
  watch.reads = 0;
  std::uint64_t blocks = platform::BlocksReadByThisThread();
  if (blocks != watch.blocks) disk_waits_.store(true, std::memory_order_relaxed);
  watch.blocks = blocks;
}

void ReaderPool::Work(ReaderState& self) {
  platform::ReadBuffer buffer;
  DiskWatch watch{0, platform::BlocksReadByThisThread()};
  for (;;) {
    if (retired_.load(std::memory_order_relaxed) != nullptr) CloseRetiredBatches();
    if (ReadJob* job = queue_.TryPop()) {
      self.state.store(kReading, std::memory_order_relaxed);
      searching_.fetch_sub(1, std::memory_order_seq_cst);
      // More behind it: one more sleeper, even while another searches, so
      // that the readers awake double with each round of wake-ups.
      if (queue_.MayHoldJobs()) WakeASleeper();
      if (job->claim.exchange(kByReader, std::memory_order_acq_rel) == kUnclaimed)
        ReadAhead(*job, buffer, watch);
      HandBack(*job);
      self.state.store(kSearching, std::memory_order_relaxed);
      searching_.fetch_add(1, std::memory_order_seq_cst);
      continue;
    }
    if (stopping_.load(std::memory_order_acquire)) return;
    // Watching, still searching: a job submitted now is left to this
    // reader.
    if (Watches() && watching_.load(std::memory_order_relaxed) < kMostWatching) {
      watching_.fetch_add(1, std::memory_order_relaxed);
      bool seen = Watch(kReaderWatches, [this] {
        return queue_.MayHoldJobs() ||
               retired_.load(std::memory_order_relaxed) != nullptr ||
               stopping_.load(std::memory_order_relaxed);
      });
      watching_.fetch_sub(1, std::memory_order_relaxed);
      if (seen) continue;
    }
    // Asleep first, then no longer searching, then a last look: a job
    // pushed before the look is seen by it; one pushed after finds no
    // reader searching, and this one asleep.
    self.state.store(kAsleep, std::memory_order_seq_cst);
    asleep_.fetch_add(1, std::memory_order_seq_cst);
    searching_.fetch_sub(1, std::memory_order_seq_cst);
    if (queue_.MayHoldJobs() || retired_.load(std::memory_order_seq_cst) != nullptr ||
        stopping_.load(std::memory_order_seq_cst)) {
      std::uint32_t asleep = kAsleep;
      if (self.state.compare_exchange_strong(asleep, kSearching,
                                             std::memory_order_seq_cst)) {
        asleep_.fetch_sub(1, std::memory_order_seq_cst);
        searching_.fetch_add(1, std::memory_order_seq_cst);
      }
      continue;  // else a waker moved it, and counted it, already
    }
    std::unique_lock lock(self.mutex);
    self.awake.wait(lock, [&self] {
      return self.state.load(std::memory_order_seq_cst) != kAsleep;
    });
  }
}

}  // namespace ferrit::walk
