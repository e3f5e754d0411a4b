#include "message_loop.h"

void RunMessageLoop(HWND controller) {
  MSG message;
  while (IsWindow(controller) && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
