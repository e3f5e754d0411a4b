/*
 * Signals the removal event, then collects handles to the running tray processes and waits for
 * them together under one time limit. The processes are waited for, not terminated. Once the event
 * has been opened, it is reset after the wait whatever the outcome.
 */
#include "tray_applications.h"

#include <windows.h>
#include <tlhelp32.h>

#include "ascii_text.h"
#include "bounded_format.h"
#include "log_entry.h"
#include "product_names.h"
#include "removal_event.h"
#include "setup_log.h"

namespace {

// The running tray applications, opened for waiting; gives how many.
DWORD OpenTrayApplications(HANDLE* processes, DWORD capacity) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD count = 0;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless dwSize is filled in beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && count < capacity;
       more = Process32NextW(snapshot, &entry)) {
    if (!EqualIgnoringCase(entry.szExeFile, kTrayProgramFileName, MAX_PATH)) continue;
    // SYNCHRONIZE is enough for waiting. A process that cannot be opened, for example because it
    // has just ended, is skipped and not counted.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (process != nullptr) processes[count++] = process;
  }
  CloseHandle(snapshot);
  return count;
}

void LogFailure(const char* format, unsigned long value) {
  char message[kLogBufferSize];
  FormatBounded(message, sizeof message, format, value);
  WriteSetupLog(message);
}

}  // namespace

void EndTrayApplications() {
  HANDLE removal = OpenRemovalEvent(EVENT_MODIFY_STATE | SYNCHRONIZE);
  if (removal == nullptr) {
    LogFailure("EndTrayApplications(): Cannot open the removal event (%lu)\n", GetLastError());
    return;
  }
  SetEvent(removal);
  // Taken after the event is set: a tray application that starts from now
  // on finds it set and ends at once.
  HANDLE processes[MAXIMUM_WAIT_OBJECTS];
  const DWORD count = OpenTrayApplications(processes, MAXIMUM_WAIT_OBJECTS);
  // A wait on zero handles would fail, so it is skipped. TRUE makes the wait last until all have
  // ended, not just the first.
  if (count > 0 && WaitForMultipleObjects(count, processes, TRUE, kTrayEndWaitMs) == WAIT_TIMEOUT) {
    DWORD running = 0;
    for (DWORD i = 0; i < count; ++i) {
      // A zero timeout only polls: with three handles and one process still running, the log
      // reports 1.
      if (WaitForSingleObject(processes[i], 0) == WAIT_TIMEOUT) ++running;
    }
    LogFailure("EndTrayApplications(): %lu tray application(s) did not end\n", running);
  }
  for (DWORD i = 0; i < count; ++i) CloseHandle(processes[i]);
  ResetEvent(removal);
  CloseHandle(removal);
}
