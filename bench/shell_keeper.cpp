// Keeps a prefix's shell running for the benchmarks, as a user session does:
// one hidden window and its message loop, for as long as the process lives
// (tools/bench-footprint ends it with the prefix). Not part of the product
// and not run by the tests.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW keeper = {};
  keeper.cbSize = sizeof keeper;
  keeper.lpfnWndProc = DefWindowProcW;
  keeper.hInstance = instance;
  keeper.lpszClassName = L"AmbriskBenchShellKeeper";
  if (RegisterClassExW(&keeper) == 0) return 1;
  if (CreateWindowExW(0, keeper.lpszClassName, L"shell keeper", WS_POPUP, 0, 0, 1, 1, nullptr,
                      nullptr, instance, nullptr) == nullptr) {
    return 1;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
