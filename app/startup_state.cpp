// The process-wide state that the program entry sets.
#include "startup.h"

int32_t StartedByLogon = 0;
HINSTANCE AppInstance = nullptr;
HWND ControllerWindow = nullptr;
wchar_t WindowTitle[100] = L"";
