// A bounded queue of jobs from one thread (the walk) to many (the readers),
// without a lock: each slot carries a sequence number that says whether it
// holds a job not yet taken, so that a push is two stores and a take one
// compare-and-swap. With a lock, every reader that looks for work would
// take its turn through the line that the walk also needs at every push.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ferrit::walk {

template <typename T>
class JobQueue {
 public:
  // Room for `capacity` jobs, rounded up to a power of two.
  explicit JobQueue(std::size_t capacity) {
    std::size_t room = 1;
    while (room < capacity) room *= 2;
    slots_ = std::make_unique<Slot[]>(room);
    mask_ = room - 1;
    for (std::size_t at = 0; at < room; ++at)
      slots_[at].sequence.store(at, std::memory_order_relaxed);
  }

  // The producer's alone. False when the queue is full. The job is
  // published in the single total order of the program's sequentially
  // consistent operations, so that a producer that then looks for sleeping
  // consumers, and a consumer that counts itself asleep and then looks at
  // the queue (MayHoldJobs), cannot both miss each other.
  bool Push(T* job) {
    Slot& slot = slots_[tail_ & mask_];
    if (slot.sequence.load(std::memory_order_acquire) != tail_) return false;
    slot.job = job;
    slot.sequence.store(tail_ + 1, std::memory_order_seq_cst);
    ++tail_;
    return true;
  }

  // Any thread's: the oldest job, or null when there is none.
  T* TryPop() {
    std::uint64_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
      Slot& slot = slots_[position & mask_];
      std::uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
      auto ahead = static_cast<std::int64_t>(sequence - (position + 1));
      if (ahead < 0) return nullptr;  // not filled yet: empty
      if (ahead > 0) {
        // Another consumer took it first.
        position = head_.load(std::memory_order_relaxed);
        continue;
      }
      if (head_.compare_exchange_weak(position, position + 1,
                                      std::memory_order_relaxed)) {
        T* job = slot.job;
        // Free for the producer's next lap.
        slot.sequence.store(position + mask_ + 1, std::memory_order_release);
        return job;
      }
    }
  }

  // Whether a job may be waiting.
  bool MayHoldJobs() const {
    std::uint64_t position = head_.load(std::memory_order_seq_cst);
    return slots_[position & mask_].sequence.load(std::memory_order_seq_cst) ==
           position + 1;
  }

 private:
  struct Slot {
    std::atomic<std::uint64_t> sequence{0};
    T* job = nullptr;
  };

  std::unique_ptr<Slot[]> slots_;
  std::size_t mask_ = 0;
  // The consumers' end and the producer's apart, so that a take does not
  // move the line the producer writes.
  alignas(64) std::atomic<std::uint64_t> head_{0};
  alignas(64) std::uint64_t tail_ = 0;
};

}  // namespace ferrit::walk
