// Firmware simulator: the tasks tree of the state folder (see tasks_store.h).
#include "tasks_store.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "sim_state.h"

namespace fwsim {

namespace {

// Maps scheduler folders to directories and tasks to files of NAME=VALUE lines. JoinTaskPath
// builds paths such as "\Vendor\Update" and refuses names with reserved characters; StorePath then
// appends them to the tree's directory. The functions taking a finished path don't check its names
// again, so callers must join first. WriteTask and ReadTask convert between a file and a
// TaskValues list, whose unique keys and order rest on SetValue. Nothing is cached: existence and
// contents come from the disk at each call.
const wchar_t kRoot[] = L"\\";

bool IsRoot(const std::wstring& path) { return path == kRoot; }

// The directory or file of a folder or task; empty without a state folder.
std::wstring StorePath(const std::wstring& path) {
  std::wstring tree = StateFilePath(L"tasks");
  if (tree.empty() || IsRoot(path)) return tree;
  // Paths begin with a backslash, so no separator is added.
  return tree + path;
}

// Attributes of the path's directory entry, INVALID_FILE_ATTRIBUTES when
// there is none.
DWORD Attributes(const std::wstring& path) {
  std::wstring stored = StorePath(path);
  return stored.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(stored.c_str());
}

bool IsDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ValidName(const std::wstring& name) {
  // These names would step to the same or the parent directory. The backslash is not in the list
  // below because JoinTaskPath has already split on it.
  if (name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (c < 0x20 || wcschr(L"<>:\"/|?*", c) != nullptr) return false;
  }
  return true;
}

bool NameLess(const std::wstring& a, const std::wstring& b) {
  return _wcsicmp(a.c_str(), b.c_str()) < 0;
}

// The names of the folder's entries that are directories (true) or files.
std::vector<std::wstring> ListEntries(const std::wstring& folder, bool directories) {
  std::vector<std::wstring> names;
  std::wstring stored = StorePath(folder);
  if (stored.empty()) return names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((stored + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    // Counted as sub-folders, these would make no folder look empty to RemoveTaskFolder and send
    // ListAllTasks round the same directories.
    if (name == L"." || name == L"..") continue;
    bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory == directories) names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end(), NameLess);
  return names;
}

std::wstring Child(const std::wstring& folder, const std::wstring& name) {
  return IsRoot(folder) ? kRoot + name : folder + L"\\" + name;
}

// Values are kept on one line: control characters are written as \xHH.
std::string Escape(const std::string& value) {
  std::string text;
  for (char c : value) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and get
    // escaped too.
    if ((unsigned char)c < 0x20) {
      char hex[8];
      snprintf(hex, sizeof(hex), "\\x%02X", (unsigned)(unsigned char)c);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

bool IsHex(char c) { return isxdigit((unsigned char)c) != 0; }

// Only the escapes that Escape writes are read back; any other text stays.
std::string Unescape(const std::string& text) {
  std::string value;
  for (size_t i = 0; i < text.size(); ++i) {
    // 0x20 stands for "no escape here". "\x0A" gives 10 and skips four characters, three here and
    // one by the loop; "\x41" gives 65, so its text stays as it is.
    unsigned long code = 0x20;
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
        IsHex(text[i + 3])) {
      code = strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16);
    }
    if (code < 0x20) {
      value += (char)code;
      i += 3;
    } else {
      value += text[i];
    }
  }
  return value;
}

}  // namespace

// The pointer leads into the list and can dangle once SetValue adds an entry or the list is
// cleared.
const std::string* FindValue(const TaskValues& values, const std::string& key) {
  for (const auto& entry : values) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

void SetValue(TaskValues* values, const std::string& key, const std::string& value) {
  for (auto& entry : *values) {
    if (entry.first == key) {
      // Replacing in place keeps the key's first position, and so the line order WriteTask
      // produces.
      entry.second = value;
      return;
    }
  }
  values->push_back(std::make_pair(key, value));
}

// A leading backslash drops the base, and empty names are skipped. With base "\A", "B\\C\" gives
// "\A\B\C", "\B" gives "\B" and null gives "\A". On an invalid name, joined is left untouched.
HRESULT JoinTaskPath(const std::wstring& base, const wchar_t* path, std::wstring* joined) {
  std::wstring text = path ? path : L"";
  std::wstring result = (!text.empty() && text[0] == L'\\') ? std::wstring(kRoot) : base;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'\\', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring name = text.substr(start, end - start);
    if (!name.empty()) {
      if (!ValidName(name)) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
      result = Child(result, name);
    }
    start = end + 1;
  }
  *joined = result;
  return S_OK;
}

std::wstring TaskParent(const std::wstring& path) {
  size_t last = path.rfind(L'\\');
  // For "\A" the last backslash is at 0, and cutting there would give an empty path instead of the
  // root.
  if (IsRoot(path) || last == std::wstring::npos || last == 0) return kRoot;
  return path.substr(0, last);
}

std::wstring TaskLeaf(const std::wstring& path) {
  if (IsRoot(path)) return kRoot;
  return path.substr(path.rfind(L'\\') + 1);
}

bool TaskFolderExists(const std::wstring& folder) {
  // The root counts as present even before its directory has been made.
  return IsRoot(folder) || IsDirectory(Attributes(folder));
}

bool TaskExists(const std::wstring& task) {
  DWORD attributes = Attributes(task);
  return !IsRoot(task) && attributes != INVALID_FILE_ATTRIBUTES && !IsDirectory(attributes);
}

HRESULT MakeTaskFolder(const std::wstring& folder) {
  if (IsRoot(folder) || Attributes(folder) != INVALID_FILE_ATTRIBUTES) {
    return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  }
  std::wstring tree = StorePath(kRoot);
  if (tree.empty()) return HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND);
  if (!CreateDirectoryW(tree.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  // Each missing folder from the top down.
  std::wstring path;
  // Starts past the leading backslash: "\A\B" is cut at 2 and then 4, giving "\A" and "\A\B".
  size_t start = 1;
  while (start <= folder.size()) {
    size_t end = folder.find(L'\\', start);
    if (end == std::wstring::npos) end = folder.size();
    path = folder.substr(0, end);
    DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(StorePath(path).c_str(), nullptr))
        return HRESULT_FROM_WIN32(GetLastError());
    } else if (!IsDirectory(attributes)) {
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);  // a task stands in the way
    }
    start = end + 1;
  }
  return S_OK;
}

HRESULT RemoveTaskFolder(const std::wstring& folder) {
  if (IsRoot(folder)) return E_INVALIDARG;
  if (!IsDirectory(Attributes(folder))) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // Sub-folders and tasks both block removal; nothing is deleted recursively.
  if (!ListEntries(folder, true).empty() || !ListEntries(folder, false).empty()) {
    return HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY);
  }
  if (!RemoveDirectoryW(StorePath(folder).c_str())) return HRESULT_FROM_WIN32(GetLastError());
  return S_OK;
}

HRESULT RemoveTask(const std::wstring& task) {
  if (!TaskExists(task)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (!DeleteFileW(StorePath(task).c_str())) return HRESULT_FROM_WIN32(GetLastError());
  return S_OK;
}

std::vector<std::wstring> ListTaskFolders(const std::wstring& folder) {
  return ListEntries(folder, true);
}

std::vector<TaskListing> ListTasks(const std::wstring& folder) {
  std::vector<TaskListing> tasks;
  for (const std::wstring& name : ListEntries(folder, false)) {
    TaskValues values;
    // A failed read leaves values empty, so the task is still listed, as not hidden.
    ReadTask(Child(folder, name), &values);
    const std::string* hidden = FindValue(values, "settings.Hidden");
    tasks.push_back({name, hidden != nullptr && *hidden == "true"});
  }
  return tasks;
}

std::vector<std::wstring> ListAllTasks() {
  std::vector<std::wstring> tasks;
  std::vector<std::wstring> folders(1, kRoot);
  // The list doubles as the queue and grows during the walk, which is why it is indexed. Tasks of
  // the root come before those of its sub-folders.
  for (size_t i = 0; i < folders.size(); ++i) {
    for (const std::wstring& name : ListEntries(folders[i], false)) {
      tasks.push_back(Child(folders[i], name));
    }
    for (const std::wstring& name : ListEntries(folders[i], true)) {
      folders.push_back(Child(folders[i], name));
    }
  }
  return tasks;
}

HRESULT WriteTask(const std::wstring& task, const TaskValues& values) {
  if (IsRoot(task) || !TaskFolderExists(TaskParent(task))) {
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  if (IsDirectory(Attributes(task))) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  std::string text;
  // Names are written unescaped and must hold no "=", since ReadTask splits at the first one;
  // values may contain it.
  for (const auto& entry : values) text += entry.first + "=" + Escape(entry.second) + "\n";
  return WriteWholeFile(StorePath(task), text);
}

bool ReadTask(const std::wstring& task, TaskValues* values) {
  // Cleared first, so a false return leaves an empty list.
  values->clear();
  std::string content;
  if (!TaskExists(task) || !ReadWholeFile(StorePath(task), &content)) return false;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    // Accepts CRLF files. A carriage return that belongs to a value is safe from this, as Escape
    // wrote it as \x0D.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t equals = line.find('=');
    if (!line.empty() && line[0] != '#' && equals != std::string::npos) {
      SetValue(values, line.substr(0, equals), Unescape(line.substr(equals + 1)));
    }
    start = end + 1;
  }
  return true;
}

}  // namespace fwsim
