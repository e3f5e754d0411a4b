/*
 * Tries an operation at once and pauses only between tries, so with maxRetries 2 there are at most
 * three attempts and two waits.
 */
#include "retry_loop.h"

int RetryAfterWaits(int maxRetries, const std::function<bool()>& attempt,
                    const std::function<void(int retry)>& beforeWait,
                    const std::function<void()>& wait) {
  if (attempt()) return 0;
  for (int retry = 0; retry < maxRetries; ++retry) {
    beforeWait(retry);
    wait();
    if (attempt()) return retry + 1;
  }
  return -1;
}
