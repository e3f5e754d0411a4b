// Takeover of the settings a former installation left behind, and removal of
// that installation's data folder LocalAppData\Corvanta\Norvane Ambrisk.

#include <windows.h>

#include <cstdio>

#include "bounded_path.h"
#include "data_folder.h"
#include "profile_text.h"
#include "settings_profile.h"

namespace {

bool ParseIfPresent(const wchar_t* path, ProfileSettings* s) {
  FILE* file = _wfopen(path, L"rt");
  if (file == nullptr) return false;
  ParseProfileFile(file, s, ProfileDialect::Legacy);
  fclose(file);
  return true;
}

// True when the folder holds nothing but "." and "..": the enumeration then
// ends with ERROR_NO_MORE_FILES.
bool FolderIsEmpty(const wchar_t* folder) {
  wchar_t pattern[kPathCapacity];
  if (!CopyPath(pattern, kPathCapacity, folder) || !AppendToPath(pattern, kPathCapacity, L"\\*")) {
    return false;
  }
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool onlyDots = true;
  do {
    bool isDirectory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool isDots = wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0;
    if (!isDirectory || !isDots) {
      onlyDots = false;
      break;
    }
  } while (FindNextFileW(search, &entry));
  DWORD lastError = GetLastError();
  FindClose(search);
  return onlyDots && lastError == ERROR_NO_MORE_FILES;
}

void RemoveFormerDataFolder() {
  wchar_t maker[kPathCapacity];
  if (!BuildLocalAppDataPath(maker, L"\\Corvanta") || !PathExists(maker)) return;

  wchar_t product[kPathCapacity];
  if (!CopyPath(product, kPathCapacity, maker) ||
      !AppendToPath(product, kPathCapacity, L"\\Norvane Ambrisk") || !PathExists(product)) {
    return;
  }

  wchar_t file[kPathCapacity];
  if (CopyPath(file, kPathCapacity, product) && AppendToPath(file, kPathCapacity, L"\\Ambrisk.ini")) {
    DeleteFileW(file);
  }
  if (CopyPath(file, kPathCapacity, product) && AppendToPath(file, kPathCapacity, L"\\Ambrisk.log")) {
    DeleteFileW(file);
  }
  RemoveDirectoryW(product);

  if (FolderIsEmpty(maker)) RemoveDirectoryW(maker);
}

}  // namespace

void ImportLegacyProfile(ProfileSettings* s) {
  s->autostart = 1;
  s->mode = 1;

  wchar_t path[kPathCapacity];
  bool found = BuildLocalAppDataPath(path, L"\\Corvanta\\Norvane Ambrisk\\Ambrisk.ini") &&
               ParseIfPresent(path, s);
  if (!found) {
    DWORD n = GetModuleFileNameW(nullptr, path, kPathCapacity);
    if (n > 0 && n < kPathCapacity) {
      CutAfterLastBackslash(path);
      if (path[0] != L'\0' && AppendToPath(path, kPathCapacity, L"Ambrisk.ini")) {
        ParseIfPresent(path, s);
      }
    }
  }

  RemoveFormerDataFolder();
}
