// Firmware simulator: task folders, collections and registered tasks (see
// task_folder.h). Each call reads or changes the tasks tree at once; the
// collections are what the folder held when they were made.
#include "task_folder.h"

#include <stdio.h>

#include <new>
#include <string>
#include <vector>

#include "sim_state.h"
#include "task_definition_double.h"
#include "task_object.h"
#include "task_start.h"
#include "task_values.h"
#include "tasks_store.h"

namespace fwsim {

namespace {

// "The task XML is missing a required element or attribute": a definition
// without an action.
const HRESULT kMissingNode = (HRESULT)0x80041319;

std::string Utf8(const std::wstring& text) { return ToUtf8(text.c_str()); }

// Uses up a fault of the verb for this path, if there is one, and logs it
// as "tasks CALL PATH failed HR".
bool Faulted(const char* verb, const char* call, const std::wstring& path, HRESULT* hr) {
  // The output hr is written only when a fault applies, so a caller's earlier value survives a
  // false result. For example, the verb "tasks-get-folder" with the call "get-folder" on "\Vendor"
  // and a fault of 0x80070005 logs "tasks get-folder \Vendor failed 0x80070005".
  Fault fault;
  if (!TakeFaultFor(verb, Utf8(path), &fault)) return false;
  LogLine(std::string("tasks ") + call + " " + Utf8(path) + " failed " + FormatHresult(fault.hr));
  *hr = fault.hr;
  return true;
}

std::wstring Expanded(const std::wstring& text) {
  wchar_t expanded[MAX_PATH * 2];
  DWORD n = ExpandEnvironmentStringsW(text.c_str(), expanded, MAX_PATH * 2);
  return n > 0 && n <= MAX_PATH * 2 ? std::wstring(expanded) : text;
}

// For failures that the simulator finds itself. The line has the same form as the one Faulted
// writes, so calls.log alone does not tell an injected failure from a detected one.
void LogFailed(const char* call, const std::wstring& path, HRESULT hr) {
  LogLine(std::string("tasks ") + call + " " + Utf8(path) + " failed " + FormatHresult(hr));
}

// A copy of a string as a new BSTR.
HRESULT GiveText(const std::wstring& text, BSTR* result) {
  // The caller owns the returned string and frees it with SysFreeString.
  if (result == nullptr) return E_POINTER;
  *result = SysAllocString(text.c_str());
  // The source pointer is never null, so a null result can only mean that the allocation failed.
  return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The item that a collection's VARIANT index names: a number from 1, or a
// name (letter case aside).
bool FindItem(const std::vector<std::wstring>& names, VARIANT index, size_t* position) {
  // A string is taken as a name only and never converted to a number: the text "2" finds an item
  // called "2", not the second one. A null BSTR matches nothing.
  if (V_VT(&index) == VT_BSTR) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (V_BSTR(&index) != nullptr && _wcsicmp(names[i].c_str(), V_BSTR(&index)) == 0) {
        *position = i;
        return true;
      }
    }
    return false;
  }
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, &index, 0, VT_I4))) return false;
  // Numbers count from 1, so for three names 1 to 3 give positions 0 to 2, and 0 or 4 is refused.
  if (V_I4(&number) < 1 || (size_t)V_I4(&number) > names.size()) return false;
  *position = (size_t)V_I4(&number) - 1;
  return true;
}

// Declared ahead because SimTaskFolder uses it for new and listed folders, while its body needs
// the finished class.
ITaskFolder* NewFolder(const std::wstring& path);

// ---- registered tasks ----

class SimRegisteredTask final : public TaskObject<IRegisteredTask> {
 public:
  // The object holds nothing but the path. State is read from the task's file at each call, so two
  // objects for the same path agree, and a file changed by a test shows up at the next call.
  explicit SimRegisteredTask(const std::wstring& path) : path_(path) {}

  STDMETHODIMP get_Name(BSTR* name) override { return GiveText(TaskLeaf(path_), name); }
  STDMETHODIMP get_Path(BSTR* path) override { return GiveText(path_, path); }
  STDMETHODIMP get_State(TASK_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    *state = Enabled() ? TASK_STATE_READY : TASK_STATE_DISABLED;
    return S_OK;
  }
  STDMETHODIMP get_Enabled(VARIANT_BOOL* enabled) override {
    if (enabled == nullptr) return E_POINTER;
    *enabled = Enabled() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP put_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP Run(VARIANT, IRunningTask**) override { return E_NOTIMPL; }
  // Logged as "tasks RunEx PATH flags F session S: COMMAND LINE", then the
  // first action is started (there is one session here: the caller's).
  STDMETHODIMP RunEx(VARIANT, LONG flags, LONG session, BSTR, IRunningTask** running) override {
    if (running != nullptr) *running = nullptr;
    HRESULT hr;
    TaskValues values;
    if (!ReadTask(path_, &values)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const std::string* program = FindValue(values, "action1.Path");
    const std::string* arguments = FindValue(values, "action1.Arguments");
    if (program == nullptr) return kMissingNode;
    std::wstring command = L"\"" + Expanded(FromUtf8(*program)) + L"\"";
    if (arguments != nullptr && *arguments != "<null>" && !arguments->empty()) {
      command += L" " + Expanded(FromUtf8(*arguments));
    }
    LogFormat("tasks RunEx %s flags %ld session %ld: %s", Utf8(path_).c_str(), (long)flags,
              (long)session, Utf8(command).c_str());
    PROCESS_INFORMATION process;
    DWORD error = 0;
    const bool started = StartTaskProgram(command, nullptr, &process, &error);
    if (!started) {
      hr = HRESULT_FROM_WIN32(error);
      LogFailed("RunEx", path_, hr);
      return hr;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
  }
  STDMETHODIMP GetInstances(LONG, IRunningTaskCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP get_LastRunTime(DATE*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LastTaskResult(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NumberOfMissedRuns(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NextRunTime(DATE*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Definition(ITaskDefinition**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Xml(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetSecurityDescriptor(LONG, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSecurityDescriptor(BSTR, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Stop(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, DWORD*, LPSYSTEMTIME*) override {
    return E_NOTIMPL;
  }

 private:
  HRESULT Offer(REFIID riid) override { return riid == IID_IRegisteredTask ? S_OK : E_NOINTERFACE; }
  // Disabled at registration (TASK_DISABLE) or by its settings.
  bool Enabled() const {
    // A value that is not found counts as enabled, so a task is disabled only when one of the two
    // entries says so.
    TaskValues values;
    ReadTask(path_, &values);
    const std::string* flags = FindValue(values, "registration.flags");
    const std::string* enabled = FindValue(values, "settings.Enabled");
    // The flags are stored as a decimal number. Flags of 10, for instance, are TASK_CREATE (2)
    // plus TASK_DISABLE (8), so the masked result is 8 and the task is disabled. Either entry is
    // enough: settings.Enabled set to true does not outweigh the flag.
    return !(flags != nullptr && (strtol(flags->c_str(), nullptr, 10) & TASK_DISABLE)) &&
           !(enabled != nullptr && *enabled == "false");
  }
  std::wstring path_;
};

// The tasks or the sub-folders of one folder, with the count's fault.
template <class Collection, class Item>
class SimCollection final : public TaskObject<Collection> {
 public:
  // The names are copied, which fixes the contents at this moment. countCall is kept as a bare
  // pointer and must outlive the collection; the callers pass string literals. The function make
  // turns a full path into an item and returns null when out of memory.
  SimCollection(REFIID iid, const char* countCall, const std::wstring& folder,
                const std::vector<std::wstring>& names, Item* (*make)(const std::wstring&))
      : iid_(iid), countCall_(countCall), folder_(folder), names_(names), make_(make) {}

  STDMETHODIMP get_Count(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    // The same word serves for the fault and the log: "folder-count" gives the verb
    // "tasks-folder-count", and "task-count" gives "tasks-task-count". The fault's subject is the
    // path of the folder that was listed.
    std::string verb = std::string("tasks-") + countCall_;
    HRESULT hr;
    if (Faulted(verb.c_str(), countCall_, folder_, &hr)) return hr;
    *count = (LONG)names_.size();
    LogFormat("tasks %s %s %ld", countCall_, Utf8(folder_).c_str(), (long)*count);
    return S_OK;
  }
  STDMETHODIMP get_Item(VARIANT index, Item** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    size_t position = 0;
    if (!FindItem(names_, index, &position)) return E_INVALIDARG;
    std::wstring path;
    // The collection stores leaf names, while items need full paths, so the name is joined to the
    // folder it was listed from. The item is built from that path without checking that it still
    // exists.
    JoinTaskPath(folder_, names_[position].c_str(), &path);
    *item = make_(path);
    return *item != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP get__NewEnum(IUnknown**) override { return E_NOTIMPL; }

 private:
  HRESULT Offer(REFIID riid) override { return riid == iid_ ? S_OK : E_NOINTERFACE; }
  IID iid_;
  const char* countCall_;
  std::wstring folder_;
  std::vector<std::wstring> names_;
  Item* (*make_)(const std::wstring&);
};

// A plain function, so that it fits the pointer that SimCollection takes; GetTask and
// RegisterTaskDefinition use it too.
IRegisteredTask* NewRegisteredTask(const std::wstring& path) {
  return new (std::nothrow) SimRegisteredTask(path);
}

// ---- folders ----

class SimTaskFolder final : public TaskObject<ITaskFolder> {
 public:
  explicit SimTaskFolder(const std::wstring& path) : path_(path) {}

  STDMETHODIMP get_Name(BSTR* name) override { return GiveText(TaskLeaf(path_), name); }
  STDMETHODIMP get_Path(BSTR* path) override { return GiveText(path_, path); }

  // The path is resolved against this folder. Faults, logging and the existence check all happen
  // in OpenTaskFolder.
  STDMETHODIMP GetFolder(BSTR path, ITaskFolder** folder) override {
    return OpenTaskFolder(path_, path, folder);
  }

  STDMETHODIMP GetFolders(LONG flags, ITaskFolderCollection** folders) override {
    if (folders == nullptr) return E_POINTER;
    *folders = nullptr;
    HRESULT hr;
    // The fault comes before the check of the flags, so a call with bad flags uses it up and
    // returns its code.
    if (Faulted("tasks-get-folders", "get-folders", path_, &hr)) return hr;
    if (flags != 0) {
      LogFailed("get-folders", path_, E_INVALIDARG);
      return E_INVALIDARG;
    }
    *folders = new (std::nothrow) SimCollection<ITaskFolderCollection, ITaskFolder>(
        IID_ITaskFolderCollection, "folder-count", path_, ListTaskFolders(path_), NewFolder);
    if (*folders == nullptr) return E_OUTOFMEMORY;
    LogFormat("tasks get-folders %s flags=%ld", Utf8(path_).c_str(), (long)flags);
    return S_OK;
  }

  STDMETHODIMP CreateFolder(BSTR name, VARIANT sddl, ITaskFolder** folder) override {
    // The result pointer is optional here: with null, the folder is created and no object is made.
    if (folder != nullptr) *folder = nullptr;
    std::wstring path;
    HRESULT hr = JoinTaskPath(path_, name, &path);
    // A name that resolves to this folder itself is no name for a new one and is refused.
    if (SUCCEEDED(hr) && path == path_) hr = E_INVALIDARG;
    if (FAILED(hr)) {
      // There is no usable joined path at this point, so the name is logged as the client passed
      // it.
      LogFailed("create-folder", ToWide(name), hr);
      return hr;
    }
    // The fault is looked up with the full joined path, so a fault line must name the whole path
    // and not just the argument. It is taken before anything changes, which leaves the tree as it
    // was.
    if (Faulted("tasks-create-folder", "create-folder", path, &hr)) return hr;
    hr = MakeTaskFolder(path);
    if (FAILED(hr)) {
      LogFailed("create-folder", path, hr);
      return hr;
    }
    LogLine("tasks create-folder " + Utf8(path) + " sddl=" + DescribeArgument(sddl, false));
    if (folder != nullptr) {
      *folder = NewFolder(path);
      if (*folder == nullptr) return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  STDMETHODIMP DeleteFolder(BSTR name, LONG flags) override {
    std::wstring path;
    HRESULT hr = JoinTaskPath(path_, name, &path);
    // Keeps a folder from being deleted through itself.
    if (SUCCEEDED(hr) && path == path_) hr = E_INVALIDARG;
    if (FAILED(hr)) {
      LogFailed("delete-folder", ToWide(name), hr);
      return hr;
    }
    if (Faulted("tasks-delete-folder", "delete-folder", path, &hr)) return hr;
    hr = RemoveTaskFolder(path);
    if (FAILED(hr)) {
      LogFailed("delete-folder", path, hr);
      return hr;
    }
    LogFormat("tasks delete-folder %s flags=%ld", Utf8(path).c_str(), (long)flags);
    return S_OK;
  }

  STDMETHODIMP GetTask(BSTR name, IRegisteredTask** task) override {
    if (task == nullptr) return E_POINTER;
    *task = nullptr;
    std::wstring path;
    HRESULT hr = JoinTaskPath(path_, name, &path);
    if (FAILED(hr)) {
      LogFailed("get-task", ToWide(name), hr);
      return hr;
    }
    // No fault is looked up in this call. The existence test comes first because a
    // SimRegisteredTask can be built for any path and does not check it.
    if (!TaskExists(path)) {
      LogFailed("get-task", path, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    LogLine("tasks get-task " + Utf8(path));
    *task = NewRegisteredTask(path);
    return *task != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  STDMETHODIMP GetTasks(LONG flags, IRegisteredTaskCollection** tasks) override {
    if (tasks == nullptr) return E_POINTER;
    *tasks = nullptr;
    HRESULT hr;
    if (Faulted("tasks-get-tasks", "get-tasks", path_, &hr)) return hr;
    // Only 0 and TASK_ENUM_HIDDEN (1) pass; flags of 2, for instance, give E_INVALIDARG.
    if ((flags & ~TASK_ENUM_HIDDEN) != 0) {
      LogFailed("get-tasks", path_, E_INVALIDARG);
      return E_INVALIDARG;
    }
    std::vector<std::wstring> names;
    for (const TaskListing& task : ListTasks(path_)) {
      // Hidden tasks are left out unless asked for. They are then missing from the count as well,
      // and the numbers of the remaining tasks close up.
      if (!task.hidden || (flags & TASK_ENUM_HIDDEN)) names.push_back(task.name);
    }
    *tasks = new (std::nothrow) SimCollection<IRegisteredTaskCollection, IRegisteredTask>(
        IID_IRegisteredTaskCollection, "task-count", path_, names, NewRegisteredTask);
    if (*tasks == nullptr) return E_OUTOFMEMORY;
    LogFormat("tasks get-tasks %s flags=%ld", Utf8(path_).c_str(), (long)flags);
    return S_OK;
  }

  STDMETHODIMP DeleteTask(BSTR name, LONG flags) override {
    std::wstring path;
    HRESULT hr = JoinTaskPath(path_, name, &path);
    // The folder's own path is not a task in it.
    if (SUCCEEDED(hr) && path == path_) hr = E_INVALIDARG;
    if (FAILED(hr)) {
      LogFailed("delete-task", ToWide(name), hr);
      return hr;
    }
    if (Faulted("tasks-delete-task", "delete-task", path, &hr)) return hr;
    hr = RemoveTask(path);
    if (FAILED(hr)) {
      LogFailed("delete-task", path, hr);
      return hr;
    }
    LogFormat("tasks delete-task %s flags=%ld", Utf8(path).c_str(), (long)flags);
    return S_OK;
  }

  STDMETHODIMP RegisterTask(BSTR, BSTR, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE, VARIANT,
                            IRegisteredTask**) override {
    LogLine("tasks register-xml unsupported");
    return E_NOTIMPL;
  }

  STDMETHODIMP RegisterTaskDefinition(BSTR name, ITaskDefinition* definition, LONG flags,
                                      VARIANT user, VARIANT password, TASK_LOGON_TYPE logon,
                                      VARIANT sddl, IRegisteredTask** task) override {
    if (task != nullptr) *task = nullptr;
    std::wstring path;
    HRESULT hr =
        (name == nullptr || *name == L'\0') ? E_INVALIDARG : JoinTaskPath(path_, name, &path);
    if (FAILED(hr)) {
      LogFailed("register", ToWide(name), hr);
      return hr;
    }
    char numbers[64];
    // At most 36 characters and the ending null, with both numbers at full negative length, so the
    // buffer is ample.
    snprintf(numbers, sizeof(numbers), " flags=%ld logon=%d", (long)flags, (int)logon);
    // The call is logged before the fault and the checks, so a refused registration leaves two
    // lines: this one with the arguments and a second one with the failure. The password is passed
    // on marked as secret.
    LogLine("tasks register " + Utf8(path) + numbers + " user=" + DescribeArgument(user, false) +
            " password=" + DescribeArgument(password, true) +
            " sddl=" + DescribeArgument(sddl, false));
    if (Faulted("tasks-register", "register", path, &hr)) return hr;

    TaskValues definitionValues;
    hr = Validate(path, definition, flags, user, logon, &definitionValues);
    // With TASK_VALIDATE_ONLY every check runs but nothing is written.
    if (SUCCEEDED(hr) && !(flags & TASK_VALIDATE_ONLY)) {
      // The registration's arguments first, then the definition.
      TaskValues file;
      SetValue(&file, "registration.flags", std::to_string(flags));
      SetValue(&file, "registration.logonType", std::to_string((int)logon));
      Record(&file, "registration.user", user, false);
      Record(&file, "registration.password", password, true);
      Record(&file, "registration.sddl", sddl, false);
      // Appended unchecked, without looking for equal keys; the "registration." prefix keeps the
      // two groups apart.
      file.insert(file.end(), definitionValues.begin(), definitionValues.end());
      hr = WriteTask(path, file);
    }
    if (FAILED(hr)) {
      LogFailed("register", path, hr);
      return hr;
    }
    // The task object is optional. If making it fails, the call gives E_OUTOFMEMORY although the
    // task file has already been written.
    if (task != nullptr) {
      *task = NewRegisteredTask(path);
      if (*task == nullptr) return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  STDMETHODIMP GetSecurityDescriptor(LONG, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSecurityDescriptor(BSTR, LONG) override { return E_NOTIMPL; }

 private:
  HRESULT Offer(REFIID riid) override { return riid == IID_ITaskFolder ? S_OK : E_NOINTERFACE; }

  static std::wstring ToWide(BSTR text) { return text != nullptr ? text : L"<null>"; }

  // What the Task Scheduler checks before it stores a definition.
  static HRESULT Validate(const std::wstring& path, ITaskDefinition* definition, LONG flags,
                          const VARIANT& user, TASK_LOGON_TYPE logon, TaskValues* values) {
    // Fills values and also rejects null and any definition not made by this double. It must run
    // first, as the next check reads the collected values.
    if (!CollectTaskDefinition(definition, values)) return E_INVALIDARG;
    // Actions are numbered from 1 without gaps and always record their type, so a missing
    // "action1.Type" means there is no action.
    if (FindValue(*values, "action1.Type") == nullptr) return kMissingNode;
    if (logon < TASK_LOGON_NONE || logon > TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD) {
      return E_INVALIDARG;
    }
    // A group logon needs the group.
    if (logon == TASK_LOGON_GROUP && (V_VT(&user) != VT_BSTR || SysStringLen(V_BSTR(&user)) == 0)) {
      return E_INVALIDARG;
    }
    // Existence decides which flag is needed. On an existing task, TASK_CREATE (2) alone gives
    // ERROR_ALREADY_EXISTS; on a missing one, TASK_UPDATE (4) alone gives ERROR_FILE_NOT_FOUND;
    // both together (6) pass in either case.
    bool exists = TaskExists(path);
    if (exists && !(flags & TASK_UPDATE)) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    if (!exists && !(flags & TASK_CREATE)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return S_OK;
  }

  // A VARIANT argument in the file: "KEY.vt=0x8" and, for a string, "KEY=text"
  // (a secret only as "KEY.length=N").
  static void Record(TaskValues* values, const std::string& key, const VARIANT& value,
                     bool secret) {
    char vt[16];
    snprintf(vt, sizeof(vt), "0x%X", (unsigned)V_VT(&value));
    SetValue(values, key + ".vt", vt);
    // Other types leave only their type number, so an empty VARIANT gives just "KEY.vt=0x0".
    if (V_VT(&value) != VT_BSTR) return;
    if (secret) {
      // A password of eight characters is stored as a length of 8, and its text never reaches the
      // file. The length counts UTF-16 units.
      SetValue(values, key + ".length", std::to_string(SysStringLen(V_BSTR(&value))));
    } else {
      // A null BSTR is written as empty text, because ToUtf8 would turn null into "<null>".
      SetValue(values, key, ToUtf8(V_BSTR(&value) ? V_BSTR(&value) : L""));
    }
  }

  std::wstring path_;
};

ITaskFolder* NewFolder(const std::wstring& path) { return new (std::nothrow) SimTaskFolder(path); }

}  // namespace

HRESULT OpenTaskFolder(const std::wstring& base, const wchar_t* path, ITaskFolder** folder) {
  if (folder == nullptr) return E_POINTER;
  *folder = nullptr;
  std::wstring joined;
  HRESULT hr = JoinTaskPath(base, path, &joined);
  if (FAILED(hr)) {
    // The joined path cannot be relied on after a failure, so the caller's text is logged.
    LogFailed("get-folder", path != nullptr ? path : L"<null>", hr);
    return hr;
  }
  // The fault comes before the existence check, so a test can choose the error even for a folder
  // that is not there.
  if (Faulted("tasks-get-folder", "get-folder", joined, &hr)) return hr;
  if (!TaskFolderExists(joined)) {
    LogFailed("get-folder", joined, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *folder = NewFolder(joined);
  if (*folder == nullptr) return E_OUTOFMEMORY;
  // Success is logged only once the object exists, so this line means that the caller received a
  // folder.
  LogLine("tasks get-folder " + Utf8(joined));
  return S_OK;
}

}  // namespace fwsim
