// The start-up waits: an operation is tried once and, while it fails, retried
// after a wait, up to a fixed number of retries. The wait is passed in, so the
// product waits 10 s while tests wait not at all.
#pragma once

#include <type_traits>

constexpr int kStartupRetries = 30;
constexpr unsigned kStartupRetryWaitMs = 10000;
constexpr int kRetriesStopped = -2;

// Calls attempt() once and then, while it fails, up to maxRetries more times.
// Before the wait that precedes retry number r (0-based) beforeWait(r) runs.
// Gives the number of retries made until attempt() succeeded (0 when the first
// call did), or -1 when every call failed. A wait() that gives bool ends the
// loop when it gives false (the program is being removed): then -2, with no
// further attempt. The three are any callables (lambdas); they are called in
// place, never stored.
template <typename Attempt, typename BeforeWait, typename Wait>
int RetryAfterWaits(int maxRetries, Attempt&& attempt, BeforeWait&& beforeWait, Wait&& wait) {
  if (attempt()) return 0;
  for (int retry = 0; retry < maxRetries; ++retry) {
    beforeWait(retry);
    if constexpr (std::is_same_v<decltype(wait()), bool>) {
      if (!wait()) return kRetriesStopped;
    } else {
      wait();
    }
    if (attempt()) return retry + 1;
  }
  return -1;
}
