/*
 * Builds paths under the per-user LocalAppData folder in buffers the callers supply, and creates
 * the two nested product folders there. The path builders extend one buffer step by step, so its
 * text is usable only after they return true.
 */
#include "data_folder.h"

#include <windows.h>
#include <shlobj.h>

#include "bounded_path.h"

const wchar_t kMakerFolder[] = L"Norvane";
const wchar_t kProductFolder[] = L"Norvane Ambrisk";

bool BuildLocalAppDataPath(wchar_t* path, const wchar_t* suffix) {
  path[0] = L'\0';
  // FALSE asks for the path without creating the folder.
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE)) {
    path[0] = L'\0';
    return false;
  }
  if (!AppendToPath(path, kPathCapacity, suffix)) {
    // Leaves an empty string rather than a bare LocalAppData path.
    path[0] = L'\0';
    return false;
  }
  return true;
}

bool BuildDataFolderPath(wchar_t* path, const wchar_t* suffix) {
  return BuildLocalAppDataPath(path, L"\\Norvane\\Norvane Ambrisk") &&
         AppendToPath(path, kPathCapacity, suffix);
}

bool PathExists(const wchar_t* path) {
  WIN32_FIND_DATAW found;
  // Matches files as well as folders.
  HANDLE search = FindFirstFileW(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

namespace {

// Creates the folder at path when a search does not find it.
bool EnsureFolder(const wchar_t* path) {
  if (PathExists(path)) return true;
  return CreateDirectoryW(path, nullptr) != FALSE;
}

}  // namespace

int EnsureDataFolder() {
  wchar_t path[kPathCapacity];
  // The outer folder comes first because CreateDirectoryW makes only the last component of a path.
  if (!BuildLocalAppDataPath(path, L"\\") || !AppendToPath(path, kPathCapacity, kMakerFolder) ||
      !EnsureFolder(path)) {
    return 0;
  }
  if (!AppendToPath(path, kPathCapacity, L"\\") ||
      !AppendToPath(path, kPathCapacity, kProductFolder) || !EnsureFolder(path)) {
    return 0;
  }
  return 1;
}
