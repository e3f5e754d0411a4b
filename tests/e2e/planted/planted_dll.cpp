// A DLL planted beside a program under the name of a System32 DLL: its
// DllMain leaves a trace, one line per process that loads it, in the file
// "planted.trace" next to the DLL. Every function of the DLL it stands for is
// a stub (generated from the toolchain's import library) that returns 0, so
// that a program importing it statically can be loaded with it.
#include <windows.h>

#include <cwchar>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  wchar_t* name = wcsrchr(path, L'\\');
  if (name == nullptr) return TRUE;
  wchar_t dll[MAX_PATH];
  wcscpy_s(dll, name + 1);
  wcscpy_s(name + 1, MAX_PATH - (name + 1 - path), L"planted.trace");
  HANDLE trace = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (trace == INVALID_HANDLE_VALUE) return TRUE;
  wchar_t program[MAX_PATH];
  if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) program[0] = L'\0';
  char line[3 * MAX_PATH];
  int n = WideCharToMultiByte(CP_UTF8, 0, dll, -1, line, sizeof line, nullptr, nullptr);
  if (n > 0) {
    line[n - 1] = ' ';
    int m = WideCharToMultiByte(CP_UTF8, 0, program, -1, line + n, sizeof line - n - 1, nullptr,
                                nullptr);
    if (m > 0) {
      line[n + m - 1] = '\n';
      DWORD written = 0;
      WriteFile(trace, line, static_cast<DWORD>(n + m), &written, nullptr);
    }
  }
  CloseHandle(trace);
  return TRUE;
}
