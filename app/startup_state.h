// Process-wide state set by the program entry.
#pragma once

#include <windows.h>

#include <cstdint>

#include "resource.h"

// 1 when the program was started by the logon task ("/byrunkey").
extern int32_t StartedByLogon;

// The module instance every resource is loaded from.
extern HINSTANCE AppInstance;

// The hidden controller window, null until it exists.
extern HWND ControllerWindow;

// Title of the controller window and, with its class, the single-instance key.
extern wchar_t WindowTitle[TITLE_BUFFER];

// Everything empty, as at the start of the process.
void ResetStartupState();
