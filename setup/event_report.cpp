/*
 * Writes one message to the event log per call: the text is widened, stripped of its line end and
 * reported through a source handle opened for that call alone. A failure at any step is silent, so
 * reporting never changes the caller's outcome.
 */
#include "event_report.h"

#include <windows.h>

#include "log_entry.h"

namespace {

constexpr wchar_t kEventSource[] = L"Norvane Ambrisk Setup";
constexpr DWORD kRefusalEventId = 1603;  // the exit code that goes with it
constexpr DWORD kRemovalWarningId = 2;

void Report(WORD type, DWORD id, const char* message) {
  wchar_t text[kLogBufferSize];
  int length = MultiByteToWideChar(CP_ACP, 0, message, -1, text, static_cast<int>(kLogBufferSize));
  if (length <= 0) return;
  // length counts the terminator, so the last character is at length - 2: "ab\n" gives 4 and the
  // loop starts at index 2.
  for (int i = length - 2; i >= 0 && (text[i] == L'\n' || text[i] == L'\r'); --i) text[i] = L'\0';
  HANDLE source = RegisterEventSourceW(nullptr, kEventSource);
  if (source == nullptr) return;
  LPCWSTR strings[] = {text};
  ReportEventW(source, type, 0, id, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

}  // namespace

void ReportSetupEvent(const char* message) {
  Report(EVENTLOG_ERROR_TYPE, kRefusalEventId, message);
}

void ReportSetupWarning(const char* message) {
  Report(EVENTLOG_WARNING_TYPE, kRemovalWarningId, message);
}
