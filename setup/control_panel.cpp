#include "control_panel.h"

#include <windows.h>
#include <shlobj.h>

#include "control_panel_plan.h"
#include "setup_log.h"

namespace {

// Every key is created, opened and deleted in the 64-bit view, also from this
// 32-bit program.
constexpr REGSAM kItemAccess = KEY_ALL_ACCESS | KEY_WOW64_64KEY;

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE;
}

// Creates or opens the key and writes its values; false when the key cannot
// be created. Failed value writes are not reported.
bool WriteKey(const RegistryKeyPlan& plan) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(RootKey(plan.root), plan.path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      kItemAccess, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  for (size_t i = 0; i < plan.valueCount; ++i) {
    const RegistryString& v = plan.values[i];
    RegSetValueExW(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.data), v.byteCount);
  }
  RegCloseKey(key);
  return true;
}

}  // namespace

int SetRegKeyForControlPanel() {
  wchar_t folder[kPathCapacity] = L"";
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE)) folder[0] = L'\0';

  ControlPanelPlan plan;
  PlanStatus status = BuildControlPanelPlan(folder, &plan);
  if (status != PlanStatus::Ready) {
    WriteSetupLog(PlanFailureMessage(status));
    return 0;
  }
  for (const RegistryKeyPlan& key : plan.keys) {
    if (!WriteKey(key)) {
      WriteSetupLog(key.failureMessage);
      return 0;
    }
  }
  return 1;
}

int DeleteRegKeyForControlPanel() {
  for (const RegistryKeyName& key : kControlPanelRemovals) {
    RegDeleteKeyExW(RootKey(key.root), key.path, kItemAccess, 0);
  }
  return 1;
}
