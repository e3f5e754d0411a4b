/*
 * Formats into caller-owned buffers; the narrow variadic form passes its arguments to the va_list
 * form, the wide one calls the runtime itself.
 */
#include "bounded_format.h"

#include <cstdio>
#include <cwchar>

bool FormatBoundedV(char* buffer, size_t capacity, const char* format, va_list args) {
  if (buffer == nullptr || capacity == 0) return false;
  // With _TRUNCATE a cut returns -1: capacity 4 holds "abc" whole, but "abcd" is stored as "abc"
  // and gives false.
  return _vsnprintf_s(buffer, capacity, _TRUNCATE, format, args) >= 0;
}

bool FormatBounded(char* buffer, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool whole = FormatBoundedV(buffer, capacity, format, args);
  va_end(args);
  return whole;
}

bool FormatBoundedWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...) {
  if (buffer == nullptr || capacity == 0) return false;
  va_list args;
  va_start(args, format);
  bool whole = _vsnwprintf_s(buffer, capacity, _TRUNCATE, format, args) >= 0;
  va_end(args);
  return whole;
}
