// The tray application's one message loop.
#pragma once

#include <windows.h>

// Gets and dispatches the thread's messages until WM_QUIT or until the
// controller window is gone. The second matters when the window was
// destroyed inside a modal loop (the context menu's): that loop may take the
// WM_QUIT for itself, and the program must end all the same.
void RunMessageLoop(HWND controller);
