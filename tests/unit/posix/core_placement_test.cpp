// A worker that finds itself on the walk's core leaves it, and keeps every
// core it may use.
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

}  // namespace
}  // namespace ferrit::platform::posix
