/*
 * Each call makes sure the data folder exists and rebuilds the log path before appending one
 * entry; the formatting variants end in the same plain write.
 */
#include "app_log.h"

#include <windows.h>

#include <cstdarg>

#include "bounded_format.h"
#include "bounded_path.h"
#include "data_folder.h"
#include "log_entry.h"
#include "log_file.h"
#include "product_names.h"

int WriteLog(const char* message) {
  EnsureDataFolder();
  wchar_t path[kPathCapacity];
  // A path that does not fit gives 0, and no entry is attempted.
  if (!BuildDataFolderPath(path, L"\\") || !AppendToPath(path, kPathCapacity, kLogFileName)) {
    return 0;
  }
  return AppendLogEntry(path, message);
}

int WriteLogF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = WriteLogV(format, args);
  va_end(args);
  return written;
}

int WriteLogV(const char* format, va_list args) {
  char message[kLogBufferSize];
  FormatBoundedV(message, sizeof message, format, args);
  return WriteLog(message);
}
