// The hidden controller window: owns the notification icon, the images and
// the popup; handles the icon's clicks, the context menu, shell restarts and
// console connects.

#include <windows.h>
#include <wtsapi32.h>

#include "app_log.h"
#include "controller_images.h"
#include "controller_state.h"
#include "notification_icon.h"
#include "retry_loop.h"
#include "settings_profile.h"
#include "startup_state.h"
#include "thermal_control.h"
#include "about_window.h"
#include "controller_window.h"
#include "mode_popup.h"
#include "removal_signal.h"
#include "restart_registration.h"
#include "ui_direction.h"
#include "window_support.h"

HWND PopupWindow = nullptr;
// Cleared by ClosePopup and set again when the click guard's timer fires.
int32_t ClickOpensPopup = 1;

// The planned flags go to the menu calls untranslated, so they must equal the system's values.
static_assert(kMenuRightOrder == MFT_RIGHTORDER, "right-to-left menu items");
static_assert(kMenuChecked == MF_CHECKED, "checked menu item");
static_assert(kTrackRightButton == TPM_RIGHTBUTTON && kTrackRightAlign == TPM_RIGHTALIGN,
              "context menu tracking");

namespace {

const UINT_PTR kClickGuardTimer = 1;

UINT TaskbarCreatedMessage = 0;
bool SessionNotifyRegistered = false;
// The context menu's modal loop runs; the program is to end once it is over.
bool MenuOpen = false;
bool EndAfterMenu = false;
// The icon was added at creation (a creation cut short by the removal adds
// none, and its end then logs nothing, which would make the data folder
// again).
bool IconAdded = false;

// Adds the icon, waiting for the notification area up to 30 times 10 s, each
// wait cut short by the removal. Gives the retries made, -1 when the icon was
// never added, kRetriesStopped when the removal came.
int AddIconWithRetries(HWND window) {
  int retries = RetryAfterWaits(
      kStartupRetries, [window] { return AddNotificationIcon(window, GetAmbriskMode()) != FALSE; },
      [](int retry) {
        if (retry == 0) WriteLog("WM_CREATE: AddNotificationIcon() failed.\n");
      },
      [] { return !WaitForRemoval(kStartupRetryWaitMs); });
  if (retries > 0) {
    WriteLogF("WM_CREATE: AddNotificationIcon() succeeded after %d time(s) of retry.\n", retries);
  }
  return retries;
}

// The program's end for the removal and for the end of the session: as
// Hide, but a context menu that is open is ended first and the window goes
// once its loop is over (destroyed inside that loop, the window's WM_QUIT
// would go to the menu).
void EndProgram(HWND window) {
  if (MenuOpen) {
    EndAfterMenu = true;
    EndMenu();
    return;
  }
  DestroyWindow(window);
}

// Destroys the popup, forgets it, and suppresses clicks on the icon for one
// double-click time, so the click that closed it does not open it again.
void ClosePopup(HWND window) {
  DestroyWindow(PopupWindow);
  // Setting the same timer id again restarts a running guard instead of adding a second one.
  SetTimer(window, kClickGuardTimer, GetDoubleClickTime(), nullptr);
  // With the handle cleared, a late WM_APP_POPUPCLOSED from this popup no longer matches and is
  // ignored.
  PopupWindow = nullptr;
  ClickOpensPopup = 0;
}

void ShowContextMenu(HWND window, int x, int y) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;

  MenuItemPlan items[kMenuItemCount];
  PlanContextMenu(Autostart, IsRtlUiLanguage(), items);
  for (int i = 0; i < kMenuItemCount; ++i) {
    wchar_t text[TITLE_BUFFER];
    LoadText(items[i].stringId, text, ARRAYSIZE(text));
    if (items[i].isDefault) {
      MENUITEMINFOW info = {};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_FTYPE;
      info.fType = items[i].flags;
      info.fState = MFS_DEFAULT;
      info.wID = items[i].command;
      info.dwTypeData = text;
      InsertMenuItemW(menu, 0, TRUE, &info);
    } else {
      AppendMenuW(menu, items[i].flags, items[i].command, text);
    }
  }

  UINT flags = ContextMenuTrackFlags(GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0);
  SetForegroundWindow(window);
  MenuOpen = true;
  TrackPopupMenuEx(menu, flags, x, y, window, nullptr);
  MenuOpen = false;
  DestroyMenu(menu);
  if (EndAfterMenu) {
    EndAfterMenu = false;
    DestroyWindow(window);
  }
}

LRESULT OnCreate(HWND window) {
  TaskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");
  SetRemovalWindow(window);
  int retries = AddIconWithRetries(window);
  if (retries == kRetriesStopped) return -1;  // the product is being removed
  if (retries < 0) {
    WriteLog("Cannot add Notification Icon.\n");
    return -1;
  }
  IconAdded = true;
  SessionNotifyRegistered =
      WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION) != FALSE;
  if (!SessionNotifyRegistered) {
    WriteLog("WM_CREATE: WTSRegisterSessionNotification( hwnd, NOTIFY_FOR_THIS_SESSION ) failed\n");
  }
  LoadControllerImages();
  RegisterRestartAfterUpdate(StartedByLogon != 0);
  if (StartedByLogon == 0) PostMessageW(window, WM_COMMAND, IDM_SHOWPOPUP, 0);
  return 0;
}

void OnDestroy(HWND window) {
  SetRemovalWindow(nullptr);
  if (IconAdded || !RemovalHeard()) DeleteNotificationIcon(window);
  IconAdded = false;
  if (SessionNotifyRegistered && !WTSUnRegisterSessionNotification(window)) {
    WriteLog("WM_DESTROY: WTSUnRegisterSessionNotification() failed\n");
  }
  ReleaseControllerImages();
  PostQuitMessage(0);
}

LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDM_SHOWPOPUP:
      if (PopupWindow == nullptr) PopupWindow = CreateModePopup(window);
      return 0;
    case IDM_ABOUT:
      ShowAboutWindow(window);
      return 0;
    case IDM_AUTOSTART:
      ToggleAutostart();
      if (AboutWindow != nullptr) PostMessageW(AboutWindow, WM_APP_REFRESHABOUT, 0, 0);
      return 0;
    case IDM_HIDE:
      DestroyWindow(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void OnIconEvent(HWND window, LPARAM lParam) {
  switch (LOWORD(lParam)) {
    case WM_LBUTTONUP:
      // IsWindowVisible gives FALSE for a null handle, so having no popup counts as not visible.
      switch (OnIconLeftClick(IsWindowVisible(PopupWindow) != FALSE, ClickOpensPopup)) {
        case IconClickAction::ClosePopup:
          ClosePopup(window);
          break;
        case IconClickAction::OpenPopup:
          PopupWindow = CreateModePopup(window);
          break;
        case IconClickAction::Nothing:
          break;
      }
      break;
    case WM_RBUTTONUP: {
      POINT cursor;
      GetCursorPos(&cursor);
      ShowContextMenu(window, cursor.x, cursor.y);
      break;
    }
    case NIN_BALLOONTIMEOUT:
      RestoreTooltip(window);
      break;
    default:
      break;
  }
}

}  // namespace

LRESULT CALLBACK ControllerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window);
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    case WM_COMMAND:
      return OnCommand(window, message, wParam, lParam);
    case WM_ENDSESSION:
      // The session ends, or the Restart Manager closes the program to
      // replace its file (ENDSESSION_CLOSEAPP): the same clean end as Hide.
      // FALSE: the logoff was cancelled, and the program stays.
      if (wParam) EndProgram(window);
      return 0;
    case WM_APP_REMOVAL:
      EndProgram(window);
      return 0;
    case WM_TIMER:
      if (wParam == kClickGuardTimer) {
        KillTimer(window, kClickGuardTimer);
        ClickOpensPopup = 1;
      }
      return 0;
    case WM_WTSSESSION_CHANGE:
      if (wParam == WTS_CONSOLE_CONNECT) {
        InitThermalControl();
        ApplyStoredProfile(false);
        ChangeNotificationIcon(window);
      }
      return 0;
    case WM_APP_NOTIFYICON:
      OnIconEvent(window, lParam);
      return 0;
    case WM_APP_POPUPCLOSED:
      // A popup destroyed while it was active asks once more as it loses
      // activation; by then it is gone, and another may be open.
      if (reinterpret_cast<HWND>(wParam) == PopupWindow && PopupWindow != nullptr)
        ClosePopup(window);
      return 0;
    default:
      if (message == TaskbarCreatedMessage && TaskbarCreatedMessage != 0) {
        if (!AddNotificationIcon(window, GetAmbriskMode()))
          WriteLog("Cannot add Notification Icon.");
      }
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void ResetControllerWindow() {
  PopupWindow = nullptr;
  ClickOpensPopup = 1;
  TaskbarCreatedMessage = 0;
  SessionNotifyRegistered = false;
  MenuOpen = false;
  EndAfterMenu = false;
  IconAdded = false;
}
