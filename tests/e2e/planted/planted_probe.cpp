// A program that imports gdiplus.dll and wtsapi32.dll statically, as the
// shipped programs once did: run beside the planted DLLs, it loads them.
#include <windows.h>
#include <wtsapi32.h>

extern "C" int WINAPI GdiplusShutdown(ULONG_PTR token);

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
  // Never true: the calls are there for their imports.
  if (arguments == nullptr) {
    GdiplusShutdown(0);
    WTSUnRegisterSessionNotification(nullptr);
  }
  return 0;
}
