// Firmware simulator: the registered tasks of the Task Scheduler double, kept
// in the state folder's "tasks" tree. A task folder is a directory
// ("\Norvane\Norvane Ambrisk" is STATE\tasks\Norvane\Norvane Ambrisk), a task
// is a text file of that folder named like the task, holding one
// "key=value" line per property (UTF-8, LF). See sim/README.md.
//
// Paths are spelled as the Task Scheduler spells them: "\" for the root
// folder, "\A\B" below it. Every call reads or changes the tree at once.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace fwsim {

// The properties of a task, in the order of the file: key, value (UTF-8).
typedef std::vector<std::pair<std::string, std::string>> TaskValues;

const std::string* FindValue(const TaskValues& values, const std::string& key);
// Replaces the value of the key, or appends the key.
void SetValue(TaskValues* values, const std::string& key, const std::string& value);

// Joins a path to the folder "base": a path that starts with "\" stands for
// itself. Empty components are dropped. Gives
// HRESULT_FROM_WIN32(ERROR_INVALID_NAME) for "." or ".." or a component with
// a character that a name cannot have (control characters, < > : " / | ? *).
HRESULT JoinTaskPath(const std::wstring& base, const wchar_t* path, std::wstring* joined);
std::wstring TaskParent(const std::wstring& path);  // "\A\B" gives "\A", "\A" gives "\"
std::wstring TaskLeaf(const std::wstring& path);    // "\A\B" gives "B", "\" gives "\"

bool TaskFolderExists(const std::wstring& folder);  // the root always exists
bool TaskExists(const std::wstring& task);

// Makes the folder and any missing folders above it. ERROR_ALREADY_EXISTS
// when the folder, or a task of that name, is there.
HRESULT MakeTaskFolder(const std::wstring& folder);
// ERROR_FILE_NOT_FOUND when missing, ERROR_DIR_NOT_EMPTY when it holds a task
// or a folder, E_INVALIDARG for the root.
HRESULT RemoveTaskFolder(const std::wstring& folder);
HRESULT RemoveTask(const std::wstring& task);  // ERROR_FILE_NOT_FOUND when missing

// The folder's sub-folders and tasks, by name without regard to letter case.
struct TaskListing {
  std::wstring name;
  bool hidden;  // "settings.Hidden=true"
};
std::vector<std::wstring> ListTaskFolders(const std::wstring& folder);
std::vector<TaskListing> ListTasks(const std::wstring& folder);
// Every task of the tree, by path, folder after folder from the root.
std::vector<std::wstring> ListAllTasks();

// Writes the task's file (its folder must exist) / reads it back.
HRESULT WriteTask(const std::wstring& task, const TaskValues& values);
bool ReadTask(const std::wstring& task, TaskValues* values);

}  // namespace fwsim
