#include "log_entry.h"

#include <gtest/gtest.h>

#include <string>

TEST(LogEntry, TimestampIsBracketedZeroPaddedAndEndsWithOneBlank) {
  char buffer[kLogBufferSize];
  size_t n = FormatLogTimestamp(buffer, sizeof buffer, LogTime{2026, 3, 7, 9, 5, 1});
  EXPECT_EQ(std::string(buffer), "[2026-03-07 09:05:01] ");
  EXPECT_EQ(n, 22u);
}

TEST(LogEntry, TimestampIsTruncatedAndTerminatedInASmallBuffer) {
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);
  size_t n = FormatLogTimestamp(buffer, sizeof buffer, LogTime{2026, 12, 31, 23, 59, 59});
  EXPECT_EQ(std::string(buffer), "[2026-1");
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(FormatLogTimestamp(buffer, 0, LogTime{2026, 1, 1, 0, 0, 0}), 0u);
}

TEST(LogEntry, RestartsOnlyAboveTheLimit) {
  EXPECT_FALSE(LogNeedsRestart(0));
  EXPECT_FALSE(LogNeedsRestart(0xFFFFF));
  EXPECT_TRUE(LogNeedsRestart(0x100000));
  EXPECT_TRUE(LogNeedsRestart(0xFFFFFFFFu));
}
