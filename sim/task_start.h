// Firmware simulator: how the Task Scheduler double starts a task's program.
#pragma once

#include <windows.h>

#include <string>

namespace fwsim {

// Starts the command line as the Task Scheduler starts a task's program
// from its own service: with none of the caller's handles (Wine would pass
// its Unix output on, and whoever reads the caller's output would wait for
// the program too), its standard handles on NUL, in directory (null: the
// caller's). Gives whether it started, and the error of a failed start.
bool StartTaskProgram(const std::wstring& command, const wchar_t* directory,
                      PROCESS_INFORMATION* process, DWORD* error);

}  // namespace fwsim
