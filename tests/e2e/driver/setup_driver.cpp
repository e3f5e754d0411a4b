// A Windows-side driver for the setup action's scenarios: runs the program
// and reports its full exit code, and finds, reads and dismisses its message
// box from another process of the same Wine desktop.
//
//   setup_driver run EXE [ARGS...]        runs EXE with ARGS joined by blanks;
//                                         prints "exit CODE" (GetExitCodeProcess)
//   setup_driver box CAPTION [TIMEOUT_MS] waits for the dialog box ("#32770")
//                                         with this caption; prints its styles,
//                                         its buttons and its icon, then its
//                                         text (item 0xFFFF, UTF-8); then
//                                         dismisses it with IDOK
// Exit code 0 on success, 1 when the box did not come or the program did not
// start, 2 on a usage error.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

int Run(int argc, wchar_t** argv) {
  std::wstring commandLine = L"\"" + std::wstring(argv[2]) + L"\"";
  for (int i = 3; i < argc; ++i) commandLine += L" " + std::wstring(argv[i]);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(argv[2], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    fprintf(stderr, "setup_driver: cannot start the program (%lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  printf("exit %lu\n", code);
  return 0;
}

// What a rectangle of size width x height shows, as 32-bit pixels.
std::vector<DWORD> Capture(HDC source, int width, int height, int x = 0, int y = 0) {
  std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  if (!GetDIBits(memory, bitmap, 0, height, pixels.data(), &format, DIB_RGB_COLORS)) pixels.clear();
  DeleteObject(bitmap);
  DeleteDC(memory);
  return pixels;
}

// A system icon drawn as a message box draws it: on the dialog's face colour.
std::vector<DWORD> Drawn(const wchar_t* id, HDC like, int width, int height) {
  HDC memory = CreateCompatibleDC(like);
  HBITMAP bitmap = CreateCompatibleBitmap(like, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all = {0, 0, width, height};
  FillRect(memory, &all, GetSysColorBrush(COLOR_3DFACE));
  DrawIcon(memory, 0, 0, LoadIconW(nullptr, id));
  std::vector<DWORD> pixels = Capture(memory, width, height);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return pixels;
}

// Which of the system's message-box icons the box shows: "error",
// "warning", "information", "question", "other" or "none". Icon handles are
// not shared between processes here, so the icon is compared by what the
// screen shows at the icon's place; a box that is not painted yet shows
// none of them, so the screen is looked at until one appears or the time is
// up.
const char* IconName(HWND box, DWORD timeoutMs) {
  HWND iconControl = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (SendMessageW(child, STM_GETICON, 0, 0) != 0) iconControl = child;
  }
  if (iconControl == nullptr) return "none";
  RECT r;
  GetClientRect(iconControl, &r);
  POINT origin = {0, 0};
  ClientToScreen(iconControl, &origin);
  struct Known {
    const wchar_t* id;
    const char* name;
  } known[] = {{IDI_HAND, "error"},
               {IDI_EXCLAMATION, "warning"},
               {IDI_ASTERISK, "information"},
               {IDI_QUESTION, "question"}};
  HDC screen = GetDC(nullptr);
  const char* name = "other";
  DWORD start = GetTickCount();
  do {
    std::vector<DWORD> shown = Capture(screen, r.right, r.bottom, origin.x, origin.y);
    for (const Known& k : known) {
      if (Drawn(k.id, screen, r.right, r.bottom) == shown) name = k.name;
    }
    if (name[0] != 'o') break;
    Sleep(50);
  } while (GetTickCount() - start < timeoutMs);
  ReleaseDC(nullptr, screen);
  return name;
}

// The box once it is shown: a dialog box becomes visible only after its
// controls are made and filled.
HWND WaitForBox(const wchar_t* caption, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND box = FindWindowW(L"#32770", caption);
    if (box != nullptr && IsWindowVisible(box)) return box;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(50);
  }
}

int Box(int argc, wchar_t** argv) {
  DWORD timeout = argc > 3 ? static_cast<DWORD>(wcstoul(argv[3], nullptr, 10)) : 15000;
  HWND box = WaitForBox(argv[2], timeout);
  if (box == nullptr) return 1;

  printf("exstyle 0x%08lX\n", static_cast<unsigned long>(GetWindowLongW(box, GWL_EXSTYLE)));
  printf("owner %d\n", GetWindow(box, GW_OWNER) != nullptr ? 1 : 0);
  // The buttons the box offers, by their command identifiers.
  printf("buttons");
  for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
    HWND button = GetDlgItem(box, id);
    if (button != nullptr && IsWindowVisible(button)) printf(" %d", id);
  }
  printf("\n");
  printf("icon %s\n", IconName(box, 5000));

  wchar_t text[1024] = L"";
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  char utf8[3072];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  printf("text %s\n", bytes > 0 ? utf8 : "");
  fflush(stdout);

  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && wcscmp(argv[1], L"run") == 0) return Run(argc, argv);
  if (argc >= 3 && wcscmp(argv[1], L"box") == 0) return Box(argc, argv);
  fprintf(stderr, "usage: setup_driver run EXE [ARGS...] | box CAPTION [TIMEOUT_MS]\n");
  return 2;
}
