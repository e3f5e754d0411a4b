// Firmware simulator: task folders of the Task Scheduler double, over the
// state folder's tasks tree (tasks_store.h): sub-folders, the folder and task
// collections with their counts, deleting, and registering a definition.
#pragma once

#include <windows.h>
#include <taskschd.h>

#include <string>

namespace fwsim {

// Opens the folder at path, joined to the folder base ("\" for the service's
// root), following the fault "tasks-get-folder HR [PATH]" and logging
// "tasks get-folder PATH". A missing folder gives
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
HRESULT OpenTaskFolder(const std::wstring& base, const wchar_t* path, ITaskFolder** folder);

}  // namespace fwsim
