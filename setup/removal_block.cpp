#include "removal_block.h"

#include <windows.h>

#include "bounded_format.h"
#include "log_entry.h"
#include "setup_log.h"

namespace {

constexpr wchar_t kMakerKey[] = L"SOFTWARE\\Norvane";
constexpr wchar_t kProductKey[] = L"SOFTWARE\\Norvane\\Norvane Ambrisk";
constexpr wchar_t kValueName[] = L"RemovalBlock";

// Deletes the key when it has neither values nor subkeys left.
void DeleteIfEmpty(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD subkeys = 1;
  DWORD values = 1;
  LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                 &values, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (status == ERROR_SUCCESS && subkeys == 0 && values == 0)
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path);
}

}  // namespace

void KeepRemovalBlock(const uint8_t block[4]) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, kValueName, 0, REG_BINARY, block, 4);
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    char message[kLogBufferSize];
    FormatBounded(message, sizeof message, "KeepRemovalBlock(): Could not store the block (%ld)\n",
                  static_cast<long>(status));
    WriteSetupLog(message);
  }
}

bool TakeRemovalBlock(uint8_t block[4]) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  BYTE data[4] = {};
  DWORD type = 0;
  DWORD size = sizeof data;
  const bool kept =
      RegQueryValueExW(key, kValueName, nullptr, &type, data, &size) == ERROR_SUCCESS &&
      type == REG_BINARY && size == sizeof data;
  RegDeleteValueW(key, kValueName);
  RegCloseKey(key);
  DeleteIfEmpty(kProductKey);
  DeleteIfEmpty(kMakerKey);
  if (kept) {
    for (int i = 0; i < 4; ++i) block[i] = data[i];
  }
  return kept;
}
