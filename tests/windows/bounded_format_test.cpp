// The programs' formatted text comes from the C runtime's bounded formatter
// and from the time stamp writer; the toolchain's C99 snprintf is the
// reference for every format they use, whole and cut to a small buffer.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bounded_format.h"
#include "log_entry.h"

namespace {

// Formats with both and compares the text, the "it fitted" answer and the
// bytes after the buffer.
template <typename... Args>
void ExpectSameAsSnprintf(size_t capacity, const char* format, Args... args) {
  SCOPED_TRACE(testing::Message() << "\"" << format << "\" into " << capacity << " bytes");
  std::vector<char> ours(capacity + 1, 'x');
  std::vector<char> reference(capacity + 1, 'x');
  bool whole = FormatBounded(ours.data(), capacity, format, args...);
  int length = snprintf(reference.data(), capacity, format, args...);
  EXPECT_STREQ(ours.data(), reference.data());
  EXPECT_EQ(whole, length >= 0 && static_cast<size_t>(length) < capacity);
  EXPECT_EQ(ours[capacity], 'x');
}

// Each format at every buffer size from 1 to a little more than its text.
template <typename... Args>
void ExpectSameAtEverySize(const char* format, Args... args) {
  int length = snprintf(nullptr, 0, format, args...);
  ASSERT_GE(length, 0);
  for (size_t capacity = 1; capacity <= static_cast<size_t>(length) + 2; ++capacity) {
    ExpectSameAsSnprintf(capacity, format, args...);
  }
}

}  // namespace

TEST(BoundedFormat, TheProgramsFormatsGiveTheSameTextAsSnprintf) {
  const unsigned long results[] = {0ul, 1ul, 0x1Ful, 0x80004005ul, 0x8007000Eul, 0xFFFFFFFFul};
  for (unsigned long hr : results) {
    ExpectSameAtEverySize("SetThermalControl(): SafeArrayAccessData() Failed 0x%08lX\n", hr);
    ExpectSameAtEverySize("GetMachineID(): CoCreateInstance failed (%lx)\n", hr);
  }
  const int counts[] = {0, 1, 9, 30, -1, INT_MAX, INT_MIN};
  for (int n : counts) {
    ExpectSameAtEverySize("WM_CREATE: InitThermalControl() succeeded after %d time(s) of retry\n",
                          n);
  }
  const unsigned bytes[] = {0u, 0x5Au, 0xFFu, 0x2011u, 0xFFFFFFFFu};
  for (unsigned b : bytes) {
    ExpectSameAtEverySize(
        "GetThermalControl(): varOut Variant type is out of spec (varOut.vt = 0x%X). "
        "Should be VT_ARRAY | VT_UT1\n",
        b);
    ExpectSameAtEverySize(
        "InitThermalControl(): BIOS returned invalid Ambrisk 2.0 Mode (byte1-0x%X, "
        "byte2(mobile)-0x%X, byte3(stationary)-0x%X. Set to default (On) mode.\n",
        b, 0x01u, b);
  }
  ExpectSameAtEverySize("%s", "Autostart=1\n");
  ExpectSameAtEverySize("%s", "");
}

TEST(BoundedFormat, ALongMessageIsCutToTheLogBufferAndTerminated) {
  const std::string word(600, 'w');
  ExpectSameAsSnprintf(kLogBufferSize, "%s", word.c_str());
  char message[kLogBufferSize];
  EXPECT_FALSE(FormatBounded(message, sizeof message, "%s", word.c_str()));
  EXPECT_EQ(std::string(message), word.substr(0, kLogBufferSize - 1));
  EXPECT_TRUE(
      FormatBounded(message, sizeof message, "%s", word.substr(0, kLogBufferSize - 1).c_str()));
}

TEST(BoundedFormat, TimeStampsGiveTheSameTextAsSnprintf) {
  const LogTime times[] = {{2026, 3, 7, 9, 5, 1},
                           {1601, 1, 1, 0, 0, 0},
                           {30827, 12, 31, 23, 59, 59},
                           {65535, 65535, 65535, 65535, 65535, 65535},
                           {0, 0, 0, 0, 0, 0}};
  for (const LogTime& t : times) {
    const char* format = "[%04d-%02d-%02d %02d:%02d:%02d] ";
    int length = snprintf(nullptr, 0, format, t.year, t.month, t.day, t.hour, t.minute, t.second);
    for (size_t capacity = 1; capacity <= static_cast<size_t>(length) + 1; ++capacity) {
      SCOPED_TRACE(testing::Message() << "year " << t.year << " capacity " << capacity);
      char expected[96];
      snprintf(expected, capacity, format, t.year, t.month, t.day, t.hour, t.minute, t.second);
      char stamp[96];
      EXPECT_EQ(FormatLogTimestamp(stamp, capacity, t), strlen(expected));
      EXPECT_STREQ(stamp, expected);
    }
  }
}

// The setup action's one wide format: the firmware method's name, whole in its
// 30-character buffer and cut to every smaller one, always terminated, and
// nothing written past the buffer.
TEST(BoundedFormat, WideTextIsCutToItsBufferAndTerminated) {
  const long numbers[] = {4, 0, -1, 2147483647L, -2147483647L - 1};
  for (long n : numbers) {
    wchar_t whole[64];
    ASSERT_GT(swprintf(whole, 64, L"wrzBIOSInt%ld", n), 0);
    const std::wstring text(whole);
    for (size_t capacity = 1; capacity <= text.size() + 2; ++capacity) {
      SCOPED_TRACE(testing::Message() << n << " into " << capacity << " characters");
      std::vector<wchar_t> name(capacity + 1, L'x');
      bool fitted = FormatBoundedWide(name.data(), capacity, L"wrzBIOSInt%ld", n);
      EXPECT_EQ(std::wstring(name.data()), text.substr(0, capacity - 1));
      EXPECT_EQ(fitted, text.size() < capacity);
      EXPECT_EQ(name[capacity], L'x');
    }
  }
  wchar_t name[30];
  EXPECT_TRUE(FormatBoundedWide(name, 30, L"wrzBIOSInt%ld", 4L));
  EXPECT_STREQ(name, L"wrzBIOSInt4");
  EXPECT_FALSE(FormatBoundedWide(nullptr, 30, L"wrzBIOSInt%ld", 4L));
  EXPECT_FALSE(FormatBoundedWide(name, 0, L"wrzBIOSInt%ld", 4L));
}
