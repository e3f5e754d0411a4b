// The design floor of the tray application's start: the platform work that
// Ambrisk.exe cannot avoid before its icon shows, done directly and once,
// with nothing of the product's own. tools/bench-footprint measures it
// beside the minimal tray program and Ambrisk.exe, so that what the
// product adds on top of its platform shows apart from what the platform
// costs. In order:
//   - one read of the thermal-control property through the automation
//     object (in its single-threaded apartment; the simulator in test
//     prefixes);
//   - the baseboard query over WMI (ROOT\CIMV2, Win32_BaseBoard) in a
//     multithreaded apartment with the process's COM security;
//   - GDI+ start-up and three window classes;
//   - the hidden controller window, which at its creation decodes the twelve
//     pictures the windows draw (PNG resources through memory streams) and
//     adds the icon, loaded through the Common Controls 6 (its manifest),
//     to the notification area.
// It uses the controller's class and title, so the scenario driver finds and
// stops it the same way (WM_COMMAND 40004).

#define _WIN32_DCOM
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <commctrl.h>
#include <oleauto.h>
#include <shellapi.h>
#include <wbemidl.h>

#include <cwchar>

#include "floor_tray_resources.h"

// The automation object's command interface. Declared outside the anonymous
// namespace: there, with no class of this file implementing it, the compiler
// may bind calls straight to the pure-virtual handler.
struct ICommand : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProperty(BSTR name, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutProperty(BSTR name, VARIANT value) = 0;
};

namespace {

constexpr UINT kIconId = 1;
constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr WPARAM kExitCommand = 40004;

const CLSID kCommandClass = {
    0x0D8E5B37, 0x1A4C, 0x4E92, {0xB7, 0xF0, 0x93, 0xC6, 0xA1, 0x5E, 0x28, 0xD4}};
const IID kCommandInterface = {
    0xB47C2E09, 0x6D31, 0x4F8A, {0xA5, 0xE2, 0x71, 0x90, 0xCD, 0x3B, 0x84, 0xE1}};

NOTIFYICONDATAW g_icon;
Gdiplus::Image* g_images[kPictureCount];

// One read of the block, as the program's start does it.
void ReadThermalControl() {
  if (FAILED(CoInitialize(nullptr))) return;
  IUnknown* object = nullptr;
  if (SUCCEEDED(CoCreateInstance(kCommandClass, nullptr, CLSCTX_ALL, IID_IUnknown,
                                 reinterpret_cast<void**>(&object)))) {
    ICommand* command = nullptr;
    if (SUCCEEDED(object->QueryInterface(kCommandInterface, reinterpret_cast<void**>(&command)))) {
      BSTR name = SysAllocString(L"Diags.ThermalControl");
      VARIANT value;
      VariantInit(&value);
      command->GetProperty(name, &value);
      VariantClear(&value);
      SysFreeString(name);
      command->Release();
    }
    object->Release();
  }
  CoUninitialize();
}

// The baseboard's product, read and dropped.
void QueryBaseboard() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* found = nullptr;
  BSTR space = SysAllocString(L"ROOT\\CIMV2");
  BSTR language = SysAllocString(L"WQL");
  BSTR query = SysAllocString(L"SELECT * FROM Win32_BaseBoard");
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(&locator))))
    goto cleanup;
  if (FAILED(
          locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)))
    goto cleanup;
  CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(services->ExecQuery(
          language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &found)))
    goto cleanup;
  for (;;) {
    IWbemClassObject* board = nullptr;
    ULONG count = 0;
    if (found->Next(WBEM_INFINITE, 1, &board, &count) != WBEM_S_NO_ERROR || count == 0) break;
    VARIANT product;
    VariantInit(&product);
    board->Get(L"Product", 0, &product, nullptr, nullptr);
    VariantClear(&product);
    board->Release();
  }
cleanup:
  if (found) found->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  SysFreeString(query);
  SysFreeString(language);
  SysFreeString(space);
  CoUninitialize();
}

Gdiplus::Image* DecodePicture(HINSTANCE instance, int id) {
  HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(id), L"PNG");
  DWORD size = resource ? SizeofResource(instance, resource) : 0;
  HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  void* copy = block ? GlobalLock(block) : nullptr;
  if (copy == nullptr) return nullptr;
  memcpy(copy, bytes, size);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return nullptr;
  }
  Gdiplus::Image* image = new Gdiplus::Image(stream);
  stream->Release();
  return image;
}

// The controller's creation: the pictures, then the icon.
LRESULT OnCreate(HWND window) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  for (int i = 0; i < kPictureCount; ++i) g_images[i] = DecodePicture(instance, kFirstPicture + i);
  g_icon.cbSize = sizeof(g_icon);
  g_icon.hWnd = window;
  g_icon.uID = kIconId;
  g_icon.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  g_icon.uCallbackMessage = kCallbackMessage;
  LoadIconMetric(instance, MAKEINTRESOURCEW(kIcon), LIM_SMALL, &g_icon.hIcon);
  wcsncpy(g_icon.szTip, L"bench", sizeof(g_icon.szTip) / sizeof(g_icon.szTip[0]) - 1);
  return Shell_NotifyIconW(NIM_ADD, &g_icon) ? 0 : -1;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window);
    case WM_COMMAND:
      if (LOWORD(wParam) == kExitCommand) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      Shell_NotifyIconW(NIM_DELETE, &g_icon);
      if (g_icon.hIcon) DestroyIcon(g_icon.hIcon);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool Register(HINSTANCE instance, const wchar_t* name) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  ReadThermalControl();
  QueryBaseboard();

  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;

  int code = 1;
  if (Register(instance, L"NorvaneAmbrisk") && Register(instance, L"NorvaneAmbriskPopup") &&
      Register(instance, L"NorvaneAmbriskAbout") &&
      CreateWindowExW(0, L"NorvaneAmbrisk", L"Norvane Ambrisk", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                      nullptr) != nullptr) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    code = static_cast<int>(msg.wParam);
  }

  for (Gdiplus::Image*& image : g_images) delete image;
  Gdiplus::GdiplusShutdown(token);
  return code;
}
