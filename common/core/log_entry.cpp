#include "log_entry.h"

#include <cstring>

namespace {

// Writes value at text + at as printf's "%0<width>d" does: a minus sign for a
// negative value, then the digits, zero-padded to width characters in all.
// Gives the position after it; at most 11 characters are written.
size_t PutPadded(char* text, size_t at, int value, int width) {
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    text[at++] = '-';
    --width;
  }
  for (int i = count; i < width; ++i) text[at++] = '0';
  while (count > 0) text[at++] = digits[--count];
  return at;
}

}  // namespace

size_t FormatLogTimestamp(char* buffer, size_t capacity, const LogTime& time) {
  if (buffer == nullptr || capacity == 0) return 0;
  const struct {
    int value;
    int width;
    char after;
  } fields[] = {{time.year, 4, '-'}, {time.month, 2, '-'},  {time.day, 2, ' '},
                {time.hour, 2, ':'}, {time.minute, 2, ':'}, {time.second, 2, ']'}};
  char stamp[1 + 6 * 12 + 1];
  size_t length = 0;
  stamp[length++] = '[';
  for (const auto& field : fields) {
    length = PutPadded(stamp, length, field.value, field.width);
    stamp[length++] = field.after;
  }
  stamp[length++] = ' ';
  size_t stored = length < capacity ? length : capacity - 1;
  memcpy(buffer, stamp, stored);
  buffer[stored] = '\0';
  return stored;
}

bool LogNeedsRestart(uint32_t sizeLow) { return sizeLow > kLogRestartSize; }
