// The product's removal reaching a running tray application, from its first
// moment to its last (the signal itself: common/removal_marker.h).
//
// WatchForRemoval, called first thing at start, opens a change notification
// on the folder of the program's own image and starts one thread that waits
// on it. When the removal marker is there, the thread sets a process-local
// event, which the start-up's retry waits wait on instead of sleeping, and
// posts WM_APP_REMOVAL to the controller window once there is one. A posted
// message reaches the window also while a modal loop (the context menu's)
// runs, as that loop dispatches it. The controller then ends as Hide does:
// the icon goes, and nothing is written to the firmware or the settings.
// A copy whose thread cannot take the message (hung) is ended by the setup
// action, which waits for every copy and then terminates what is left.
#pragma once

#include <windows.h>

// Starts watching. False when the removal is already under way: the program
// ends at once.
bool WatchForRemoval();

// Whether the removal has been heard.
bool RemovalHeard();

// Waits up to milliseconds, or until the removal is heard; true when it was.
// The start-up's 10 s waits between retries.
bool WaitForRemoval(DWORD milliseconds);

// The window the removal is posted to (WM_APP_REMOVAL). Posts at once when
// the removal was heard before.
void SetRemovalWindow(HWND controller);

// Forgets a removal heard and the window, as at the start of the process.
// A watch whose thread still runs keeps running (the tests start it once).
void ResetRemovalWatch();
