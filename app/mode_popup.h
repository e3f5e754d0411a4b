// The skinned mode popup next to the notification icon.
#pragma once

#include <windows.h>

// Creates the mode popup owned by owner; gives it, or null.
HWND CreateModePopup(HWND owner);

LRESULT CALLBACK ModePopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Forgets the selection, the layout and the mouse state that carry over from
// one popup to the next, as at the start of the process.
void ResetModePopup();
