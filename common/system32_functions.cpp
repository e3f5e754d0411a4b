/*
 * Shows a message in a session through WTSSendMessageW, looked up at run time in System32's
 * wtsapi32.dll. A missing DLL or function gives FALSE with ERROR_PROC_NOT_FOUND.
 */
#include "system32_functions.h"

// Each call loads the DLL and looks the function up again (the calls are
// rare): nothing is kept between calls.
BOOL SendSessionMessageFromSystem32(HANDLE server, DWORD session, LPWSTR title, DWORD titleBytes,
                                    LPWSTR message, DWORD messageBytes, DWORD style,
                                    DWORD timeoutSeconds, DWORD* response, BOOL wait) {
  using Fn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, DWORD, LPWSTR, DWORD, DWORD, DWORD, DWORD*, BOOL);
  HMODULE module = LoadLibraryExW(L"wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  Fn fn = module == nullptr ? nullptr
                            : reinterpret_cast<Fn>(reinterpret_cast<void*>(
                                  GetProcAddress(module, "WTSSendMessageW")));
  BOOL sent = FALSE;
  if (fn == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
  } else {
    sent = fn(server, session, title, titleBytes, message, messageBytes, style, timeoutSeconds,
              response, wait);
  }
  if (module != nullptr) {
    // FreeLibrary may change the thread's last error, so the value left by the send, or set above,
    // is carried across it for the caller.
    DWORD error = GetLastError();
    FreeLibrary(module);
    SetLastError(error);
  }
  return sent;
}
