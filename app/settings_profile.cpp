#include "settings_profile.h"

#include <windows.h>

#include <cstdio>

#include "app_log.h"
#include "bounded_format.h"
#include "bounded_path.h"
#include "data_folder.h"
#include "legacy_import.h"
#include "product_names.h"
#include "profile_reconcile.h"
#include "thermal_control.h"

int32_t Autostart = 0;

namespace {

// The mode the file held when it was last read (-1: none). While the
// firmware's mode is not known, the file keeps recording it.
int32_t StoredMode = -1;

// False when the settings file exists but may not be written: it stays as
// it is then. Replacing it by the temporary file would bypass its
// read-only attribute, which some file systems allow.
bool SettingsFileWritable(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  CloseHandle(file);
  return true;
}

// The data folder + "\" + name.
bool BuildSettingsPath(wchar_t* path, const wchar_t* name) {
  return BuildDataFolderPath(path, L"\\") && AppendToPath(path, kPathCapacity, name);
}

}  // namespace

int ReadProfile(ProfileSettings* s) {
  s->autostart = -1;
  s->mode = -1;
  EnsureDataFolder();

  wchar_t path[kPathCapacity];
  // Only an interrupted write leaves the temporary file behind. One that
  // another copy of the program is writing at this moment is open, and the
  // exclusive open below leaves it alone.
  if (BuildSettingsPath(path, kSettingsTempFileName)) {
    HANDLE stale = CreateFileW(path, DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (stale != INVALID_HANDLE_VALUE) CloseHandle(stale);
  }
  if (!BuildSettingsPath(path, kSettingsFileName)) return 0;
  FILE* file = _wfopen(path, L"rt");
  if (file == nullptr) return 0;
  ParseProfileFile(file, s);
  fclose(file);
  StoredMode = s->mode;
  return 1;
}

int SetProfile() {
  EnsureDataFolder();

  wchar_t path[kPathCapacity];
  wchar_t staging[kPathCapacity];
  FILE* file = nullptr;
  if (BuildSettingsPath(path, kSettingsFileName) &&
      BuildSettingsPath(staging, kSettingsTempFileName) && SettingsFileWritable(path)) {
    file = _wfopen(staging, L"wt");
  }
  if (file == nullptr) {
    WriteLog("SetProfile(): Could not open Ambrisk.ini with write access. Write access error.\n");
    return 0;
  }

  bool complete = true;
  char line[kProfileLineBuffer];
  FormatBounded(line, sizeof line, "%s", AutostartLine(Autostart));
  if (fputs(line, file) < 0) {
    WriteLog("SetProfile(): Could not write to Ambrisk.ini\n");
    complete = false;
  }
  const int32_t mode = ModeIsKnown() || StoredMode == -1 ? GetAmbriskMode() : StoredMode;
  FormatBounded(line, sizeof line, "%s", ModeLine(mode));
  if (fputs(line, file) < 0 || fflush(file) != 0) {
    WriteLog("SetProfile(): Could not write to Ambrisk.ini (fputs() failed).\n");
    complete = false;
  }
  if (fclose(file) != 0 && complete) {
    WriteLog("SetProfile(): Could not write to Ambrisk.ini (fputs() failed).\n");
    complete = false;
  }

  // Only a completely written file replaces the old one.
  if (!complete) {
    DeleteFileW(staging);
    return 1;
  }
  if (!MoveFileExW(staging, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(staging);
    WriteLog("SetProfile(): Could not open Ambrisk.ini with write access. Write access error.\n");
    return 0;
  }
  return 1;
}

void ApplyStoredProfile(bool importLegacy) {
  ProfileOperations ops;
  ops.readProfile = ReadProfile;
  ops.importLegacy = ImportLegacyProfile;
  ops.setMode = SetAmbriskMode;
  ops.currentMode = GetAmbriskMode;
  ops.writeProfile = SetProfile;
  ops.autostart = &Autostart;
  ReconcileProfile(ops, importLegacy);
}
