/*
 * Checks the log folder anew for each entry; a plain file of that name counts as missing.
 */
#include "setup_log.h"

#include <windows.h>

#include "log_file.h"

int WriteSetupLog(const char* message) {
  DWORD attributes = GetFileAttributesW(L"C:\\Preloadbay\\Logs");
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  return AppendLogEntry(L"C:\\Preloadbay\\Logs\\AmbriskSetup.log", message);
}
