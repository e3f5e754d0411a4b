/*
 * Checks the text of the log's time stamp, its returned length and its truncation in short
 * buffers, then the size from which the log restarts. Fixed examples come first, and a sweep
 * against snprintf then covers odd field values at each capacity up to the full text.
 */
#include "log_entry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

TEST(LogEntry, TimestampIsBracketedZeroPaddedAndEndsWithOneBlank) {
  char buffer[kLogBufferSize];
  size_t n = FormatLogTimestamp(buffer, sizeof buffer, LogTime{2026, 3, 7, 9, 5, 1});
  EXPECT_EQ(std::string(buffer), "[2026-03-07 09:05:01] ");
  // The length counts the 21 characters up to the bracket and the final blank, but not the
  // terminator.
  EXPECT_EQ(n, 22u);
}

TEST(LogEntry, TimestampIsTruncatedAndTerminatedInASmallBuffer) {
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);
  // Eight bytes leave room for seven characters and the terminator.
  size_t n = FormatLogTimestamp(buffer, sizeof buffer, LogTime{2026, 12, 31, 23, 59, 59});
  EXPECT_EQ(std::string(buffer), "[2026-1");
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(FormatLogTimestamp(buffer, 0, LogTime{2026, 1, 1, 0, 0, 0}), 0u);
}

TEST(LogEntry, RestartsOnlyAboveTheLimit) {
  EXPECT_FALSE(LogNeedsRestart(0));
  EXPECT_FALSE(LogNeedsRestart(0xFFFFF));
  // 0xFFFFF is the last size that goes on; 0x100000 already restarts.
  EXPECT_TRUE(LogNeedsRestart(0x100000));
  EXPECT_TRUE(LogNeedsRestart(0xFFFFFFFFu));
}

// The time stamp is put together digit by digit; printf's "%04d-%02d-..." is
// the reference, for field values the type allows and every buffer size.
TEST(LogEntry, TimestampMatchesPrintfForAnyValueAndBufferSize) {
  const int values[] = {0,     1,     9,     10, 59, 99,  100,  999,   1000,    1601,   9999,
                        10000, 30827, 65535, -1, -9, -10, -999, -1000, INT_MAX, INT_MIN};
  for (int v : values) {
    // Each value is tried first as the year, then in the five other fields together.
    const LogTime times[] = {{v, 1, 2, 3, 4, 5}, {2026, v, v, v, v, v}};
    for (const LogTime& t : times) {
      const size_t full =
          static_cast<size_t>(snprintf(nullptr, 0, "[%04d-%02d-%02d %02d:%02d:%02d] ", t.year,
                                       t.month, t.day, t.hour, t.minute, t.second));
      // The last round, full + 1, is the smallest buffer that holds the whole text with its
      // terminator.
      for (size_t capacity = 1; capacity <= full + 1; ++capacity) {
        SCOPED_TRACE(testing::Message() << "value " << v << " capacity " << capacity);
        char expected[128];
        snprintf(expected, capacity, "[%04d-%02d-%02d %02d:%02d:%02d] ", t.year, t.month, t.day,
                 t.hour, t.minute, t.second);
        char buffer[128];
        // Refilled each round, so the byte at buffer[capacity] has a known value to compare
        // afterwards.
        memset(buffer, 'x', sizeof buffer);
        size_t n = FormatLogTimestamp(buffer, capacity, t);
        EXPECT_STREQ(buffer, expected);
        EXPECT_EQ(n, strlen(expected));
        EXPECT_EQ(buffer[capacity], 'x');  // nothing written past the buffer
      }
    }
  }
}
