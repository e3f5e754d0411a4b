#include "tray_applications.h"

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdint>

#include "ascii_text.h"
#include "bounded_format.h"
#include "bounded_path.h"
#include "event_report.h"
#include "log_entry.h"
#include "logon_task.h"
#include "product_names.h"
#include "removal_marker.h"
#include "setup_log.h"
#include "tray_sessions.h"

namespace {

// Sessions kept from "-endapps" to "-install", in the product's folder.
constexpr wchar_t kRestartListName[] = L"Ambrisk.restart";
// Copies handled at most: more than one terminal server has users.
constexpr DWORD kMaxCopies = 4 * MAXIMUM_WAIT_OBJECTS;
// How long a terminated copy is given to be gone.
constexpr DWORD kTerminateWaitMs = 5000;

struct Copies {
  HANDLE processes[kMaxCopies];
  uint32_t sessions[kMaxCopies];
  DWORD count = 0;
};

// program files + "\Norvane\Norvane Ambrisk" (trailing backslash), and the
// same + "Ambrisk.exe"; false when they cannot be built.
bool ProductPaths(wchar_t* folder, wchar_t* program) {
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE)) return false;
  return AppendToPath(folder, kPathCapacity, L"\\") &&
         AppendToPath(folder, kPathCapacity, kMakerFolder) &&
         AppendToPath(folder, kPathCapacity, L"\\") &&
         AppendToPath(folder, kPathCapacity, kProductName) &&
         AppendToPath(folder, kPathCapacity, L"\\") &&
         CopyPath(program, kPathCapacity, folder) &&
         AppendToPath(program, kPathCapacity, kTrayProgramFileName);
}

void LogCount(const char* format, unsigned long value, bool warn) {
  char message[kLogBufferSize];
  FormatBounded(message, sizeof message, format, value);
  WriteSetupLog(message);
  if (warn) ReportRemovalWarning(message);
}

// The running copies of the product's program (by full image path), opened
// for waiting and ending, with their sessions.
void OpenCopies(const wchar_t* program, Copies* copies) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    LogCount("EndTrayApplications(): Cannot list the processes (%lu)\n", GetLastError(), true);
    return;
  }
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && copies->count < kMaxCopies;
       more = Process32NextW(snapshot, &entry)) {
    if (!EqualIgnoringCase(entry.szExeFile, kTrayProgramFileName, MAX_PATH)) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                 FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    wchar_t image[kPathCapacity];
    DWORD size = kPathCapacity;
    DWORD session = 0;
    if (QueryFullProcessImageNameW(process, 0, image, &size) && IsProductProgram(image, program)) {
      ProcessIdToSessionId(entry.th32ProcessID, &session);
      copies->processes[copies->count] = process;
      copies->sessions[copies->count] = session;
      ++copies->count;
    } else {
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

// Waits until every copy has ended or the time is over, in groups of what
// one wait can take, all within the one limit.
void WaitForAll(const Copies& copies, DWORD limitMs) {
  const ULONGLONG deadline = GetTickCount64() + limitMs;
  for (DWORD first = 0; first < copies.count; first += MAXIMUM_WAIT_OBJECTS) {
    DWORD n = copies.count - first;
    if (n > MAXIMUM_WAIT_OBJECTS) n = MAXIMUM_WAIT_OBJECTS;
    ULONGLONG now = GetTickCount64();
    DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForMultipleObjects(n, copies.processes + first, TRUE, left) == WAIT_TIMEOUT) return;
  }
}

bool Running(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// The removal marker first, then the copies, which are waited for and, when
// they do not end in time, terminated. With earlier, the copies running just
// before the marker are listed there too: a copy may hear the marker and end
// before the list after it is taken, and an upgrade must still know its
// session.
void EndCopies(Copies* copies, Copies* earlier) {
  wchar_t folder[kPathCapacity];
  wchar_t program[kPathCapacity];
  if (!ProductPaths(folder, program)) {
    WriteSetupLog("EndTrayApplications(): Cannot get the program's folder\n");
    return;
  }
  if (earlier != nullptr) OpenCopies(program, earlier);
  wchar_t marker[kPathCapacity];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (RemovalMarkerPath(folder, marker, kPathCapacity)) {
    file = CreateFileW(marker, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    // No folder: nothing of the product is installed there to run. Else the
    // copies are still ended below, only without being told first.
    DWORD error = GetLastError();
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) {
      LogCount("EndTrayApplications(): Cannot create the removal marker (%lu)\n", error, false);
    }
  } else {
    CloseHandle(file);
  }

  OpenCopies(program, copies);
  if (copies->count == 0) return;
  WaitForAll(*copies, kTrayEndWaitMs);
  DWORD left = 0;
  for (DWORD i = 0; i < copies->count; ++i) {
    if (Running(copies->processes[i])) {
      TerminateProcess(copies->processes[i], ERROR_INSTALL_USEREXIT);
      ++left;
    }
  }
  if (left == 0) return;
  LogCount("EndTrayApplications(): %lu tray application(s) did not end and were terminated\n",
           left, true);
  WaitForAll(*copies, kTerminateWaitMs);
  DWORD stuck = 0;
  for (DWORD i = 0; i < copies->count; ++i) {
    if (Running(copies->processes[i])) ++stuck;
  }
  if (stuck != 0) {
    LogCount("EndTrayApplications(): %lu tray application(s) could not be ended\n", stuck, true);
  }
}

void CloseCopies(Copies* copies) {
  for (DWORD i = 0; i < copies->count; ++i) CloseHandle(copies->processes[i]);
  copies->count = 0;
}

bool RestartListPath(wchar_t* path) {
  wchar_t program[kPathCapacity];
  return ProductPaths(path, program) && AppendToPath(path, kPathCapacity, kRestartListName);
}

}  // namespace

void EndTrayApplications() {
  static Copies copies;
  EndCopies(&copies, nullptr);
  CloseCopies(&copies);
}

void EndTrayApplicationsForUpgrade() {
  static Copies earlier;
  static Copies copies;
  EndCopies(&copies, &earlier);
  static uint32_t ran[2 * kMaxCopies];
  DWORD ranCount = 0;
  for (DWORD i = 0; i < earlier.count; ++i) ran[ranCount++] = earlier.sessions[i];
  for (DWORD i = 0; i < copies.count; ++i) ran[ranCount++] = copies.sessions[i];
  uint32_t sessions[kMaxCopies];
  size_t count = SessionsToRestart(ran, ranCount, sessions, kMaxCopies);
  CloseCopies(&earlier);
  CloseCopies(&copies);
  wchar_t path[kPathCapacity];
  if (count == 0 || !RestartListPath(path)) return;
  static char text[kMaxCopies * 12];
  size_t length = FormatSessionList(sessions, count, text, sizeof text);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  DWORD written = 0;
  if (file == INVALID_HANDLE_VALUE ||
      !WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) || written != length) {
    LogCount("EndTrayApplications(): Cannot keep the sessions to start again in (%lu)\n",
             GetLastError(), true);
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void RestartTrayApplications() {
  wchar_t folder[kPathCapacity];
  wchar_t program[kPathCapacity];
  wchar_t marker[kPathCapacity];
  if (!ProductPaths(folder, program)) return;
  // The new installation's copies must not find the last removal's marker.
  if (RemovalMarkerPath(folder, marker, kPathCapacity)) DeleteFileW(marker);

  wchar_t path[kPathCapacity];
  if (!RestartListPath(path)) return;
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;  // nothing was ended
  static char text[kMaxCopies * 12];
  DWORD size = 0;
  if (!ReadFile(file, text, sizeof text, &size, nullptr)) size = 0;
  CloseHandle(file);
  DeleteFileW(path);
  uint32_t sessions[kMaxCopies];
  size_t count = ParseSessionList(text, size, sessions, kMaxCopies);
  for (size_t i = 0; i < count; ++i) RunLogonTaskInSession(sessions[i]);
}
