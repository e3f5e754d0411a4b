#include "retry_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An operation that fails a given number of times, and a record of the
// calls the loop makes.
struct Trace {
  explicit Trace(int failures) : failuresLeft(failures) {}
  int failuresLeft;
  int attempts = 0;
  int waits = 0;
  std::vector<int> beforeWait;
};

int RunLoop(Trace& t) {
  return RetryAfterWaits(
      kStartupRetries,
      [&] {
        ++t.attempts;
        // The test sees the value before the decrement: with 1 failure left the first call
        // compares 1 and fails, the second compares 0 and succeeds.
        return t.failuresLeft-- <= 0;
      },
      [&](int retry) {
        t.beforeWait.push_back(retry);
        EXPECT_EQ(t.waits, retry);  // the note comes before its wait
      },
      [&] { ++t.waits; });
}

}  // namespace

TEST(RetryLoop, FirstCallSucceedsWithoutWaiting) {
  Trace t{0};
  EXPECT_EQ(RunLoop(t), 0);
  EXPECT_EQ(t.attempts, 1);
  EXPECT_EQ(t.waits, 0);
}

TEST(RetryLoop, SuccessAtTheFirstRetryCountsOne) {
  Trace t{1};
  EXPECT_EQ(RunLoop(t), 1);
  EXPECT_EQ(t.attempts, 2);
  EXPECT_EQ(t.waits, 1);
  EXPECT_EQ(t.beforeWait, std::vector<int>({0}));
}

TEST(RetryLoop, SuccessAtTheLastRetry) {
  Trace t{30};
  EXPECT_EQ(RunLoop(t), 30);
  EXPECT_EQ(t.attempts, 31);
  EXPECT_EQ(t.waits, 30);
}

TEST(RetryLoop, NeverAnsweringMeans31CallsAnd30Waits) {
  // More failures than the 31 attempts can use up, so the loop has to stop by itself.
  Trace t{1000};
  EXPECT_EQ(RunLoop(t), -1);
  EXPECT_EQ(t.attempts, 31);
  EXPECT_EQ(t.waits, 30);
  ASSERT_EQ(t.beforeWait.size(), 30u);
  EXPECT_EQ(t.beforeWait.front(), 0);
  EXPECT_EQ(t.beforeWait.back(), 29);
}

// A wait that is cut short (the program is being removed) ends the loop:
// no attempt follows it, whichever wait it was.
TEST(RetryLoop, WaitCutShortEndsTheLoopWithoutAnotherAttempt) {
  const struct {
    int cutAtWait;  // 1-based
  } rows[] = {{1}, {2}, {30}};
  for (const auto& row : rows) {
    int attempts = 0;
    int waits = 0;
    int result = RetryAfterWaits(
        kStartupRetries, [&] { return ++attempts, false; }, [](int) {},
        [&] { return ++waits < row.cutAtWait; });
    EXPECT_EQ(result, kRetriesStopped) << row.cutAtWait;
    EXPECT_EQ(waits, row.cutAtWait);
    EXPECT_EQ(attempts, row.cutAtWait);
  }
}
