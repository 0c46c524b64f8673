// Sleeping on a 32-bit word until another thread changes it: the kernel's
// futex where there is one, the standard library's atomic wait elsewhere.
// A wake-up costs one system call, and none when nobody sleeps (the
// callers count their sleepers).
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ferrit::platform::posix {

// Sleeps while `word` holds `value`; may return early.
inline void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t value) {
#if defined(__linux__)
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE,
          value, nullptr, nullptr, 0);
#else
  word.wait(value, std::memory_order_relaxed);
#endif
}

// Wakes up to `count` threads sleeping on `word`.
inline void FutexWake(std::atomic<std::uint32_t>& word, int count) {
#if defined(__linux__)
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE,
          count, nullptr, nullptr, 0);
#else
  if (count == 1)
    word.notify_one();
  else
    word.notify_all();
#endif
}

inline constexpr int kWakeAll = INT_MAX;

}  // namespace ferrit::platform::posix
