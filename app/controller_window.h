// The hidden controller window: owner of the notification icon, the images
// and the open popup.
#pragma once

#include <windows.h>

#include <cstdint>

// The open mode popup (owned by the controller), null when none is open.
extern HWND PopupWindow;
// Nonzero: a left click on the icon may open the popup.
extern int32_t ClickOpensPopup;

LRESULT CALLBACK ControllerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Forgets the popup, the click guard and the registrations, as at the start
// of the process.
void ResetControllerWindow();
