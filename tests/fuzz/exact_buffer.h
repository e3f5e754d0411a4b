// Copies on the heap that end exactly where the data ends, so that ASan
// reports a read or write one element too far.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// count elements, uninitialised.
template <typename T>
std::unique_ptr<T[]> ExactArray(size_t count) {
  return std::unique_ptr<T[]>(new T[count]);
}

// The elements of s with their terminator and nothing behind it.
template <typename Char>
std::unique_ptr<Char[]> ExactString(const std::basic_string<Char>& s) {
  std::unique_ptr<Char[]> copy(new Char[s.size() + 1]);
  for (size_t i = 0; i < s.size(); ++i) copy[i] = s[i];
  copy[s.size()] = Char(0);
  return copy;
}

// The bytes of s without a terminator.
inline std::unique_ptr<unsigned char[]> ExactBytes(const std::string& s) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[s.size()]);
  for (size_t i = 0; i < s.size(); ++i) copy[i] = static_cast<unsigned char>(s[i]);
  return copy;
}
