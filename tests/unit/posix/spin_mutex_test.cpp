// The lock shared by the threads that read directories, with more threads
// than cores, so that waiters spin out and sleep: no update is lost.
#include "platform/posix/spin_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace ferrit::platform::posix {
namespace {

TEST(SpinMutex, ExcludesEveryOtherThreadWhenMoreWantItThanThereAreCores) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  SpinMutex mutex;
  long counter = 0;  // plain: only the lock keeps the updates whole
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        std::lock_guard lock(mutex);
        long seen = counter;
        if (round % 64 == 0) std::this_thread::yield();  // held across a switch
        counter = seen + 1;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

}  // namespace
}  // namespace ferrit::platform::posix
