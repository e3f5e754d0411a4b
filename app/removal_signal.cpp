#include "removal_signal.h"

#include "removal_event.h"

void RunMessageLoop(HWND controller) {
  // Without the event (it could not be opened) the loop waits for messages
  // alone.
  HANDLE removal = OpenRemovalEvent(SYNCHRONIZE);
  DWORD handles = removal != nullptr ? 1 : 0;
  for (;;) {
    DWORD woke =
        MsgWaitForMultipleObjectsEx(handles, &removal, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (handles == 1 && woke == WAIT_OBJECT_0) {
      // The event stays set: it is waited on no more.
      handles = 0;
      DestroyWindow(controller);
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        if (removal != nullptr) CloseHandle(removal);
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}
