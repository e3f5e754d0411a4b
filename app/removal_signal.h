// The product's removal reaching a running tray application: the message
// loop also waits on the removal event, and when "-uninstall" sets it the
// controller window is destroyed as Hide does (the icon goes, nothing is
// written to the firmware or the settings), so the program ends before the
// firmware's mode is set Off and cannot write it back afterwards.
#pragma once

#include <windows.h>

// Runs the thread's message loop until WM_QUIT.
void RunMessageLoop(HWND controller);
