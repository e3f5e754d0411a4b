/*
 * Bounds a product string to an identifier and matches identifiers against fixed models.
 */
#include "baseboard_product.h"

#include "ascii_text.h"

namespace {

const char16_t* const kKelvaneModels[] = {u"9D41", u"9E07", u"9E5C"};

}  // namespace

void StoreMachineId(char16_t identifier[kMachineIdCapacity], const char16_t* value) {
  identifier[0] = u'\0';
  if (value == nullptr) return;
  size_t n = 0;
  while (value[n] != u'\0') {
    // Returns at the tenth character, before anything is copied, so the identifier stays empty.
    if (++n >= kMachineIdCapacity) return;
  }
  for (size_t i = 0; i <= n; ++i) identifier[i] = value[i];
}

bool IsKelvaneModel(const char16_t* identifier) {
  if (identifier == nullptr) return false;
  for (const char16_t* model : kKelvaneModels) {
    // The bound reaches past the model's terminator, so "9D41X" does not match.
    if (EqualIgnoringCase(identifier, model, kMachineIdCapacity)) return true;
  }
  return false;
}
