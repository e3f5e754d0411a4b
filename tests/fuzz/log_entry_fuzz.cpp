// The time stamp of a log entry for any six numbers and any buffer capacity
// up to 600 bytes, in a heap array of exactly that capacity. The stamp equals
// a reference made with iostreams ("[%04d-%02d-%02d %02d:%02d:%02d] "), cut
// to capacity - 1 bytes and always terminated; in the writers' 512-byte
// buffer it never needs more than 511. Times a SYSTEMTIME can hold (16-bit
// fields) give at most 38 bytes, the real ones exactly 22. A log is restarted
// exactly when its size is above 0xFFFFF.
//
// Input: capacity (16 bits, modulo 601), six 32-bit numbers, a 32-bit size.
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

#include "exact_buffer.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "log_entry.h"

namespace {

std::string Reference(const LogTime& t) {
  std::ostringstream s;
  s << std::setfill('0') << std::internal;
  s << '[' << std::setw(4) << t.year << '-' << std::setw(2) << t.month << '-' << std::setw(2)
    << t.day << ' ' << std::setw(2) << t.hour << ':' << std::setw(2) << t.minute << ':'
    << std::setw(2) << t.second << "] ";
  return s.str();
}

void CheckStamp(const LogTime& t, size_t capacity) {
  const std::string full = Reference(t);
  auto buffer = ExactArray<char>(capacity);
  memset(buffer.get(), 'x', capacity);
  const size_t n = FormatLogTimestamp(buffer.get(), capacity, t);
  if (capacity == 0) {
    FUZZ_CHECK(n == 0);
    return;
  }
  const size_t expected = full.size() < capacity ? full.size() : capacity - 1;
  FUZZ_CHECK(n == expected);
  FUZZ_CHECK(buffer[n] == '\0');
  FUZZ_CHECK(memcmp(buffer.get(), full.data(), n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const size_t capacity = in.Take16() % 601;
  LogTime t;
  t.year = in.TakeInt32();
  t.month = in.TakeInt32();
  t.day = in.TakeInt32();
  t.hour = in.TakeInt32();
  t.minute = in.TakeInt32();
  t.second = in.TakeInt32();
  const uint32_t logSize = in.Take32();

  CheckStamp(t, capacity);
  CheckStamp(t, kLogBufferSize);
  FUZZ_CHECK(FormatLogTimestamp(nullptr, kLogBufferSize, t) == 0);

  // The same numbers as a SYSTEMTIME would carry them.
  LogTime w = {static_cast<uint16_t>(t.year),   static_cast<uint16_t>(t.month),
               static_cast<uint16_t>(t.day),    static_cast<uint16_t>(t.hour),
               static_cast<uint16_t>(t.minute), static_cast<uint16_t>(t.second)};
  char stamp[kLogBufferSize];
  const size_t n = FormatLogTimestamp(stamp, sizeof stamp, w);
  FUZZ_CHECK(n >= 22 && n <= 38);
  const bool real = w.year >= 1601 && w.year <= 9999 && w.month >= 1 && w.month <= 12 &&
                    w.day >= 1 && w.day <= 31 && w.hour <= 23 && w.minute <= 59 && w.second <= 59;
  if (real) FUZZ_CHECK(n == 22);

  FUZZ_CHECK(LogNeedsRestart(logSize) == (logSize > 1048575u));
  return 0;
}
