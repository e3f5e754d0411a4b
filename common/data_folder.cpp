#include "data_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "bounded_path.h"
#include "product_names.h"

static_assert(kPathCapacity == MAX_PATH, "paths are built in MAX_PATH buffers");

bool BuildLocalAppDataPath(wchar_t* path, const wchar_t* suffix) {
  path[0] = L'\0';
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE)) {
    path[0] = L'\0';
    return false;
  }
  if (!AppendToPath(path, kPathCapacity, suffix)) {
    path[0] = L'\0';
    return false;
  }
  return true;
}

bool BuildProductDataPath(wchar_t* path, const wchar_t* makerFolder, const wchar_t* suffix) {
  return BuildLocalAppDataPath(path, L"\\") && AppendToPath(path, kPathCapacity, makerFolder) &&
         AppendToPath(path, kPathCapacity, L"\\") &&
         AppendToPath(path, kPathCapacity, kProductName) &&
         AppendToPath(path, kPathCapacity, suffix);
}

bool BuildDataFolderPath(wchar_t* path, const wchar_t* suffix) {
  return BuildProductDataPath(path, kMakerFolder, suffix);
}

namespace {

// The attributes of what a search for path itself finds, or
// INVALID_FILE_ATTRIBUTES when it finds nothing.
DWORD FoundAttributes(const wchar_t* path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path, &found);
  if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FindClose(search);
  return found.dwFileAttributes;
}

// A real folder: found, a directory, and not a junction or symbolic link.
bool IsPlainFolder(const wchar_t* path) {
  DWORD attributes = FoundAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Creates the folder at path when a search does not find it.
bool EnsureFolder(const wchar_t* path) {
  if (PathExists(path)) return true;
  return CreateDirectoryW(path, nullptr) != FALSE;
}

// Deletes folder + "\" + name; a path that does not fit deletes nothing.
void DeleteFileIn(const wchar_t* folder, const wchar_t* name) {
  wchar_t path[kPathCapacity];
  if (CopyPath(path, kPathCapacity, folder) && AppendToPath(path, kPathCapacity, L"\\") &&
      AppendToPath(path, kPathCapacity, name)) {
    DeleteFileW(path);
  }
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

}  // namespace

bool PathExists(const wchar_t* path) { return FoundAttributes(path) != INVALID_FILE_ATTRIBUTES; }

int EnsureDataFolder() {
  wchar_t path[kPathCapacity];
  if (!BuildLocalAppDataPath(path, L"\\") || !AppendToPath(path, kPathCapacity, kMakerFolder) ||
      !EnsureFolder(path)) {
    return 0;
  }
  if (!AppendToPath(path, kPathCapacity, L"\\") ||
      !AppendToPath(path, kPathCapacity, kProductName) || !EnsureFolder(path)) {
    return 0;
  }
  return 1;
}

void RemoveDataFolder(const wchar_t* makerFolder) {
  wchar_t maker[kPathCapacity];
  wchar_t product[kPathCapacity];
  if (!BuildLocalAppDataPath(maker, L"\\") || !AppendToPath(maker, kPathCapacity, makerFolder) ||
      !BuildProductDataPath(product, makerFolder, L"")) {
    return;
  }
  // Whoever runs this may be elevated: a folder that points elsewhere is
  // not followed.
  if (!IsPlainFolder(maker) || !IsPlainFolder(product)) return;

  DeleteFileIn(product, kSettingsFileName);
  DeleteFileIn(product, kSettingsTempFileName);
  DeleteFileIn(product, kLogFileName);
  RemoveDirectoryW(product);

  if (FolderIsEmpty(maker)) RemoveDirectoryW(maker);
}
