/*
 * Reads the start-up flags from the argument text and weighs the logon flag against the autostart
 * setting.
 */
#include "startup_switches.h"

#include "ascii_text.h"

StartupSwitches ParseStartupSwitches(const wchar_t* arguments) {
  StartupSwitches s = {false, false};
  if (arguments == nullptr) return s;
  s.optOut = BeginsWithIgnoringCase(arguments, L"-nosystray") ||
             BeginsWithIgnoringCase(arguments, L"/nosystray");
  s.byLogon = BeginsWithIgnoringCase(arguments, L"-byrunkey") ||
              BeginsWithIgnoringCase(arguments, L"/byrunkey");
  return s;
}

bool ShowsInterface(int32_t startedByLogon, int32_t autostart) {
  // Only an exact 0 hides the interface; an absent setting (-1) still shows it.
  return !(startedByLogon == 1 && autostart == 0);
}
