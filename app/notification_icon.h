// The notification-area icon of the controller window (icon number 0, no
// GUID): picture and tooltip follow the mode.
#pragma once

#include <windows.h>

#include <cstdint>

BOOL AddNotificationIcon(HWND window, int32_t mode);
BOOL DeleteNotificationIcon(HWND window);
// Removes the icon and adds it again with the current mode.
BOOL ChangeNotificationIcon(HWND window);
BOOL RestoreTooltip(HWND window);
// Switches the icon and tooltip to the current mode.
BOOL ChangeNotificationTip(HWND window);
