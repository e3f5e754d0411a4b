// Program entry of the tray application: switches, hand-over to a running
// instance, the firmware wait, the support gates, the settings, the decision
// whether to show the icon, and then the windows and the message loop. The
// product's removal is heard from the start on (removal_signal.h): it ends
// the program at every step, before anything is written.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cwchar>

#include "app_log.h"
#include "machine_id.h"
#include "product_names.h"
#include "message_loop.h"
#include "removal_signal.h"
#include "retry_loop.h"
#include "settings_profile.h"
#include "startup_state.h"
#include "startup_switches.h"
#include "thermal_control.h"
#include "window_classes.h"

namespace {

// Waits for the firmware interface: up to 30 retries, 10 s apart, each wait
// cut short by the removal. False when it never answered or the removal came.
bool WaitForFirmware() {
  int retries = RetryAfterWaits(
      kStartupRetries, [] { return InitThermalControl() != -1; },
      [](int) { WriteLog("WM_CREATE: InitThermalControl() failed.\n"); },
      [] { return !WaitForRemoval(kStartupRetryWaitMs); });
  if (retries > 0) {
    WriteLogF("WM_CREATE: InitThermalControl() succeeded after %d time(s) of retry\n", retries);
  }
  return retries >= 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int) {
  // First of all: gdiplus.dll and wtsapi32.dll are delay-loaded, and are then
  // taken from System32 only, never from the program's folder.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  StartupSwitches switches = ParseStartupSwitches(arguments);
  if (switches.optOut) return 0;
  if (!WatchForRemoval()) return 0;
  StartedByLogon = switches.byLogon ? 1 : 0;

  AppInstance = instance;
  wcscpy_s(WindowTitle, kProductName);

  HWND running = FindWindowW(kControllerClass, WindowTitle);
  if (running != nullptr) {
    SendMessageW(running, WM_COMMAND, IDM_SHOWPOPUP, 0);
    return 0;
  }

  if (!WaitForFirmware()) {
    if (!RemovalHeard()) WriteLog("This system does not support Norvane Ambrisk.\n");
    return 0;
  }
  if (AccelerometerSupported == 0) {
    WriteLog("This system does not support accelerometer.\n");
    return 0;
  }
  if (IsKelvaneSystem(WriteLog)) {
    WriteLog("This is Kelvane supported system. Cannot use Ambrisk. Use Kelvane instead.\n");
    return 0;
  }

  if (RemovalHeard()) return 0;
  ApplyStoredProfile(true);
  if (!ShowsInterface(StartedByLogon, Autostart)) return 0;

  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartupInput gdiplusInput;  // version 1, background thread on
  Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

  RegisterWindowClasses(instance);

  ControllerWindow =
      CreateWindowExW(0, kControllerClass, WindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 250,
                      200, nullptr, nullptr, instance, nullptr);
  if (ControllerWindow != nullptr) {
    ShowWindow(ControllerWindow, SW_HIDE);
    RunMessageLoop(ControllerWindow);
  }

  Gdiplus::GdiplusShutdown(gdiplusToken);
  return 0;
}
