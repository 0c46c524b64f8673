// The one rule for the readers: where no core is spare the walk helps them
// as it waits, but never where a match limit may end the search, since a
// read the walk took that stalls would then hold the run.
#include "walk/read_ahead_workers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace ferrit::walk {
namespace {

TEST(ReadAheadWorkers, TheWalkHelpsWhereNoCoreIsSpareUnlessALimitMayEndTheSearch) {
  const char* before = getenv("FERRIT_READ_AHEAD_WORKERS");
  const std::string kept = before != nullptr ? before : "";
  // More readers than most hosts have cores: none spare, whatever the host
  // (the expectations follow the mode where it has more).
  setenv("FERRIT_READ_AHEAD_WORKERS", "64", 1);
  PoolMode unlimited = ReadAheadWorkers(false);
  PoolMode limited = ReadAheadWorkers(true);
  EXPECT_EQ(64u, unlimited.threads);
  EXPECT_EQ(!unlimited.spare_core, unlimited.walk_helps);
  EXPECT_FALSE(limited.walk_helps);
  if (before != nullptr)
    setenv("FERRIT_READ_AHEAD_WORKERS", kept.c_str(), 1);
  else
    unsetenv("FERRIT_READ_AHEAD_WORKERS");
}

}  // namespace
}  // namespace ferrit::walk
