// The lock and the wake-up of the reading ahead, with more threads than
// cores, so that waiters spin out and sleep: no update is lost, and no
// wake-up is missed (a missed one leaves the test hanging).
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

TEST(WakeUp, TurnsHandedBackAndForthAreNeverMissed) {
  // Each thread waits for its turn and hands the next one over, as the walk
  // and a worker hand directories over; some turns find the other already
  // asleep, some not yet.
  constexpr int kTurns = 20000;
  SpinMutex mutex;
  WakeUp woken;
  int turn = 0;
  auto play = [&](int parity) {
    for (;;) {
      std::unique_lock lock(mutex);
      woken.wait(lock, [&] { return turn % 2 == parity || turn >= kTurns; });
      if (turn >= kTurns) return;
      ++turn;
      lock.unlock();
      woken.notify_one();
    }
  };
  std::thread other(play, 1);
  play(0);
  other.join();
  EXPECT_EQ(turn, kTurns);
}

TEST(WakeUp, NotifyingSeveralWakesThatManySleepers) {
  SpinMutex mutex;
  WakeUp woken;
  int released = 0;
  int finished = 0;
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 4; ++i)
    sleepers.emplace_back([&] {
      std::unique_lock lock(mutex);
      woken.wait(lock, [&] { return released > 0; });
      --released;
      ++finished;
    });
  // Released two at a time, each group with one notification.
  for (int group = 0; group < 2; ++group) {
    {
      std::lock_guard lock(mutex);
      released += 2;
    }
    woken.notify(2);
  }
  for (std::thread& sleeper : sleepers) sleeper.join();
  EXPECT_EQ(finished, 4);
  EXPECT_EQ(released, 0);
}

}  // namespace
}  // namespace ferrit::platform::posix
