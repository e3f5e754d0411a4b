#include "settings_profile.h"

#include <windows.h>

#include <cstdio>

#include "app_log.h"
#include "bounded_path.h"
#include "data_folder.h"
#include "product_names.h"
#include "profile_reconcile.h"
#include "profile_sequence.h"
#include "thermal_control.h"

namespace {

ProfileState Profile = {0, -1};

// The most of Ambrisk.ini's former content an in-place write keeps to put
// back; a larger file is not rewritten in place. The file as written holds
// about 25 bytes.
constexpr DWORD kFormerCapacity = 4096;

// One write of Ambrisk.ini, from its open to its commit or discard; it lives
// on the stack of SetProfile.
struct SettingsFileWrite {
  SettingsWriteWay way = SettingsWriteWay::Replace;
  HANDLE file = INVALID_HANDLE_VALUE;
  char former[kFormerCapacity];
  DWORD formerSize = 0;
};

// The data folder + "\" + name.
bool BuildSettingsPath(wchar_t* path, const wchar_t* name) {
  return BuildDataFolderPath(path, L"\\") && AppendToPath(path, kPathCapacity, name);
}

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

bool ReadSettings(void*, ProfileSettings* s) {
  EnsureDataFolder();
  RemoveStaleTemporary();
  wchar_t path[kPathCapacity];
  if (!BuildSettingsPath(path, kSettingsFileName)) return false;
  FILE* file = _wfopen(path, L"rt");
  if (file == nullptr) return false;
  ParseProfileFile(file, s);
  fclose(file);
  return true;
}

// False when the settings file exists but may not be written, or when its
// path or its temporary file's does not fit. Replacing a read-only file by
// the temporary file would bypass its attribute, which some file systems
// allow.
bool MayWrite(void*) {
  EnsureDataFolder();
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

// The in-place write reads what the file holds first, so that a write that
// fails half-way can put it back.
bool OpenInPlace(SettingsFileWrite* write, const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  DWORD read = 0;
  if (!GetFileSizeEx(file, &size) || size.QuadPart > kFormerCapacity ||
      !::ReadFile(file, write->former, static_cast<DWORD>(size.QuadPart), &read, nullptr) ||
      read != size.QuadPart || SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0) {
    CloseHandle(file);
    return false;
  }
  write->formerSize = read;
  write->file = file;
  return true;
}

bool Open(void* context, SettingsWriteWay way) {
  auto* write = static_cast<SettingsFileWrite*>(context);
  write->way = way;
  wchar_t path[kPathCapacity];
  if (way == SettingsWriteWay::InPlace) {
    return BuildSettingsPath(path, kSettingsFileName) && OpenInPlace(write, path);
  }
  if (!BuildSettingsPath(path, kSettingsTempFileName)) return false;
  write->file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return write->file != INVALID_HANDLE_VALUE;
}

// Writes a line as the runtime's text mode stores it: "\n" as CR LF.
bool WriteTextLine(HANDLE file, const char* line) {
  char bytes[2 * kProfileLineBuffer];
  DWORD size = 0;
  for (const char* c = line; *c != '\0' && size + 2 <= sizeof bytes; ++c) {
    if (*c == '\n') bytes[size++] = '\r';
    bytes[size++] = *c;
  }
  DWORD written = 0;
  return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

SettingsCommit Commit(void* context, const char* firstLine, const char* secondLine) {
  auto* write = static_cast<SettingsFileWrite*>(context);
  SettingsCommit commit = {};
  commit.firstLine = WriteTextLine(write->file, firstLine);
  commit.secondLine = WriteTextLine(write->file, secondLine);
  // In place, the file ends where the new lines end.
  const bool ended = write->way == SettingsWriteWay::Replace || SetEndOfFile(write->file);
  commit.closed = CloseHandle(write->file) && ended;
  write->file = INVALID_HANDLE_VALUE;
  if (!commit.firstLine || !commit.secondLine || !commit.closed) return commit;

  if (write->way == SettingsWriteWay::InPlace) {
    commit.placed = true;
    return commit;
  }
  wchar_t path[kPathCapacity];
  wchar_t staging[kPathCapacity];
  commit.placed =
      BuildSettingsPath(path, kSettingsFileName) &&
      BuildSettingsPath(staging, kSettingsTempFileName) &&
      MoveFileExW(staging, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  return commit;
}

void Discard(void* context) {
  auto* write = static_cast<SettingsFileWrite*>(context);
  if (write->way == SettingsWriteWay::Replace) {
    wchar_t staging[kPathCapacity];
    if (BuildSettingsPath(staging, kSettingsTempFileName)) DeleteFileW(staging);
    return;
  }
  // The former bytes, where the failed write left the file shorter, longer or
  // half-written.
  wchar_t path[kPathCapacity];
  if (!BuildSettingsPath(path, kSettingsFileName)) return;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (WriteFile(file, write->former, write->formerSize, &written, nullptr)) SetEndOfFile(file);
  CloseHandle(file);
}

int Log(void*, const char* message) { return WriteLog(message); }

// A former installation's settings file, parsed when it opens.
bool ParseIfPresent(const wchar_t* path, ProfileSettings* s) {
  FILE* file = _wfopen(path, L"rt");
  if (file == nullptr) return false;
  ParseProfileFile(file, s);
  fclose(file);
  return true;
}

SettingsFileOperations FileOperations(SettingsFileWrite* write) {
  return {
      .context = write,
      .read = ReadSettings,
      .mayWrite = MayWrite,
      .open = Open,
      .commit = Commit,
      .discard = Discard,
      .writeLog = Log,
  };
}

}  // namespace

int32_t& Autostart = Profile.autostart;

void ImportLegacyProfile(ProfileSettings* s) {
  s->autostart = 1;
  s->mode = 1;

  wchar_t path[kPathCapacity];
  bool found = BuildProductDataPath(path, kFormerMakerFolder, L"\\") &&
               AppendToPath(path, kPathCapacity, kSettingsFileName) && ParseIfPresent(path, s);
  if (!found) {
    DWORD n = GetModuleFileNameW(nullptr, path, kPathCapacity);
    if (n > 0 && n < kPathCapacity) {
      CutAfterLastBackslash(path);
      if (path[0] != L'\0' && AppendToPath(path, kPathCapacity, kSettingsFileName)) {
        ParseIfPresent(path, s);
      }
    }
  }

  RemoveDataFolder(kFormerMakerFolder);
}

int ReadProfile(ProfileSettings* s) {
  return LoadSettings(FileOperations(nullptr), &Profile, s) ? 1 : 0;
}

int SetProfile() {
  SettingsFileWrite write;
  return RecordSettings(FileOperations(&write), Profile, GetAmbriskMode(), ModeIsKnown());
}

void ApplyStoredProfile(bool importLegacy) {
  const ProfileOperations ops = {
      .context = nullptr,
      .readProfile = [](void*, ProfileSettings* s) { return ReadProfile(s) == 1; },
      .importLegacy = [](void*, ProfileSettings* s) { ImportLegacyProfile(s); },
      .setMode = [](void*, int32_t mode) { return SetAmbriskMode(mode) == 1; },
      .currentMode = [](void*) { return GetAmbriskMode(); },
      .writeProfile = [](void*) { SetProfile(); },
      .autostart = &Autostart,
  };
  ReconcileProfile(ops, importLegacy);
}

void ResetSettingsProfile() { ResetProfileState(&Profile); }
