/*
 * Builds and trims paths in place; a copy is an append to an emptied buffer, so both share one fit
 * check.
 */
#include "bounded_path.h"

#include <cwchar>

bool AppendToPath(wchar_t* buffer, size_t capacity, const wchar_t* suffix) {
  if (buffer == nullptr || suffix == nullptr || capacity == 0) return false;
  size_t have = wcsnlen(buffer, capacity);
  if (have == capacity) return false;  // not terminated within the buffer
  size_t add = wcslen(suffix);
  // Equality fails too, as the terminator needs a place: with 250 of 260 held, 9 more fit and 10
  // do not.
  if (add >= capacity - have) return false;
  wmemcpy(buffer + have, suffix, add + 1);
  return true;
}

bool CopyPath(wchar_t* buffer, size_t capacity, const wchar_t* source) {
  if (buffer == nullptr || capacity == 0) return false;
  // Emptied before source is read, so source must not lie in buffer.
  buffer[0] = L'\0';
  return source != nullptr && AppendToPath(buffer, capacity, source);
}

void CutAfterLastBackslash(wchar_t* path) {
  if (path == nullptr) return;
  size_t n = wcslen(path);
  while (n > 0 && path[n - 1] != L'\\') path[--n] = L'\0';
}
