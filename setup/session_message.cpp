#include "session_message.h"

#include <windows.h>
#include <sddl.h>
#include <wtsapi32.h>

#include <cwchar>

#include "bounded_format.h"
#include "error_box.h"
#include "log_entry.h"
#include "setup_log.h"
#include "system32_functions.h"

namespace {

constexpr UINT kErrorStyle = MB_OK | MB_SYSTEMMODAL | MB_ICONERROR;

void LogFailure(const char* format, unsigned long value) {
  char message[kLogBufferSize];
  FormatBounded(message, sizeof message, format, value);
  WriteSetupLog(message);
}

using EnumerateSessionsFn = BOOL(WINAPI*)(HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW*, DWORD*);
using FreeMemoryFn = void(WINAPI*)(PVOID);
using QueryUserTokenFn = BOOL(WINAPI*)(ULONG, PHANDLE);
using SendMessageFn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, DWORD, LPWSTR, DWORD, DWORD, DWORD,
                                    DWORD*, BOOL);

// The SID of the user a token belongs to, as text; empty when it cannot be
// read or does not fit.
void SidOfToken(HANDLE token, wchar_t (&sid)[kSidTextSize]) {
  sid[0] = L'\0';
  union {
    TOKEN_USER user;
    BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  } info;
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, &info, sizeof info, &size)) return;
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(info.user.User.Sid, &text)) return;
  if (wcslen(text) < kSidTextSize) wcscpy_s(sid, text);
  LocalFree(text);
}

}  // namespace

bool InServiceSession() {
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return false;
  return session == 0;
}

size_t ListSessions(SessionUser* sessions, size_t capacity) {
  System32Library library(L"wtsapi32.dll");
  auto enumerate = library.Find<EnumerateSessionsFn>("WTSEnumerateSessionsW");
  auto freeMemory = library.Find<FreeMemoryFn>("WTSFreeMemory");
  auto queryUserToken = library.Find<QueryUserTokenFn>("WTSQueryUserToken");
  if (enumerate == nullptr || freeMemory == nullptr || queryUserToken == nullptr) {
    LogFailure("ListSessions(): wtsapi32.dll is not there (%lu)\n", GetLastError());
    return 0;
  }
  PWTS_SESSION_INFOW info = nullptr;
  DWORD count = 0;
  if (!enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &info, &count)) {
    LogFailure("ListSessions(): WTSEnumerateSessionsW failed (%lu)\n", GetLastError());
    return 0;
  }
  size_t listed = 0;
  for (DWORD i = 0; i < count && listed < capacity; ++i) {
    SessionUser& s = sessions[listed++];
    s.id = info[i].SessionId;
    s.active = info[i].State == WTSActive;
    s.userSid[0] = L'\0';
    HANDLE token = nullptr;
    // Only LocalSystem may ask; a session nobody is logged on to has no user.
    if (s.active && queryUserToken(s.id, &token)) {
      SidOfToken(token, s.userSid);
      CloseHandle(token);
    }
  }
  freeMemory(info);
  return listed;
}

void SendSessionMessage(uint32_t session, const wchar_t* text) {
  System32Library library(L"wtsapi32.dll");
  auto send = library.Find<SendMessageFn>("WTSSendMessageW");
  if (send == nullptr) {
    LogFailure("SendSessionMessage(): wtsapi32.dll is not there (%lu)\n", GetLastError());
    return;
  }
  DWORD response = 0;
  wchar_t caption[sizeof kSetupCaption / sizeof kSetupCaption[0]];
  wcscpy_s(caption, kSetupCaption);
  // Sizes in bytes, without the terminator. Without bWait the call returns
  // at once with IDASYNC; the installer holds its mutex meanwhile, so it
  // must not wait for someone who may never answer.
  if (!send(WTS_CURRENT_SERVER_HANDLE, session, caption,
            static_cast<DWORD>(wcslen(caption) * sizeof(wchar_t)), const_cast<wchar_t*>(text),
            static_cast<DWORD>(wcslen(text) * sizeof(wchar_t)), kErrorStyle, kSessionMessageSeconds,
            &response, FALSE)) {
    LogFailure("SendSessionMessage(): WTSSendMessageW failed (%lu)\n", GetLastError());
  }
}
