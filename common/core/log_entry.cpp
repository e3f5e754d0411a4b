#include "log_entry.h"

#include <cstdio>
#include <cstring>

size_t FormatLogTimestamp(char* buffer, size_t capacity, const LogTime& time) {
  if (buffer == nullptr || capacity == 0) return 0;
  int n = snprintf(buffer, capacity, "[%04d-%02d-%02d %02d:%02d:%02d] ", time.year, time.month,
                   time.day, time.hour, time.minute, time.second);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return strlen(buffer);
}

bool LogNeedsRestart(uint32_t sizeLow) { return sizeLow > kLogRestartSize; }
