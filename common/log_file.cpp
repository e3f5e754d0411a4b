/*
 * Looks up the file's size by a directory search, deletes the file when LogNeedsRestart says so,
 * then appends the stamp and the message.
 */
#include "log_file.h"

#include <windows.h>

#include <cstdio>

#include "log_entry.h"

int AppendLogEntry(const wchar_t* path, const char* message) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path, &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    if (LogNeedsRestart(found.nFileSizeLow)) DeleteFileW(path);
  }

  // Mode a+ creates a missing file, so a log deleted above starts again here.
  FILE* file = _wfopen(path, L"a+");
  if (file == nullptr) return 0;

  SYSTEMTIME now;
  GetLocalTime(&now);
  LogTime time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  char stamp[kLogBufferSize];
  FormatLogTimestamp(stamp, sizeof stamp, time);
  fputs(stamp, file);
  fputs(message, file);
  fclose(file);
  return 1;
}
