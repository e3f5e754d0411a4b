// The skinned mode popup next to the notification icon.
#pragma once

#include <windows.h>

// Creates the mode popup owned by owner; gives it, or null.
HWND CreateModePopup(HWND owner);

LRESULT CALLBACK ModePopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
