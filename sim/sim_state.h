// Firmware simulator: the state folder shared by the simulator's COM servers.
//
// Every operation here opens, reads or appends, and closes its file at once,
// so a test can change the state between two calls of the program under test.
// The folder is named by the environment variable AMBRISK_SIM_DIR, read anew
// at every call. See sim/README.md for the files and their formats.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace fwsim {

// Size of the firmware's thermal-control block.
const size_t kBlockSize = 4;

// The state folder as a Windows path without a trailing separator. A Unix
// absolute path ("/tmp/x") is mapped to the Z: drive ("Z:\tmp\x"). Gives
// false when AMBRISK_SIM_DIR is not set or empty.
bool GetStateFolder(std::wstring* folder);

// Full path of a file in the state folder; empty when there is no folder.
std::wstring StateFilePath(const wchar_t* fileName);

// Reads a whole file. Gives false when it cannot be opened (missing).
bool ReadWholeFile(const std::wstring& path, std::string* content);
// Replaces a file's content. Gives S_OK or the HRESULT of the failing step
// (HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND) for an empty path).
HRESULT WriteWholeFile(const std::wstring& path, const std::string& content);

// "block": four hexadecimal bytes. A missing or unreadable file reads as zeros.
void ReadBlock(BYTE block[kBlockSize]);
// Rewrites "block" as "XX XX XX XX\n". Gives S_OK or the failure of the write.
HRESULT WriteBlock(const BYTE block[kBlockSize]);

// "baseboard": one instance per line.
struct BaseboardInstance {
  bool productIsNull;    // the line was "<null>"
  std::wstring product;  // otherwise the line's text
};
std::vector<BaseboardInstance> ReadBaseboard();

// "faults": one fault per line (see README). A fault is looked up by its
// first word, the verb; args are the words after it, without "count=N".
struct Fault {
  std::string verb;
  std::vector<std::string> args;
  HRESULT hr;           // first argument as a number, for faults that take one
  unsigned long value;  // the same number unsigned (vt, length)
  bool errorInfo;       // "errorinfo" among the arguments
  std::string subject;  // the words after the number, joined by one blank:
                        // the class, method, namespace or path it is for
};
// Finds the first fault with this verb and uses it once: a line with count=N
// is rewritten with N-1, or removed when it reaches 0.
bool TakeFault(const char* verb, Fault* fault);
// Like TakeFault, for a call on a named thing: a fault line that names a
// subject applies only when it equals this one (letter case aside); a line
// without a subject applies to every call of the verb.
bool TakeFaultFor(const char* verb, const std::string& subject, Fault* fault);
// Like TakeFault, but leaves the file as it is.
bool PeekFault(const char* verb, Fault* fault);

// "calls.log": appends one line (UTF-8, ended with "\n").
void LogLine(const std::string& line);
// printf-style formatting of one line (at most 1023 bytes).
void LogFormat(const char* format, ...);

// Text helpers.
std::string ToUtf8(const wchar_t* text);  // null gives "<null>"
std::wstring FromUtf8(const std::string& text);
std::string FormatBytes(const BYTE* bytes, size_t count);  // "01 0A FF"
std::string FormatHresult(HRESULT hr);                     // "0x80004005"

// Counts live objects and server locks of the DLL, for DllCanUnloadNow.
void ModuleAddRef();
void ModuleRelease();
bool ModuleCanUnload();

}  // namespace fwsim
