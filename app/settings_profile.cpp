#include "settings_profile.h"

#include <windows.h>

#include <cstdio>

#include "app_log.h"
#include "bounded_path.h"
#include "data_folder.h"
#include "legacy_import.h"
#include "product_names.h"
#include "profile_reconcile.h"
#include "profile_sequence.h"
#include "thermal_control.h"

namespace {

ProfileState Profile = {0, -1};

// The write in progress: its temporary file, open between openTemporary and
// closeTemporary.
FILE* Temporary = nullptr;

// The data folder + "\" + name.
bool BuildSettingsPath(wchar_t* path, const wchar_t* name) {
  return BuildDataFolderPath(path, L"\\") && AppendToPath(path, kPathCapacity, name);
}

void EnsureFolder() { EnsureDataFolder(); }

// Only an interrupted write leaves the temporary file behind. One that
// another copy of the program is writing at this moment is open, and the
// exclusive open below leaves it alone.
void RemoveStaleTemporary() {
  wchar_t path[kPathCapacity];
  if (!BuildSettingsPath(path, kSettingsTempFileName)) return;
  HANDLE stale =
      CreateFileW(path, DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (stale != INVALID_HANDLE_VALUE) CloseHandle(stale);
}

int ParseFile(ProfileSettings* s) {
  wchar_t path[kPathCapacity];
  if (!BuildSettingsPath(path, kSettingsFileName)) return 0;
  FILE* file = _wfopen(path, L"rt");
  if (file == nullptr) return 0;
  ParseProfileFile(file, s);
  fclose(file);
  return 1;
}

// False when the settings file exists but may not be written, or when its
// path or its temporary file's does not fit. Replacing a read-only file by
// the temporary file would bypass its attribute, which some file systems
// allow.
bool FileWritable() {
  wchar_t path[kPathCapacity];
  wchar_t staging[kPathCapacity];
  if (!BuildSettingsPath(path, kSettingsFileName) ||
      !BuildSettingsPath(staging, kSettingsTempFileName)) {
    return false;
  }
  DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  CloseHandle(file);
  return true;
}

bool OpenTemporary() {
  wchar_t staging[kPathCapacity];
  if (!BuildSettingsPath(staging, kSettingsTempFileName)) return false;
  Temporary = _wfopen(staging, L"wt");
  return Temporary != nullptr;
}

bool WriteLine(const char* line) { return fputs(line, Temporary) >= 0; }
bool FlushTemporary() { return fflush(Temporary) == 0; }

bool CloseTemporary() {
  const bool closed = fclose(Temporary) == 0;
  Temporary = nullptr;
  return closed;
}

bool ReplaceSettingsFile() {
  wchar_t path[kPathCapacity];
  wchar_t staging[kPathCapacity];
  return BuildSettingsPath(path, kSettingsFileName) &&
         BuildSettingsPath(staging, kSettingsTempFileName) &&
         MoveFileExW(staging, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void DiscardTemporary() {
  wchar_t staging[kPathCapacity];
  if (BuildSettingsPath(staging, kSettingsTempFileName)) DeleteFileW(staging);
}

const ProfileFileOperations kFileOperations = {
    EnsureFolder,   RemoveStaleTemporary, ParseFile,      FileWritable,        OpenTemporary,
    WriteLine,      FlushTemporary,       CloseTemporary, ReplaceSettingsFile, DiscardTemporary,
    GetAmbriskMode, ModeIsKnown,          WriteLog,
};

}  // namespace

int32_t& Autostart = Profile.autostart;

int ReadProfile(ProfileSettings* s) { return ReadProfile(kFileOperations, &Profile, s); }

int SetProfile() { return SetProfile(kFileOperations, Profile); }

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

void ResetSettingsProfile() { ResetProfileState(&Profile); }
