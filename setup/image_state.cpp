#include "image_state.h"

#include <windows.h>

#include <cwchar>

#include "bounded_path.h"
#include "setup_log.h"

namespace {

constexpr wchar_t kStateKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\State";
constexpr wchar_t kComplete[] = L"IMAGE_STATE_COMPLETE";

// The key path is plain ASCII, so its form in any ANSI code page is this.
constexpr char kOpenFailed[] =
    "InPinProcess(): Could not open "
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
    "Setup\\State\n";
constexpr char kQueryFailed[] =
    "InPinProcess(): Could not query "
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
    "Setup\\State\\ImageState\n";

}  // namespace

int InPinProcess() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kStateKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    WriteSetupLog(kOpenFailed);
    return 0;
  }
  wchar_t state[kPathCapacity];
  DWORD bytes = sizeof state;
  LONG result = RegQueryValueExW(key, L"ImageState", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(state), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    WriteSetupLog(kQueryFailed);
    return 0;
  }
  // The text is what the bytes returned hold up to the first NUL; a value
  // stored without its terminator is not read beyond them.
  size_t length = wcsnlen(state, bytes / sizeof(wchar_t));
  bool complete = length == wcslen(kComplete) && wmemcmp(state, kComplete, length) == 0;
  return complete ? 0 : 1;
}
