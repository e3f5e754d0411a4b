#include "error_box.h"

#include <windows.h>

void ShowSetupError(const wchar_t* text) {
  MessageBoxW(nullptr, text, kSetupCaption, MB_OK | MB_SYSTEMMODAL | MB_ICONERROR);
}
