// Letter-case rules of the ASCII letters, for the few comparisons the
// programs make without regard to case (switches, settings keys, model
// identifiers). Characters outside A-Z and a-z compare as they are.
#pragma once

#include <cstddef>

template <typename Char>
constexpr Char FoldAscii(Char c) {
  return (c >= Char('A') && c <= Char('Z')) ? Char(c - Char('A') + Char('a')) : c;
}

// True when text begins with prefix, compared over the prefix's length
// without regard to letter case. A shorter text does not match.
template <typename Char>
bool BeginsWithIgnoringCase(const Char* text, const Char* prefix) {
  for (size_t i = 0; prefix[i] != Char(0); ++i) {
    if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
  }
  return true;
}

// Comparison of at most n characters without regard to letter case, ending
// at the first terminator, as the C runtime's _wcsnicmp does for ASCII.
template <typename Char>
bool EqualIgnoringCase(const Char* a, const Char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    if (a[i] == Char(0)) return true;
  }
  return true;
}
