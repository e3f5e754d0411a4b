#include "baseboard_product.h"

namespace {

const char16_t* const kKelvaneModels[] = {u"9D41", u"9E07", u"9E5C"};

char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }

// Case-insensitive comparison of at most n characters, as the C runtime's
// _wcsnicmp does for ASCII letters.
bool EqualIgnoringCase(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    if (a[i] == u'\0') return true;
  }
  return true;
}

}  // namespace

void StoreMachineId(char16_t identifier[kMachineIdCapacity], const char16_t* value) {
  identifier[0] = u'\0';
  if (value == nullptr) return;
  size_t n = 0;
  while (value[n] != u'\0') {
    if (++n >= kMachineIdCapacity) return;
  }
  for (size_t i = 0; i <= n; ++i) identifier[i] = value[i];
}

bool IsKelvaneModel(const char16_t* identifier) {
  if (identifier == nullptr) return false;
  for (const char16_t* model : kKelvaneModels) {
    if (EqualIgnoringCase(identifier, model, kMachineIdCapacity)) return true;
  }
  return false;
}
