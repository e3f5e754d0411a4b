#include "startup_switches.h"

#include <cstddef>

namespace {

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

// True when text begins with prefix (compared over the prefix's length,
// without regard to letter case).
bool BeginsWith(const wchar_t* text, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i] != L'\0'; ++i) {
    if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

StartupSwitches ParseStartupSwitches(const wchar_t* arguments) {
  StartupSwitches s = {false, false};
  if (arguments == nullptr) return s;
  s.optOut = BeginsWith(arguments, L"-nosystray") || BeginsWith(arguments, L"/nosystray");
  s.byLogon = BeginsWith(arguments, L"-byrunkey") || BeginsWith(arguments, L"/byrunkey");
  return s;
}

bool ShowsInterface(int32_t startedByLogon, int32_t autostart) {
  return !(startedByLogon == 1 && autostart == 0);
}
