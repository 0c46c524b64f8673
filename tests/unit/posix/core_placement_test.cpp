// A worker that finds itself on the walk's core leaves it, and keeps every
// core it may use; on two cores, the walk and its worker have one each.
#include "platform/posix/core_placement.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace ferrit::platform::posix {
namespace {

TEST(CorePlacement, LeavingACoreMovesTheThreadAndKeepsWhereItMayRun) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core: nowhere else to go";
  std::thread([&] {
    int here = CurrentCore();
    ASSERT_GE(here, 0);
    LeaveCore(here);
    EXPECT_NE(CurrentCore(), here);
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&after, &allowed));
    // Leaving a core it is not on changes nothing.
    int now = CurrentCore();
    LeaveCore(here);
    EXPECT_EQ(CurrentCore(), now);
  }).join();
}

// On exactly two cores the walk keeps its own and the worker gets the
// other, and the walk may run where it could before once the split ends.
TEST(CorePlacement, TwoCoresAreSplitBetweenTheWalkAndItsWorker) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core: nothing to split";
  std::thread([&] {
    cpu_set_t two;
    CPU_ZERO(&two);
    int found = 0;
    for (int core = 0; core < CPU_SETSIZE && found < 2; ++core)
      if (CPU_ISSET(core, &allowed)) {
        CPU_SET(core, &two);
        ++found;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    {
      TwoCoreSplit split;
      int walk = CurrentCore();
      cpu_set_t now;
      ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
      EXPECT_EQ(CPU_COUNT(&now), 1);
      EXPECT_TRUE(CPU_ISSET(walk, &now));
      std::thread([&] {
        split.PlaceWorker();
        cpu_set_t worker;
        ASSERT_EQ(sched_getaffinity(0, sizeof worker, &worker), 0);
        EXPECT_EQ(CPU_COUNT(&worker), 1);
        EXPECT_FALSE(CPU_ISSET(walk, &worker));
        EXPECT_NE(CurrentCore(), walk);
      }).join();
    }
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&after, &two));
  }).join();
  // More than two cores: nothing is kept.
  if (CPU_COUNT(&allowed) > 2) {
    TwoCoreSplit split;
    cpu_set_t now;
    ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
    EXPECT_TRUE(CPU_EQUAL(&now, &allowed));
  }
}

}  // namespace
}  // namespace ferrit::platform::posix
