// What the tray application's three windows share: private messages, menu
// commands, the process-wide window handles, and the images the controller
// window loads once and owns.
#pragma once

#include <windows.h>

#include <cstdint>

namespace Gdiplus {
class Image;
}

// Private messages.
constexpr UINT WM_APP_NOTIFYICON = WM_APP + 1;    // icon callback, shell to controller
constexpr UINT WM_APP_POPUPCLOSED = WM_APP + 2;   // popup to controller: close me
constexpr UINT WM_APP_REFRESHABOUT = WM_APP + 3;  // controller to About: redraw the check box
constexpr UINT WM_APP_APPLYMODE = WM_APP + 11;    // popup to itself after each paint

// Commands.
constexpr UINT IDM_SHOWPOPUP = 40001;
constexpr UINT IDM_ABOUT = 40002;
constexpr UINT IDM_AUTOSTART = 40003;
constexpr UINT IDM_HIDE = 40004;
constexpr UINT IDM_POSTWMISTATIONARY = 40005;
constexpr UINT IDM_POSTWMIMOBILE = 40006;

// Window classes.
extern const wchar_t kControllerClass[];  // "NorvaneAmbrisk"
extern const wchar_t kPopupClass[];       // "NorvaneAmbriskPopup"
extern const wchar_t kAboutClass[];       // "NorvaneAmbriskAbout"

// The open mode popup (owned by the controller), null when none is open.
extern HWND PopupWindow;
// The open About window; set and cleared by the About window itself.
extern HWND AboutWindow;
// Nonzero: a left click on the icon may open the popup.
extern int32_t ClickOpensPopup;

// The image the controller loaded for a PNG resource id (116, 119, 123-126,
// 128-131, 135, 136), or null when it is missing. Painting only draws these.
Gdiplus::Image* ControllerImage(int resourceId);

// True when the user's UI language is laid out right to left (Arabic, Hebrew).
// Evaluated afresh at every call.
bool IsRtlUiLanguage();

// Window procedures and entry points of the three windows.
LRESULT CALLBACK ControllerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ModePopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the mode popup owned by owner; gives it, or null.
HWND CreateModePopup(HWND owner);
// Restores an open About window, or creates one owned by owner.
void ShowAboutWindow(HWND owner);
// Switches the icon and tooltip to the current mode.
BOOL ChangeNotificationTip(HWND window);
