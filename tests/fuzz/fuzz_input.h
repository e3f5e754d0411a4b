// Reading a fuzz input front to back, so that seed files can be written by
// hand: numbers are little-endian, and a reader past the end gives zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ >= size_; }
  size_t Left() const { return AtEnd() ? 0 : size_ - pos_; }

  uint8_t Take8() { return AtEnd() ? 0 : data_[pos_++]; }
  uint16_t Take16() {
    uint16_t low = Take8();
    return static_cast<uint16_t>(low | (Take8() << 8));
  }
  uint32_t Take32() {
    uint32_t low = Take16();
    return low | (static_cast<uint32_t>(Take16()) << 16);
  }
  int32_t TakeInt32() { return static_cast<int32_t>(Take32()); }

  // The next n bytes (fewer at the end).
  std::string TakeBytes(size_t n) {
    if (n > Left()) n = Left();
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string Rest() { return TakeBytes(Left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Wide text from bytes: every byte is one character (Latin-1), except 0xFF,
// which takes the next two bytes as one 16-bit unit (little-endian); a 0xFF
// without two bytes behind it is dropped. Seeds stay readable, and every
// UTF-16 unit is reachable.
inline std::u16string WideFromBytes(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b != 0xFF) {
      text.push_back(static_cast<char16_t>(b));
    } else if (i + 2 < bytes.size()) {
      uint8_t low = static_cast<uint8_t>(bytes[i + 1]);
      uint8_t high = static_cast<uint8_t>(bytes[i + 2]);
      text.push_back(static_cast<char16_t>(low | (high << 8)));
      i += 2;
    }
  }
  return text;
}

// The same text in wchar_t, as the Windows side holds it (16-bit units).
inline std::wstring WcharFromBytes(const std::string& bytes) {
  std::u16string units = WideFromBytes(bytes);
  return std::wstring(units.begin(), units.end());
}
