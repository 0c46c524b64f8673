// The last-resort handler around the run.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "cli/run.h"
#include "search/search_request.h"

namespace ferrit {
namespace {

// Runs RunGuarded around bodies that throw or return, and checks its exit code and what reaches
// the captured streams.
int ThrowsBadAlloc(int, char**) { throw std::bad_alloc(); }
// An int has no std::exception base, so only a catch-all handler can stop it.
int ThrowsOther(int, char**) { throw 42; }
int EscapesLimit(int, char**) { throw MatchLimitExhausted(); }
int Returns(int, char**) { return 0; }

TEST(RunGuarded, AnyExceptionGivesTheFatalErrorLine) {
  for (auto body : {ThrowsBadAlloc, ThrowsOther, EscapesLimit}) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int code = RunGuarded(0, nullptr, body);
    // Reading a capture also ends it, which lets the next pass start a new one.
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("Fatal error: Uncaught exception in main_()\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, code);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, RunGuarded(0, nullptr, Returns));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

}  // namespace
}  // namespace ferrit
