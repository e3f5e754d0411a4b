// Paths in fixed buffers of any capacity (0 to 299 units), filled with any
// text, terminated or not, and any suffix. Every buffer is a heap array of
// exactly its capacity, so a write or read beyond it is reported. Appending
// succeeds exactly when the buffer is terminated and the result with its
// terminator fits; a refusal leaves every unit of the buffer as it was, a
// success changes nothing behind the new terminator. Copying is appending to
// an emptied buffer. Cutting leaves the path through its last backslash, and
// clears what was behind it.
//
// Input: the capacity (16 bits, modulo 300), one byte of switches (bit 0 the
// buffer is not terminated, bit 1 no suffix, bit 2 no buffer), then the
// buffer's text, a NUL, and the suffix.
#include <cstdint>
#include <cwchar>
#include <string>

#include "bounded_path.h"
#include "exact_buffer.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

std::wstring Text(const wchar_t* buffer, size_t capacity) {
  size_t n = 0;
  while (n < capacity && buffer[n] != L'\0') ++n;
  return std::wstring(buffer, n);
}

bool SameUnits(const wchar_t* a, const std::wstring& b) {
  for (size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

void CheckCut(const std::wstring& path) {
  auto buffer = ExactString(path);
  CutAfterLastBackslash(buffer.get());
  const size_t slash = path.rfind(L'\\');
  const size_t keep = slash == std::wstring::npos ? 0 : slash + 1;
  FUZZ_CHECK(std::wstring(buffer.get()) == path.substr(0, keep));
  for (size_t i = keep; i <= path.size(); ++i) FUZZ_CHECK(buffer[i] == L'\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const size_t capacity = in.Take16() % 300;
  const uint8_t switches = in.Take8();
  const bool unterminated = (switches & 1) != 0;
  const bool noSuffix = (switches & 2) != 0;
  const bool noBuffer = (switches & 4) != 0;
  const std::string rest = in.Rest();
  const size_t split = rest.find('\0');
  const std::wstring content = WcharFromBytes(rest.substr(0, split));
  std::wstring suffix =
      split == std::string::npos ? std::wstring() : WcharFromBytes(rest.substr(split + 1));
  suffix = suffix.substr(0, suffix.find(L'\0'));
  auto exactSuffix = ExactString(suffix);
  const wchar_t* suffixArg = noSuffix ? nullptr : exactSuffix.get();

  // The buffer: the content as far as it goes, then filler, and a
  // terminator at the content's end or the last unit unless unterminated.
  auto buffer = ExactArray<wchar_t>(capacity);
  std::wstring before(capacity, L'@');
  for (size_t i = 0; i < capacity && i < content.size(); ++i) before[i] = content[i];
  if (!unterminated && capacity > 0) {
    before[content.size() < capacity ? content.size() : capacity - 1] = L'\0';
  }
  for (size_t i = 0; i < capacity; ++i) buffer[i] = before[i];

  const size_t have = before.find(L'\0');  // npos: not terminated
  const bool fits = have != std::wstring::npos && have + suffix.size() + 1 <= capacity;
  const bool expected = !noBuffer && !noSuffix && capacity > 0 && fits;
  const bool appended = AppendToPath(noBuffer ? nullptr : buffer.get(), capacity, suffixArg);
  FUZZ_CHECK(appended == expected);
  if (appended) {
    const std::wstring joined = before.substr(0, have) + suffix;
    FUZZ_CHECK(Text(buffer.get(), capacity) == joined);
    FUZZ_CHECK(SameUnits(buffer.get() + joined.size() + 1, before.substr(joined.size() + 1)));
    CheckCut(joined);
  } else {
    FUZZ_CHECK(SameUnits(buffer.get(), before));
  }

  // Copying the suffix into a fresh buffer of the same capacity.
  auto copy = ExactArray<wchar_t>(capacity);
  for (size_t i = 0; i < capacity; ++i) copy[i] = L'@';
  const bool copied = CopyPath(copy.get(), capacity, suffixArg);
  FUZZ_CHECK(copied == (capacity > 0 && !noSuffix && suffix.size() + 1 <= capacity));
  if (copied) {
    FUZZ_CHECK(Text(copy.get(), capacity) == suffix);
  } else if (capacity > 0) {
    FUZZ_CHECK(copy[0] == L'\0');
  }

  CheckCut(content.substr(0, content.find(L'\0')));
  CutAfterLastBackslash(nullptr);
  return 0;
}
