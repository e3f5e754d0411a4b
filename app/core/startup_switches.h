// The tray application's command-line switches and the start-up decisions
// that follow from them.
#pragma once

#include <cstdint>

struct StartupSwitches {
  bool optOut;   // "-nosystray" or "/nosystray": end at once
  bool byLogon;  // "-byrunkey" or "/byrunkey": started by the logon task
};

// Both switches are case-insensitive prefix tests on the whole argument text:
// a switch counts only where it stands first, and text behind it is ignored.
StartupSwitches ParseStartupSwitches(const wchar_t* arguments);

// Whether a start shows the icon: always when started by hand, and when
// started by the logon task only while start at logon is on.
bool ShowsInterface(int32_t startedByLogon, int32_t autostart);
