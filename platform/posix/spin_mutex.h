// A lock for moments of some hundred instructions between threads that
// each have a core: while its holder runs, taking it makes no system call,
// which on a virtual machine costs more than the work it guards. A waiter
// that spins long (its holder lost its core, or more threads than cores
// want it) sleeps until the holder lets go, rather than taking turns with
// it on the core.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/posix/futex.h"

namespace ferrit::platform::posix {

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

class SpinMutex {
 public:
  void lock() {
    if (try_lock()) return;
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
      CpuPause();
      if (try_lock()) return;
    }
    // Marked as wanted by a sleeper, so that unlock wakes one; whoever
    // takes it this way marks it so too, as others may sleep behind it.
    while (state_.exchange(kWanted, std::memory_order_acquire) != kFree)
      FutexWait(state_, kWanted);
  }
  bool try_lock() {
    std::uint32_t free = kFree;
    return state_.load(std::memory_order_relaxed) == kFree &&
           state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kWanted)
      FutexWake(state_, 1);
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kWanted = 2;  // held, and a waiter may sleep
  static constexpr int kSpinsBeforeSleep = 256;
  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace ferrit::platform::posix
