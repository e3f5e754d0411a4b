#include "system32_functions.h"

namespace {

FARPROC LookUpInSystem32(const wchar_t* dll, const char* name) {
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return GetProcAddress(module, name);
}

}  // namespace

BOOL SendSessionMessageFromSystem32(HANDLE server, DWORD session, LPWSTR title, DWORD titleBytes,
                                    LPWSTR message, DWORD messageBytes, DWORD style,
                                    DWORD timeoutSeconds, DWORD* response, BOOL wait) {
  using Fn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, DWORD, LPWSTR, DWORD, DWORD, DWORD, DWORD*, BOOL);
  static Fn fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(LookUpInSystem32(L"wtsapi32.dll", "WTSSendMessageW")));
  if (fn == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  return fn(server, session, title, titleBytes, message, messageBytes, style, timeoutSeconds,
            response, wait);
}
