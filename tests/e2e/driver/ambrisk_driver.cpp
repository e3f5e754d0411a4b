// A small driver for the end-to-end scenarios: finds the tray application's
// windows from another process of the same Wine desktop, reports where they
// are, and sends them what the shell or the session manager would.
//
//   ambrisk_driver window CLASS [TIMEOUT_MS]   prints "x y width height visible iconic"
//   ambrisk_driver painted CLASS [TIMEOUT_MS]  as window, once the window is visible and
//                                              has nothing left to paint
//   ambrisk_driver gone CLASS [TIMEOUT_MS]     waits until no such window exists
//   ambrisk_driver double-click-time           prints GetDoubleClickTime() in ms
//   ambrisk_driver command ID                  posts WM_COMMAND ID to the controller
//   ambrisk_driver icon left|right             posts the icon callback of a click
//   ambrisk_driver console-connect             posts WM_WTSSESSION_CHANGE(WTS_CONSOLE_CONNECT)
//   ambrisk_driver switch-back COUNT           COUNT times: another session switches the firmware
//                                              Off through the platform object, then this session
//                                              returns to the console (sent, so each is handled
//                                              before the next); prints how many were handled
//   ambrisk_driver reopen CLASS [TIMEOUT_MS]   posts a left click on the icon (which closes the
//   open
//                                              popup of CLASS) and IDM_SHOWPOPUP right behind it,
//                                              then waits until a new popup of CLASS is shown
//   ambrisk_driver taskbar-created             broadcasts "TaskbarCreated"
//   ambrisk_driver end-session-cancelled       sends WM_ENDSESSION(FALSE): a logoff that was
//                                              cancelled
//   ambrisk_driver hang                        suspends the controller's thread: the program
//                                              takes no message any more (a hung program)
//   ambrisk_driver count CLASS                 prints how many top-level windows of CLASS exist
//   ambrisk_driver squat mutex|event           makes Global\NorvaneAmbriskRemoval first, as a
//                                              mutex or as an event it sets, prints "ready" and
//                                              holds it until it is ended
//   ambrisk_driver string EXE ID               prints string ID of EXE as the loader
//                                              picks it for this UI language (UTF-8)
// Exit code 0 on success, 1 when the window was not found in time.

#include <windows.h>
#include <ole2.h>
#include <wtsapi32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

HWND FindTopLevel(const wchar_t* className, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND window = FindWindowW(className, nullptr);
    if (window != nullptr || GetTickCount() - start >= timeoutMs) return window;
    Sleep(50);
  }
}

void PrintPlace(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  printf("%ld %ld %ld %ld %d %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top,
         IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0);
}

HWND Controller() { return FindWindowW(L"NorvaneAmbrisk", L"Norvane Ambrisk"); }

}  // namespace

// The platform object's command interface, as the tray application uses it.
struct IDriverCommand : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProperty(BSTR name, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutProperty(BSTR name, VARIANT value) = 0;
};

namespace {

// What another session's tray application does to switch Off: reads the
// block and writes it back with the mode pair cleared.
bool SwitchOff(IDriverCommand* command, BSTR property) {
  VARIANT block;
  VariantInit(&block);
  bool done = false;
  BYTE* bytes = nullptr;
  if (SUCCEEDED(command->GetProperty(property, &block)) && block.vt == (VT_ARRAY | VT_UI1) &&
      block.parray->rgsabound[0].cElements == 4 &&
      SUCCEEDED(SafeArrayAccessData(block.parray, reinterpret_cast<void**>(&bytes)))) {
    bytes[1] = 0;
    bytes[2] = 0;
    SafeArrayUnaccessData(block.parray);
    done = SUCCEEDED(command->PutProperty(property, block));
  }
  VariantClear(&block);
  return done;
}

int SwitchBack(unsigned long count) {
  HWND controller = Controller();
  if (controller == nullptr) return 1;
  // {0D8E5B37-1A4C-4E92-B7F0-93C6A15E28D4}, {B47C2E09-6D31-4F8A-A5E2-7190CD3B84E1}
  const CLSID commandClass = {
      0x0D8E5B37, 0x1A4C, 0x4E92, {0xB7, 0xF0, 0x93, 0xC6, 0xA1, 0x5E, 0x28, 0xD4}};
  const IID commandInterface = {
      0xB47C2E09, 0x6D31, 0x4F8A, {0xA5, 0xE2, 0x71, 0x90, 0xCD, 0x3B, 0x84, 0xE1}};
  CoInitialize(nullptr);
  IDriverCommand* command = nullptr;
  BSTR property = SysAllocString(L"Diags.ThermalControl");
  unsigned long handled = 0;
  DWORD_PTR result = 0;
  if (SUCCEEDED(CoCreateInstance(commandClass, nullptr, CLSCTX_ALL, commandInterface,
                                 reinterpret_cast<void**>(&command)))) {
    while (handled < count && SwitchOff(command, property) &&
           SendMessageTimeoutW(controller, WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, 0,
                               SMTO_ABORTIFHUNG, 30000, &result) != 0) {
      ++handled;
    }
    command->Release();
  }
  SysFreeString(property);
  CoUninitialize();
  printf("%lu\n", handled);
  return handled == count ? 0 : 1;
}

DWORD Timeout(int argc, wchar_t** argv, int index) {
  return argc > index ? static_cast<DWORD>(wcstoul(argv[index], nullptr, 10)) : 5000;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fprintf(
        stderr,
        "usage: ambrisk_driver window|painted|gone|double-click-time|command|icon|console-connect|"
        "end-session|reopen|taskbar-created|string ...\n");
    return 2;
  }
  const wchar_t* verb = argv[1];

  if (wcscmp(verb, L"window") == 0 && argc >= 3) {
    HWND window = FindTopLevel(argv[2], Timeout(argc, argv, 3));
    if (window == nullptr) return 1;
    PrintPlace(window);
    return 0;
  }
  if (wcscmp(verb, L"painted") == 0 && argc >= 3) {
    DWORD start = GetTickCount();
    DWORD timeout = Timeout(argc, argv, 3);
    for (;;) {
      HWND window = FindWindowW(argv[2], nullptr);
      if (window != nullptr && IsWindowVisible(window) && !GetUpdateRect(window, nullptr, FALSE)) {
        PrintPlace(window);
        return 0;
      }
      if (GetTickCount() - start >= timeout) return 1;
      Sleep(50);
    }
  }
  if (wcscmp(verb, L"double-click-time") == 0) {
    printf("%u\n", GetDoubleClickTime());
    return 0;
  }
  if (wcscmp(verb, L"gone") == 0 && argc >= 3) {
    DWORD start = GetTickCount();
    DWORD timeout = Timeout(argc, argv, 3);
    while (FindWindowW(argv[2], nullptr) != nullptr) {
      if (GetTickCount() - start >= timeout) return 1;
      Sleep(50);
    }
    return 0;
  }
  if (wcscmp(verb, L"command") == 0 && argc >= 3) {
    HWND controller = Controller();
    if (controller == nullptr) return 1;
    PostMessageW(controller, WM_COMMAND, wcstoul(argv[2], nullptr, 10), 0);
    return 0;
  }
  if (wcscmp(verb, L"icon") == 0 && argc >= 3) {
    HWND controller = Controller();
    if (controller == nullptr) return 1;
    LPARAM event = wcscmp(argv[2], L"right") == 0 ? WM_RBUTTONUP : WM_LBUTTONUP;
    PostMessageW(controller, WM_APP + 1, 0, event);
    return 0;
  }
  if (wcscmp(verb, L"console-connect") == 0) {
    HWND controller = Controller();
    if (controller == nullptr) return 1;
    PostMessageW(controller, WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, 0);
    return 0;
  }
  if (wcscmp(verb, L"end-session") == 0) {
    // What the Restart Manager sends a program whose file it must replace:
    // the question, then the end. Prints the answer to the question.
    HWND controller = Controller();
    if (controller == nullptr) return 1;
    LRESULT answer = SendMessageW(controller, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    printf("%ld\n", static_cast<long>(answer));
    SendMessageW(controller, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    return 0;
  }
  if (wcscmp(verb, L"end-session-cancelled") == 0) {
    HWND controller = Controller();
    if (controller == nullptr) return 1;
    SendMessageW(controller, WM_ENDSESSION, FALSE, 0);
    return 0;
  }
  if (wcscmp(verb, L"hang") == 0) {
    HWND controller = Controller();
    if (controller == nullptr) return 1;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE,
                               GetWindowThreadProcessId(controller, nullptr));
    if (thread == nullptr) return 1;
    DWORD suspended = SuspendThread(thread);
    CloseHandle(thread);
    return suspended == static_cast<DWORD>(-1) ? 1 : 0;
  }
  if (wcscmp(verb, L"count") == 0 && argc >= 3) {
    int count = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, argv[2], nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, argv[2], nullptr)) {
      ++count;
    }
    printf("%d\n", count);
    return 0;
  }
  if (wcscmp(verb, L"squat") == 0 && argc >= 3) {
    const wchar_t name[] = L"Global\\NorvaneAmbriskRemoval";
    HANDLE object = nullptr;
    if (wcscmp(argv[2], L"mutex") == 0) {
      object = CreateMutexW(nullptr, TRUE, name);
    } else {
      object = CreateEventW(nullptr, TRUE, FALSE, name);
      if (object != nullptr) SetEvent(object);
    }
    if (object == nullptr) return 1;
    printf("ready\n");
    fflush(stdout);
    WaitForSingleObject(GetCurrentProcess(), INFINITE);  // until it is ended
    return 0;
  }
  if (wcscmp(verb, L"reopen") == 0 && argc >= 3) {
    HWND controller = Controller();
    HWND old = FindWindowW(argv[2], nullptr);
    if (controller == nullptr || old == nullptr) return 1;
    // Both requests are queued before the controller handles the first, so
    // the new popup exists before the closed one's loss of activation is
    // handled.
    PostMessageW(controller, WM_APP + 1, 0, WM_LBUTTONUP);
    PostMessageW(controller, WM_COMMAND, 40001, 0);  // IDM_SHOWPOPUP
    DWORD start = GetTickCount();
    DWORD timeout = Timeout(argc, argv, 3);
    for (;;) {
      HWND window = FindWindowW(argv[2], nullptr);
      if (window != nullptr && window != old && IsWindowVisible(window)) return 0;
      if (GetTickCount() - start >= timeout) return 1;
      Sleep(50);
    }
  }
  if (wcscmp(verb, L"switch-back") == 0 && argc >= 3) {
    return SwitchBack(wcstoul(argv[2], nullptr, 10));
  }
  if (wcscmp(verb, L"taskbar-created") == 0) {
    UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    PostMessageW(HWND_BROADCAST, message, 0, 0);
    return 0;
  }
  if (wcscmp(verb, L"string") == 0 && argc >= 4) {
    HMODULE module = LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return 1;
    wchar_t text[600] = L"";
    int n = LoadStringW(module, wcstoul(argv[3], nullptr, 10), text, 600);
    char utf8[1800];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, n, utf8, sizeof utf8, nullptr, nullptr);
    fwrite(utf8, 1, bytes, stdout);
    FreeLibrary(module);
    return n > 0 ? 0 : 1;
  }
  fprintf(stderr, "ambrisk_driver: unknown request\n");
  return 2;
}
