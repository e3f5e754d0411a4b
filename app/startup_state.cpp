// The process-wide state that the program entry sets.
#include "startup_state.h"

int32_t StartedByLogon = 0;
HINSTANCE AppInstance = nullptr;
HWND ControllerWindow = nullptr;
wchar_t WindowTitle[TITLE_BUFFER] = L"";

void ResetStartupState() {
  StartedByLogon = 0;
  AppInstance = nullptr;
  ControllerWindow = nullptr;
  WindowTitle[0] = L'\0';
}
