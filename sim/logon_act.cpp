// Firmware simulator: acts as a user's logon for the tasks that the Task
// Scheduler double registered. It reads the state folder's tasks tree and
// starts the executable actions of every enabled task with a logon trigger
// for any user (or for this user), as the Task Scheduler would at logon, in
// the same Wine prefix and with the same environment:
//
//   fwsim_logon [--wait] [TASKPATH...]
//
// TASKPATH limits it to these tasks ("\Norvane\Norvane Ambrisk\Norvane
// Ambrisk Start at Logon"). A trigger's delay is not waited for. Each action
// is started with the command line "PATH" ARGUMENTS (environment variables
// expanded), in its working directory or else the system folder, with no
// console or standard handles; its start is logged to calls.log as
// "logon start TASK: COMMAND LINE". With --wait it waits for every program
// it started. Exit code: with --wait and one program started, that
// program's; else 0 when something was started, 1 when no task qualified,
// 2 when a task named was missing or a start failed. See sim/README.md.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "sim_state.h"
#include "task_start.h"
#include "tasks_store.h"

using namespace fwsim;

namespace {

std::wstring Wide(const std::string* text) { return text ? FromUtf8(*text) : std::wstring(); }

// What a CreateProcess error means for the task's action, for the errors a
// wrong action path gives; else the system's text.
std::string StartError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "the program's file is missing";
    case ERROR_PATH_NOT_FOUND:
      return "the program's folder is missing";
    case ERROR_ACCESS_DENIED:
      return "access to the program is denied";
    case ERROR_BAD_EXE_FORMAT:
      return "the file is not a Windows program";
    case ERROR_DIRECTORY:
      return "the working directory is missing";
  }
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = text ? ToUtf8(text) : "";
  if (text) LocalFree(text);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.'))
    said.pop_back();
  return said.empty() ? "unknown error" : said;
}

std::wstring Expanded(const std::wstring& text) {
  DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return text;
  std::vector<wchar_t> buffer(needed + 1);
  ExpandEnvironmentStringsW(text.c_str(), buffer.data(), needed + 1);
  return buffer.data();
}

std::string Key(const char* part, int number, const char* name) {
  return std::string(part) + std::to_string(number) + "." + name;
}

bool IsFalse(const std::string* value) { return value != nullptr && *value == "false"; }

// This user as "name" and "COMPUTER\name".
bool IsThisUser(const std::wstring& user) {
  wchar_t name[256] = L"", computer[MAX_COMPUTERNAME_LENGTH + 1] = L"";
  DWORD size = 256, computerSize = MAX_COMPUTERNAME_LENGTH + 1;
  GetUserNameW(name, &size);
  GetComputerNameW(computer, &computerSize);
  std::wstring qualified = std::wstring(computer) + L"\\" + name;
  return _wcsicmp(user.c_str(), name) == 0 || _wcsicmp(user.c_str(), qualified.c_str()) == 0;
}

// Whether the task starts at this user's logon: why not, or the delay of
// the trigger that fires ("" when none was set).
struct Decision {
  std::string whyNot;  // empty when it starts
  std::string delay;
};

Decision Decide(const TaskValues& values) {
  const std::string* flags = FindValue(values, "registration.flags");
  if ((flags != nullptr && (strtol(flags->c_str(), nullptr, 10) & 8)) ||  // TASK_DISABLE
      IsFalse(FindValue(values, "settings.Enabled"))) {
    return {"disabled", ""};
  }
  for (int n = 1; FindValue(values, Key("trigger", n, "Type")) != nullptr; ++n) {
    if (*FindValue(values, Key("trigger", n, "Type")) != "9") continue;  // TASK_TRIGGER_LOGON
    if (IsFalse(FindValue(values, Key("trigger", n, "Enabled")))) continue;
    const std::string* user = FindValue(values, Key("trigger", n, "UserId"));
    if (user == nullptr || user->empty() || *user == "<null>" || IsThisUser(Wide(user))) {
      const std::string* delay = FindValue(values, Key("trigger", n, "Delay"));
      return {"", delay != nullptr && *delay != "<null>" ? *delay : ""};
    }
  }
  return {"no logon trigger for this user", ""};
}

// Starts one action; gives the process handle, or null.
HANDLE StartAction(const std::wstring& task, const TaskValues& values, int n,
                   const std::string& delay) {
  std::wstring path = Expanded(Wide(FindValue(values, Key("action", n, "Path"))));
  std::wstring arguments = Expanded(Wide(FindValue(values, Key("action", n, "Arguments"))));
  std::wstring directory = Expanded(Wide(FindValue(values, Key("action", n, "WorkingDirectory"))));
  if (directory.empty() || directory == L"<null>") {
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    directory = system;
  }
  if (arguments == L"<null>") arguments.clear();
  std::wstring command = L"\"" + path + L"\"";
  if (!arguments.empty()) command += L" " + arguments;

  // The program gets none of this program's handles: a caller that reads our
  // output is not kept waiting by it.
  PROCESS_INFORMATION process;
  DWORD error = 0;
  const bool started = StartTaskProgram(command, directory.c_str(), &process, &error);

  std::string described = ToUtf8(task.c_str()) + ": " + ToUtf8(command.c_str());
  if (!started) {
    LogLine("logon start failed " + described);
    printf("fwsim_logon: cannot start %s (error %lu: %s)\n", described.c_str(), error,
           StartError(error).c_str());
    return nullptr;
  }
  CloseHandle(process.hThread);
  LogLine("logon start " + described);
  printf("fwsim_logon: started %s (pid %lu%s%s)\n", described.c_str(), process.dwProcessId,
         delay.empty() ? "" : ", delay not waited: ", delay.c_str());
  return process.hProcess;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool wait = false;
  std::vector<std::wstring> named;
  for (int i = 1; i < argc; ++i) {
    if (wcscmp(argv[i], L"--wait") == 0) {
      wait = true;
    } else {
      named.push_back(argv[i]);
    }
  }
  std::wstring folder;
  if (!GetStateFolder(&folder)) {
    printf("fwsim_logon: AMBRISK_SIM_DIR is not set\n");
    return 2;
  }

  int status = 0;
  std::vector<std::wstring> tasks = named.empty() ? ListAllTasks() : named;
  std::vector<HANDLE> started;
  for (const std::wstring& task : tasks) {
    TaskValues values;
    if (!ReadTask(task, &values)) {
      printf("fwsim_logon: no task %s\n", ToUtf8(task.c_str()).c_str());
      status = 2;
      continue;
    }
    Decision decision = Decide(values);
    if (!decision.whyNot.empty()) {
      printf("fwsim_logon: skipped %s (%s)\n", ToUtf8(task.c_str()).c_str(),
             decision.whyNot.c_str());
      continue;
    }
    for (int n = 1; FindValue(values, Key("action", n, "Type")) != nullptr; ++n) {
      if (*FindValue(values, Key("action", n, "Type")) != "0") continue;
      HANDLE process = StartAction(task, values, n, decision.delay);
      if (process == nullptr) {
        status = 2;
      } else {
        started.push_back(process);
      }
    }
  }
  fflush(stdout);
  if (status == 0 && started.empty()) status = 1;

  DWORD exitCode = 0;
  for (HANDLE process : started) {
    if (wait) {
      WaitForSingleObject(process, INFINITE);
      GetExitCodeProcess(process, &exitCode);
    }
    CloseHandle(process);
  }
  if (wait && started.size() == 1 && status == 0) return (int)exitCode;
  return status;
}
