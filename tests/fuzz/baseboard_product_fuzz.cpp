// The baseboard's "Product" value, any UTF-16 text or none. Stored as the
// machine identifier it is copied whole when it has at most 9 units and
// refused (empty identifier) otherwise, within a 10-unit buffer that ends
// where the buffer ends. A Kelvane model is exactly "9D41", "9E07" or "9E5C"
// in any ASCII letter case, nothing longer, shorter or folded otherwise.
//
// Input: one byte (bit 0: the value is not a string), then the value.
#include <cstdint>
#include <string>

#include "baseboard_product.h"
#include "exact_buffer.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

bool ReferenceKelvane(const std::u16string& id) {
  if (id.size() != 4) return false;
  std::u16string folded = id;
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded == u"9D41" || folded == u"9E07" || folded == u"9E5C";
}

std::u16string Terminated(const char16_t* s, size_t capacity) {
  std::u16string out;
  size_t i = 0;
  while (i < capacity && s[i] != u'\0') out.push_back(s[i++]);
  FUZZ_CHECK(i < capacity);  // terminated within the buffer
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const bool notAString = (in.Take8() & 1) != 0;
  std::u16string value = WideFromBytes(in.Rest());
  value = value.substr(0, value.find(u'\0'));
  auto exactValue = ExactString(value);

  auto identifier = ExactArray<char16_t>(kMachineIdCapacity);
  for (size_t i = 0; i < kMachineIdCapacity; ++i) identifier[i] = u'#';
  StoreMachineId(identifier.get(), notAString ? nullptr : exactValue.get());
  const std::u16string stored = Terminated(identifier.get(), kMachineIdCapacity);
  if (notAString || value.size() >= kMachineIdCapacity) {
    FUZZ_CHECK(stored.empty());
  } else {
    FUZZ_CHECK(stored == value);
  }

  FUZZ_CHECK(IsKelvaneModel(identifier.get()) == ReferenceKelvane(stored));
  FUZZ_CHECK(IsKelvaneModel(exactValue.get()) == ReferenceKelvane(value));
  FUZZ_CHECK(!IsKelvaneModel(nullptr));
  return 0;
}
