/*
 * Adds, changes and removes the controller's icon in the notification area. Each function builds a
 * fresh NOTIFYICONDATAW through IconData, sets the flags for the fields it passes and hands it to
 * Shell_NotifyIconW. Nothing is kept here between calls, so the shell finds the icon by window and
 * number alone. Failures are logged and returned to the caller.
 */
#include "notification_icon.h"

#include <shellapi.h>

#include "app_log.h"
#include "sdk_gaps.h"
#include "startup_state.h"
#include "thermal_control.h"

namespace {

// The structure as of Windows Vista; every call identifies the icon by its
// owner window and number 0.
NOTIFYICONDATAW IconData(HWND window) {
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof nid;
  nid.hWnd = window;
  nid.uID = 0;
  return nid;
}

// Tooltip 104 and icon group 101 for On; 103 and 102 for anything else.
void SetPictureForMode(NOTIFYICONDATAW* nid, int32_t mode) {
  bool on = mode == 1;
  LoadStringW(AppInstance, on ? IDS_TIP_ON : IDS_TIP_OFF, nid->szTip, ARRAYSIZE(nid->szTip));
  LoadIconMetricIfPresent(AppInstance, MAKEINTRESOURCEW(on ? IDI_MODE_ON : IDI_MODE_OFF),
                          0 /* LIM_SMALL */, &nid->hIcon);
}

}  // namespace

// 956 bytes is the size with 32-bit handles; a 64-bit build has a larger structure and stops here.
static_assert(sizeof(NOTIFYICONDATAW) == 956, "the Vista layout of the icon data");

BOOL AddNotificationIcon(HWND window, int32_t mode) {
  NOTIFYICONDATAW nid = IconData(window);
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  nid.uCallbackMessage = WM_APP_NOTIFYICON;
  SetPictureForMode(&nid, mode);
  BOOL ok = Shell_NotifyIconW(NIM_ADD, &nid);
  // The shell makes its own copy of the icon, so this handle is destroyed whether or not the call
  // succeeded.
  if (nid.hIcon) DestroyIcon(nid.hIcon);
  if (!ok) WriteLog("AddNotificationIcon(): Shell_NotifyIcon( NIM_ADD, &nid ) failed.\n");
  return ok;
}

BOOL DeleteNotificationIcon(HWND window) {
  NOTIFYICONDATAW nid = IconData(window);
  BOOL ok = Shell_NotifyIconW(NIM_DELETE, &nid);
  if (!ok) WriteLog("DeleteNotificationIcon(): Shell_NotifyIcon( NIM_DELETE, &nid ) failed.\n");
  return ok;
}

BOOL ChangeNotificationIcon(HWND window) {
  // A failed delete does not stop the add, and only the add's result is returned.
  if (!DeleteNotificationIcon(window)) {
    WriteLog("ChangeNotificationIcon(): Shell_NotifyIcon( NIM_DELETE, &nid ) failed.\n");
  }
  BOOL ok = AddNotificationIcon(window, GetAmbriskMode());
  if (!ok) {
    WriteLog("ChangeNotificationIcon(): AddNotificationIcon( hwnd, GetAmbriskMode() ) failed.\n");
  }
  return ok;
}

BOOL ChangeNotificationTip(HWND window) {
  NOTIFYICONDATAW nid = IconData(window);
  // Without NIF_MESSAGE the shell keeps the callback message given at NIM_ADD.
  nid.uFlags = NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  SetPictureForMode(&nid, GetAmbriskMode());
  BOOL ok = Shell_NotifyIconW(NIM_MODIFY, &nid);
  if (nid.hIcon) DestroyIcon(nid.hIcon);
  if (!ok) WriteLog("ChangeNotificationTip(): Shell_NotifyIcon( NIM_MODIFY, &nid ) failed.\n");
  return ok;
}

BOOL RestoreTooltip(HWND window) {
  NOTIFYICONDATAW nid = IconData(window);
  nid.uFlags = NIF_SHOWTIP;
  BOOL ok = Shell_NotifyIconW(NIM_MODIFY, &nid);
  if (!ok) WriteLog("RestoreTooltip(): Shell_NotifyIcon( NIM_MODIFY, &nid ) failed.\n");
  return ok;
}
