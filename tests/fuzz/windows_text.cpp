/*
 * Converts between raw file bytes and text-mode text in memory, and opens such text as a stdio
 * stream that borrows the buffer.
 */
#include "windows_text.h"

std::string ReadAsWindowsText(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\x1A') break;
    // Drops only the CR directly before an LF: "a\r\r\n" gives "a\r\n".
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(c);
  }
  return text;
}

std::string WriteAsWindowsText(const std::string& text) {
  std::string raw;
  raw.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') raw.push_back('\r');
    raw.push_back(c);
  }
  return raw;
}

FILE* OpenReadStream(const std::string& text) {
  // An empty buffer reads as an empty file.
  return fmemopen(const_cast<char*>(text.data()), text.size(), "r");
}
