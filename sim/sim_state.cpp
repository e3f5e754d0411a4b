// Firmware simulator: state folder, faults and call log (see sim_state.h).
#include "sim_state.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace fwsim {

namespace {

// Simulated device state lives as small text files in a folder named by an environment variable,
// and this code reads, rewrites and logs to them. Nothing is cached: each fault lookup, block
// access or baseboard read opens its file afresh, so edits made between calls take effect at once.
// Fault lookups go through FindFault, which parses the faults file line by line and writes it back
// when a counted fault is used up by one. Whole-file reads and writes share a named mutex across
// processes, while log lines are appended without it. The counter below tracks references that
// keep the module loaded.
LONG ModuleReferences = 0;

// Splits a file into lines; each keeps its line end ("\n" or "\r\n").
std::vector<std::string> SplitLinesKeepingEnds(const std::string& content) {
  // Joining the returned pieces gives back the content byte for byte, which FindFault relies on
  // when it rewrites the file. "a\nb" gives "a\n" and "b"; empty content gives no lines, and a
  // final line end adds no empty line.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    end = (end == std::string::npos) ? content.size() : end + 1;
    lines.push_back(content.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string WithoutLineEnd(const std::string& line) {
  size_t n = line.size();
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
  return line.substr(0, n);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// A whole-word unsigned number in C notation (0x.. hexadecimal, else decimal).
bool ParseNumber(const std::string& word, unsigned long* value) {
  // strtoul would accept a sign and wrap "-1" to a huge value, so signed words are refused first.
  // Base 0 below lets the prefix choose the base: "0x10" gives 16, "10" gives 10 and "010" gives
  // 8. Trailing characters, as in "5x", make the word invalid.
  if (word.empty() || word[0] == '-' || word[0] == '+') return false;
  char* end = nullptr;
  *value = strtoul(word.c_str(), &end, 0);
  return end != nullptr && *end == '\0';
}

// Verbs and what they take after the verb.
enum FaultArgs { kNoArgs, kNumber, kNumberOptionalErrorInfo, kNumberOptionalSubject };
struct FaultSyntax {
  const char* verb;
  FaultArgs args;
};
// ParseFaultLine compares verbs exactly, case included, and uses the second column to choose how
// the remaining words are checked. A verb without a row here is treated as invalid, so FindFault
// logs its line and skips it.
const FaultSyntax kFaultSyntax[] = {
    // automation object
    {"create", kNumber},
    {"run", kNumber},
    {"nointerface", kNoArgs},
    {"get", kNumberOptionalErrorInfo},
    {"put", kNumberOptionalErrorInfo},
    {"get-vt", kNumber},
    {"get-length", kNumber},
    // WMI, every namespace
    {"wmi-create", kNumberOptionalSubject},
    {"wmi-connect", kNumberOptionalSubject},
    {"wmi-blanket", kNumber},
    {"wmi-query", kNumber},
    {"wmi-get-object", kNumberOptionalSubject},
    {"wmi-get-method", kNumberOptionalSubject},
    {"wmi-spawn", kNumberOptionalSubject},
    {"wmi-instances", kNumberOptionalSubject},
    {"wmi-method", kNumberOptionalSubject},
    // WMI, the firmware's namespace root\wmi
    {"fw-no-instance", kNoArgs},
    {"fw-no-outdata", kNoArgs},
    {"fw-no-outparams", kNoArgs},
    {"fw-data-length", kNumber},
    {"fw-refuse", kNoArgs},
    // Task Scheduler
    {"tasks-create", kNumber},
    {"tasks-connect", kNumber},
    {"tasks-new-task", kNumber},
    {"tasks-create-trigger", kNumber},
    {"tasks-create-action", kNumber},
    {"tasks-get-folder", kNumberOptionalSubject},
    {"tasks-create-folder", kNumberOptionalSubject},
    {"tasks-delete-folder", kNumberOptionalSubject},
    {"tasks-delete-task", kNumberOptionalSubject},
    {"tasks-get-tasks", kNumberOptionalSubject},
    {"tasks-task-count", kNumberOptionalSubject},
    {"tasks-get-folders", kNumberOptionalSubject},
    {"tasks-folder-count", kNumberOptionalSubject},
    {"tasks-register", kNumberOptionalSubject},
    {"tasks-get", kNumberOptionalSubject},
    {"tasks-put", kNumberOptionalSubject},
    {"tasks-query", kNumberOptionalSubject},
};

// One line of the faults file, parsed.
struct FaultLine {
  bool isFault;   // false for blank lines and comments
  bool valid;     // syntax accepted
  bool hasCount;  // ends with count=N
  // Meaningful only when hasCount is true; a line without a count applies without limit.
  unsigned long count;
  Fault fault;
};

// Every early return after isFault is set leaves valid false, which is how FindFault tells a
// mistyped line from a blank or comment line. For example, "get 0x80004005 errorinfo count=2"
// yields verb "get", that value, errorInfo true and count 2.
FaultLine ParseFaultLine(const std::string& rawLine) {
  FaultLine line = {};
  std::string text = WithoutLineEnd(rawLine);
  std::vector<std::string> words = SplitWords(text);
  if (words.empty() || words[0][0] == '#') return line;
  line.isFault = true;

  // The count is taken off before the arguments are checked, so no syntax row has to allow for it.
  // Only the last word is considered, and a bad number such as "count=x" makes the whole line
  // invalid.
  if (words.size() > 1 && words.back().compare(0, 6, "count=") == 0) {
    if (!ParseNumber(words.back().substr(6), &line.count)) return line;
    line.hasCount = true;
    words.pop_back();
  }
  line.fault.verb = words[0];
  line.fault.args.assign(words.begin() + 1, words.end());

  const FaultSyntax* syntax = nullptr;
  for (const FaultSyntax& s : kFaultSyntax) {
    if (line.fault.verb == s.verb) syntax = &s;
  }
  if (syntax == nullptr) return line;

  const std::vector<std::string>& args = line.fault.args;
  switch (syntax->args) {
    case kNoArgs:
      line.valid = args.empty();
      break;
    case kNumber:
      line.valid = args.size() == 1 && ParseNumber(args[0], &line.fault.value);
      break;
    case kNumberOptionalErrorInfo:
      line.valid = (args.size() == 1 || (args.size() == 2 && args[1] == "errorinfo")) &&
                   ParseNumber(args[0], &line.fault.value);
      line.fault.errorInfo = args.size() == 2;
      break;
    case kNumberOptionalSubject:
      line.valid = !args.empty() && ParseNumber(args[0], &line.fault.value);
      // A subject may contain spaces, so the words after the number are joined again with single
      // spaces. Runs of blanks or tabs in the file therefore collapse to one space before the
      // subject is compared.
      for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1) line.fault.subject += ' ';
        line.fault.subject += args[i];
      }
      break;
  }
  // The same bits are offered as a signed HRESULT: 0x80070005 becomes a negative value, so
  // FAILED() holds for it.
  line.fault.hr = (HRESULT)line.fault.value;
  return line;
}

// The line with its count=N replaced by count=newCount, line end kept.
std::string WithCount(const std::string& rawLine, unsigned long newCount) {
  // The search runs from the end because the count is the last word, and a subject could itself
  // contain "count=". "run 5 count=3\r\n" with newCount 2 becomes "run 5 count=2\r\n".
  std::string text = WithoutLineEnd(rawLine);
  std::string end = rawLine.substr(text.size());
  size_t at = text.rfind("count=");
  char number[16];
  snprintf(number, sizeof(number), "%lu", newCount);
  return text.substr(0, at) + "count=" + number + end;
}

bool SameText(const std::string& a, const std::string& b) {
  return _wcsicmp(FromUtf8(a).c_str(), FromUtf8(b).c_str()) == 0;
}

// The first usable line in file order wins, so a counted line placed above an uncounted one with
// the same verb is used up first. Returns false when the file can't be read or nothing matches.
bool FindFault(const char* verb, const std::string& subject, bool consume, Fault* fault) {
  std::wstring path = StateFilePath(L"faults");
  std::string content;
  if (!ReadWholeFile(path, &content)) return false;
  std::vector<std::string> lines = SplitLinesKeepingEnds(content);

  for (size_t i = 0; i < lines.size(); ++i) {
    FaultLine line = ParseFaultLine(lines[i]);
    if (!line.isFault) continue;
    if (!line.valid) {
      // A mistyped fault would otherwise go unnoticed: say so in the log.
      LogLine("fault ignored " + WithoutLineEnd(lines[i]));
      continue;
    }
    if (line.fault.verb != verb) continue;
    if (line.hasCount && line.count == 0) continue;
    // A line without a subject matches every call of its verb. A line with one matches only that
    // subject, ignoring case, and so never matches a lookup that passes an empty subject.
    if (!line.fault.subject.empty() && !SameText(line.fault.subject, subject)) continue;

    *fault = line.fault;
    if (consume && line.hasCount) {
      // A last use removes the line altogether; otherwise the count drops by one. With count=2,
      // the first call leaves count=1 and the second deletes the line. Erasing inside the loop is
      // harmless because the function returns right afterwards.
      if (line.count == 1) {
        lines.erase(lines.begin() + i);
      } else {
        lines[i] = WithCount(lines[i], line.count - 1);
      }
      std::string rewritten;
      for (const std::string& l : lines) rewritten += l;
      WriteWholeFile(path, rewritten);
    }
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The simulated notebook is one device: programs running side by side take
// turns at its state files, as they would at the firmware.
class StateLock {
 public:
  // The name makes every process in the same logon session open the same mutex. A thread that
  // already owns it can take it again without blocking, provided each acquisition is released. The
  // wait is limited to ten seconds.
  StateLock() : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\AmbriskFirmwareSimulatorState")) {
    if (mutex_ != nullptr) WaitForSingleObject(mutex_, 10000);
  }
  ~StateLock() {
    if (mutex_ != nullptr) {
      ReleaseMutex(mutex_);
      CloseHandle(mutex_);
    }
  }
  // A copy would release and close the same handle a second time.
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace

// True with empty content means the file exists but is empty; false means there is no path or it
// could not be opened. The content is cleared first, so a failed call leaves no stale text behind.
bool ReadWholeFile(const std::wstring& path, std::string* content) {
  content->clear();
  if (path.empty()) return false;
  StateLock lock;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    content->append(buffer, got);
  }
  CloseHandle(file);
  return true;
}

HRESULT WriteWholeFile(const std::wstring& path, const std::string& content) {
  // StateFilePath returns an empty path when the state folder variable gives no folder, hence this
  // error code.
  if (path.empty()) return HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND);
  StateLock lock;
  // Written beside the file and moved over it: a process killed in the
  // middle (the simulator runs inside the program under test) leaves the
  // old content or the new one, never an empty file.
  wchar_t suffix[32];
  // The process id keeps two processes from sharing a staging file. It stays in the target's
  // folder, so the final move is a rename within one volume.
  swprintf(suffix, 32, L".%lu.tmp", (unsigned long)GetCurrentProcessId());
  const std::wstring staging = path + suffix;
  HANDLE file = CreateFileW(staging.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  HRESULT hr = S_OK;
  DWORD written = 0;
  if (!content.empty() &&
      (!WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr) ||
       written != content.size())) {
    hr = HRESULT_FROM_WIN32(GetLastError());
    // A short write can come back without an error code, and HRESULT_FROM_WIN32(0) is S_OK. This
    // keeps such a write from passing as success and replacing the good file.
    if (SUCCEEDED(hr)) hr = E_FAIL;
  }
  CloseHandle(file);
  if (SUCCEEDED(hr) && !MoveFileExW(staging.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    hr = HRESULT_FROM_WIN32(GetLastError());
  }
  if (FAILED(hr)) DeleteFileW(staging.c_str());
  return hr;
}

bool GetStateFolder(std::wstring* folder) {
  folder->clear();
  // The size query counts the terminating null, while the second call's result does not: a value
  // of 5 characters gives needed 6 and got 5. A result above needed means the variable grew in
  // between. An unset or empty variable returns false, so path[0] below exists.
  DWORD needed = GetEnvironmentVariableW(L"AMBRISK_SIM_DIR", nullptr, 0);
  if (needed == 0) return false;
  std::vector<wchar_t> value(needed + 1);
  DWORD got = GetEnvironmentVariableW(L"AMBRISK_SIM_DIR", value.data(), needed + 1);
  if (got == 0 || got > needed) return false;
  std::wstring path(value.data(), got);

  // "/tmp/sim/" becomes "Z:\tmp\sim". Trailing backslashes are stripped only while more than three
  // characters remain, so a drive root such as "C:\" keeps the one it needs.
  if (path[0] == L'/') {
    path = L"Z:" + path;
  }
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  *folder = path;
  return !path.empty();
}

std::wstring StateFilePath(const wchar_t* fileName) {
  std::wstring folder;
  if (!GetStateFolder(&folder)) return std::wstring();
  // A drive root still ends in a backslash, other folders do not. Calling back() is valid because
  // GetStateFolder returns true only for a non-empty folder.
  if (folder.back() != L'\\') folder += L'\\';
  return folder + fileName;
}

// Bytes are hexadecimal words on one line. A missing file or short line leaves the rest zero, and
// the first bad word stops parsing: "01 02 1FF 04" gives 01, 02 and then zeros.
void ReadBlock(BYTE block[kBlockSize]) {
  memset(block, 0, kBlockSize);
  std::string content;
  if (!ReadWholeFile(StateFilePath(L"block"), &content)) return;
  std::vector<std::string> words = SplitWords(WithoutLineEnd(content));
  for (size_t i = 0; i < kBlockSize && i < words.size(); ++i) {
    char* end = nullptr;
    unsigned long byte = strtoul(words[i].c_str(), &end, 16);
    if (end == nullptr || *end != '\0' || byte > 0xFF) break;
    block[i] = (BYTE)byte;
  }
}

HRESULT WriteBlock(const BYTE block[kBlockSize]) {
  // FormatBytes writes the blank-separated hexadecimal that ReadBlock parses, so a written block
  // reads back unchanged.
  return WriteWholeFile(StateFilePath(L"block"), FormatBytes(block, kBlockSize) + "\n");
}

// Each line is one instance, in file order. A blank line is an instance with an empty product,
// distinct from "<null>", which marks the product as null. A missing file gives no instances, just
// like an empty one.
std::vector<BaseboardInstance> ReadBaseboard() {
  std::vector<BaseboardInstance> instances;
  std::string content;
  if (!ReadWholeFile(StateFilePath(L"baseboard"), &content)) return instances;
  for (const std::string& rawLine : SplitLinesKeepingEnds(content)) {
    std::string text = WithoutLineEnd(rawLine);
    BaseboardInstance instance;
    instance.productIsNull = (text == "<null>");
    if (!instance.productIsNull) instance.product = FromUtf8(text);
    instances.push_back(instance);
  }
  return instances;
}

bool TakeFault(const char* verb, Fault* fault) { return FindFault(verb, "", true, fault); }

bool TakeFaultFor(const char* verb, const std::string& subject, Fault* fault) {
  return FindFault(verb, subject, true, fault);
}

// Unlike TakeFault, this leaves the count in the file untouched, so looking first does not use up
// the fault.
bool PeekFault(const char* verb, Fault* fault) { return FindFault(verb, "", false, fault); }

void LogLine(const std::string& line) {
  // Append access without general write access makes each write land at the current end of the
  // file, so processes logging side by side don't overwrite each other. Text and newline go out in
  // a single write. Failures are dropped silently, so logging never changes a caller's result.
  std::wstring path = StateFilePath(L"calls.log");
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
  CloseHandle(file);
}

void LogFormat(const char* format, ...) {
  // Longer messages are cut to 1023 characters plus the terminator; LogLine itself has no such
  // limit.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  buffer[sizeof(buffer) - 1] = '\0';
  LogLine(buffer);
}

std::string ToUtf8(const wchar_t* text) {
  if (text == nullptr) return "<null>";
  int length = (int)wcslen(text);
  // A length of zero is an error for the conversion call, so empty text returns early. Passing the
  // explicit length also keeps the terminator out of the result.
  if (length == 0) return std::string();
  int needed = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string result(needed, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, &result[0], needed, nullptr, nullptr);
  return result;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call only measures and the second fills a string of exactly that size. The length is
  // in bytes going in and in wide characters coming out.
  int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring result(needed, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &result[0], needed);
  return result;
}

std::string FormatBytes(const BYTE* bytes, size_t count) {
  std::string text;
  char hex[4];
  for (size_t i = 0; i < count; ++i) {
    // Two digits with a leading zero keep the words uniform: the bytes 10 and 255 give "0A FF".
    snprintf(hex, sizeof(hex), "%02X", bytes[i]);
    if (i > 0) text += ' ';
    text += hex;
  }
  return text;
}

std::string FormatHresult(HRESULT hr) {
  char text[16];
  // Always eight digits, so S_OK reads "0x00000000" and E_FAIL "0x80004005".
  snprintf(text, sizeof(text), "0x%08lX", (unsigned long)hr);
  return text;
}

// Interlocked because references may be taken and dropped on different threads. Each call needs
// one matching ModuleRelease, or ModuleCanUnload never becomes true again.
void ModuleAddRef() { InterlockedIncrement(&ModuleReferences); }

void ModuleRelease() { InterlockedDecrement(&ModuleReferences); }

bool ModuleCanUnload() { return ModuleReferences == 0; }

}  // namespace fwsim
