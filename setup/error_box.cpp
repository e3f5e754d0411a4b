/*
 * Tells a person about a setup error in one of two ways: a box on the process's own desktop, or a
 * message sent to the console user's session. InServiceSession tells whether the process runs in
 * session 0, where a box of its own would not be seen by a logged-on user. Both ways share caption
 * and style.
 */
#include "error_box.h"

#include <windows.h>
#include <wtsapi32.h>

#include <cwchar>

#include "bounded_format.h"
#include "log_entry.h"
#include "setup_log.h"
#include "system32_functions.h"

namespace {

constexpr wchar_t kCaption[] = L"Norvane Ambrisk Setup";
constexpr UINT kErrorStyle = MB_OK | MB_SYSTEMMODAL | MB_ICONERROR;

}  // namespace

void ShowSetupError(const wchar_t* text) { MessageBoxW(nullptr, text, kCaption, kErrorStyle); }

int InServiceSession() {
  DWORD session = 0;
  // A failed query counts as not being in session 0.
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return 0;
  return session == 0 ? 1 : 0;
}

void SendSessionMessage(const wchar_t* text) {
  DWORD console = WTSGetActiveConsoleSessionId();
  if (console == 0xFFFFFFFF) return;  // no user at the console: nobody to tell
  DWORD response = 0;
  // WTSSendMessageW takes a non-const title, so it gets a writable copy of the constant.
  wchar_t caption[sizeof kCaption / sizeof kCaption[0]];
  wcscpy_s(caption, kCaption);
  // Sizes in bytes, without the terminator. With bWait the call returns with
  // IDTIMEOUT when nobody answers within the time limit.
  if (!SendSessionMessageFromSystem32(WTS_CURRENT_SERVER_HANDLE, console, caption,
                                      static_cast<DWORD>(wcslen(caption) * sizeof(wchar_t)),
                                      const_cast<wchar_t*>(text),
                                      static_cast<DWORD>(wcslen(text) * sizeof(wchar_t)),
                                      kErrorStyle, kSessionMessageSeconds, &response, TRUE)) {
    // A failed send is only logged; the caller gets no result.
    char message[kLogBufferSize];
    FormatBounded(message, sizeof message, "SendSessionMessage(): WTSSendMessageW failed (%lu)\n",
                  static_cast<unsigned long>(GetLastError()));
    WriteSetupLog(message);
  }
}
