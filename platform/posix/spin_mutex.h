// A lock for moments of some hundred instructions between threads that
// each have a core: taking it never sleeps, so neither side makes a system
// call, which on a virtual machine costs more than the work it guards.
// A waiter that spins long (its holder lost its core) gives its core up.
#pragma once

#include <sched.h>

#include <atomic>
#include <thread>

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
    for (;;) {
      if (!locked_.exchange(true, std::memory_order_acquire)) return;
      for (int spin = 0; locked_.load(std::memory_order_relaxed); ++spin) {
        if (spin < kSpinsBeforeYield) {
          CpuPause();
        } else {
          sched_yield();
          spin = 0;
        }
      }
    }
  }
  bool try_lock() {
    return !locked_.load(std::memory_order_relaxed) &&
           !locked_.exchange(true, std::memory_order_acquire);
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  static constexpr int kSpinsBeforeYield = 256;
  std::atomic<bool> locked_{false};
};

}  // namespace ferrit::platform::posix
