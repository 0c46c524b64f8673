// The queue between the walk and the workers: with many takers at once,
// through many laps of its slots, every job pushed is taken exactly once,
// and a full queue refuses a push instead of overwriting a job.
#include "platform/posix/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ferrit::platform::posix {
namespace {

TEST(WorkQueue, EveryJobIsTakenOnceByOneOfManyTakers) {
  constexpr int kJobs = 200000;
  constexpr int kTakers = 6;
  std::vector<int> jobs(kJobs);
  std::vector<std::atomic<int>> taken(kJobs);
  WorkQueue<int> queue(16);  // many laps
  std::atomic<int> left{kJobs};
  // A job lost or taken twice would leave the takers waiting: they give
  // up in the end, and the counts tell.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto in_time = [&] { return std::chrono::steady_clock::now() < deadline; };
  std::vector<std::thread> takers;
  for (int t = 0; t < kTakers; ++t)
    takers.emplace_back([&] {
      while (left.load(std::memory_order_relaxed) > 0 && in_time()) {
        if (int* job = queue.TryPop()) {
          taken[static_cast<std::size_t>(job - jobs.data())].fetch_add(1);
          left.fetch_sub(1, std::memory_order_relaxed);
        }
      }
    });
  for (int& job : jobs)
    while (!queue.Push(&job) && in_time()) std::this_thread::yield();
  for (std::thread& taker : takers) taker.join();
  int wrong = 0;
  for (const auto& count : taken) wrong += count.load() != 1;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(queue.TryPop(), nullptr);
  EXPECT_FALSE(queue.MayHoldJobs());
}

TEST(WorkQueue, FullQueueRefusesAndKeepsItsJobsInOrder) {
  int jobs[5];
  WorkQueue<int> queue(4);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue.Push(&jobs[i]));
  EXPECT_EQ(queue.Waiting(), 4u);
  EXPECT_FALSE(queue.Push(&jobs[4]));
  EXPECT_EQ(queue.TryPop(), &jobs[0]);
  EXPECT_TRUE(queue.Push(&jobs[4]));
  for (int i = 1; i < 5; ++i) EXPECT_EQ(queue.TryPop(), &jobs[i]);
  EXPECT_EQ(queue.TryPop(), nullptr);
  EXPECT_EQ(queue.Waiting(), 0u);
}

}  // namespace
}  // namespace ferrit::platform::posix
