/*
 * Builds the marker's path inside a folder and tells whether anything exists there; a path that
 * does not fit counts as not marked.
 */
#include "removal_marker.h"

#include <windows.h>

#include "bounded_path.h"

bool RemovalMarkerPath(const wchar_t* folder, wchar_t* path, size_t capacity) {
  if (!CopyPath(path, capacity, folder)) return false;
  size_t length = wcslen(path);
  // Both "C:\A" and "C:\A\" lead to "C:\A\Ambrisk.removal".
  if ((length == 0 || path[length - 1] != L'\\') && !AppendToPath(path, capacity, L"\\")) {
    return false;
  }
  return AppendToPath(path, capacity, kRemovalMarkerName);
}

bool IsRemovalMarked(const wchar_t* folder) {
  wchar_t path[kPathCapacity];
  if (!RemovalMarkerPath(folder, path, kPathCapacity)) return false;
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}
