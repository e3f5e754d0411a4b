// The entry format shared by the two programs' log writers: a local time stamp
// in brackets, one blank, then the caller's message bytes exactly as passed.
#pragma once

#include <cstddef>
#include <cstdint>

struct LogTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

// Size of the buffers that hold a time stamp or a formatted message.
constexpr size_t kLogBufferSize = 512;

// A log file larger than this (the low 32 bits of its size) is deleted before
// the next entry, so the log starts afresh.
constexpr uint32_t kLogRestartSize = 0xFFFFF;

// Writes "[YYYY-MM-DD hh:mm:ss] " into buffer, truncated to capacity and always
// terminated (for capacity > 0). Gives the number of characters stored.
size_t FormatLogTimestamp(char* buffer, size_t capacity, const LogTime& time);

// True when a log file of this size must be deleted before the next entry.
bool LogNeedsRestart(uint32_t sizeLow);
