// A minimal tray program: one hidden window and one notification icon, and
// nothing else. tools/bench-footprint measures it next to Ambrisk.exe as the
// floor of what any tray program costs under the same Wine. It uses the
// controller's class and title, so the scenario driver finds and stops it
// the same way (WM_COMMAND 40004).

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

constexpr UINT kIconId = 1;
constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr WPARAM kExitCommand = 40004;

NOTIFYICONDATAW g_icon;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kExitCommand) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      Shell_NotifyIconW(NIM_DELETE, &g_icon);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"NorvaneAmbrisk";
  if (!RegisterClassExW(&wc)) return 1;

  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Norvane Ambrisk", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, instance, nullptr);
  if (window == nullptr) return 1;

  g_icon.cbSize = sizeof(g_icon);
  g_icon.hWnd = window;
  g_icon.uID = kIconId;
  g_icon.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  g_icon.uCallbackMessage = kCallbackMessage;
  g_icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wcsncpy(g_icon.szTip, L"bench", sizeof(g_icon.szTip) / sizeof(g_icon.szTip[0]) - 1);
  if (!Shell_NotifyIconW(NIM_ADD, &g_icon)) {
    DestroyWindow(window);
    return 1;
  }

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
