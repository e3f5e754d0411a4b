/*
 * Registers, removes and starts the tray application's logon task through the Task Scheduler's COM
 * interfaces. Each public function enters an apartment, sets the process security, connects to the
 * root folder and walks down through the maker folder to the product folder. Registering creates
 * missing folders and builds a definition from a TaskDefinition plan before storing it; removing
 * works upwards and deletes folders only once they are empty. Results are 0 for success and
 * kFailed otherwise, with the reason logged where the failure happens, so callers pass it on
 * without logging again.
 */
#include "logon_task.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <taskschd.h>

#include <cstdio>

#include "bounded_format.h"
#include "com_owners.h"
#include "log_entry.h"
#include "setup_log.h"
#include "task_definition.h"
#include "task_sdk_gaps.h"

namespace {

// The int functions here give 0 for success, and callers test for nonzero.
const int kFailed = 1;

// The multithreaded apartment of one operation, left when the operation ends.
// Declared before the interfaces of the operation, so it is left after they
// are all released.
class Apartment {
 public:
  // S_FALSE, given when the thread is already in this apartment, is a success too and needs its
  // own CoUninitialize. RPC_E_CHANGED_MODE is a failure and must not be balanced, which is why the
  // destructor looks at the result.
  Apartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~Apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  // A copy would leave the apartment a second time.
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
};

// The format must hold exactly one %x, which takes the result as unsigned: E_ACCESSDENIED is
// logged as 80070005.
void LogResult(const char* format, HRESULT hr) {
  char message[kLogBufferSize];
  FormatBounded(message, sizeof message, format, static_cast<unsigned>(hr));
  WriteSetupLog(message);
}

// Logs a failure that ends the operation and gives the failure value.
int Stop(const char* format, HRESULT hr) {
  LogResult(format, hr);
  return kFailed;
}

// Logs a failure after which the operation goes on.
void LogIfFailed(const char* format, HRESULT hr) {
  if (FAILED(hr)) LogResult(format, hr);
}

// COM gives RPC_E_TOO_LATE when the process security has already been set, explicitly or by COM
// itself, and the callers end their operation on any failure. It therefore has to run after the
// apartment is entered and before the first interface is created.
HRESULT SetProcessSecurity() {
  return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
}

// VARIANT_TRUE is -1, not 1, so a bool is mapped rather than cast.
VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Opens the sub-folder name of parent, or creates it with the default
// security when it cannot be opened.
HRESULT OpenOrCreateFolder(ITaskFolder* parent, const wchar_t* name, ComRef<ITaskFolder>& folder) {
  OwnedBstr path(name);
  // Any failure to open leads to the attempt to create, not just a missing folder; the result the
  // caller sees is then that of CreateFolder.
  if (SUCCEEDED(parent->GetFolder(path.Get(), folder.Out()))) return S_OK;
  OwnedVariant defaultSecurity;
  return parent->CreateFolder(path.Get(), *defaultSecurity.Get(), folder.Out());
}

// Messages for the four steps of counting a folder's contents.
struct CountMessages {
  const char* tasks;
  const char* taskCount;
  const char* folders;
  const char* folderCount;
};

const CountMessages kProductFolderCount = {
    "DeleteTaskScheduler(): Cannot get tasks from Norvane sub folder (%x)",
    "DeleteTaskScheduler(): Cannot get task count from Norvane sub folder (%x)",
    "DeleteTaskScheduler(): Cannot get folders from Norvane sub folder (%x)",
    "DeleteTaskScheduler(): Cannot get folder count from Norvane sub folder (%x)",
};

const CountMessages kMakerFolderCount = {
    "DeleteTaskScheduler(): Cannot get tasks from Norvane folder (%x)",
    "DeleteTaskScheduler(): Cannot get task count from Norvane folder (%x)",
    "DeleteTaskScheduler(): Cannot get folders from Norvane Folder (%x)",
    "DeleteTaskScheduler(): Cannot get folder count from Norvane Folder (%x)",
};

// Counts the tasks (hidden ones included) and sub-folders of folder. Logs
// and gives false when a step fails.
bool CountContents(ITaskFolder* folder, const CountMessages& messages, LONG* taskCount,
                   LONG* folderCount) {
  // The steps run in order until one fails; failure then points to that step's message and hr
  // holds its result. The counts are meaningful only when this gives true.
  ComRef<IRegisteredTaskCollection> tasks;
  // Without this flag hidden tasks would be left out, and a folder that holds one could look empty
  // to RemoveLogonTask.
  HRESULT hr = folder->GetTasks(TASK_ENUM_HIDDEN, tasks.Out());
  const char* failure = nullptr;
  if (FAILED(hr)) {
    failure = messages.tasks;
  } else if (FAILED(hr = tasks->get_Count(taskCount))) {
    failure = messages.taskCount;
  } else {
    ComRef<ITaskFolderCollection> folders;
    if (FAILED(hr = folder->GetFolders(0, folders.Out()))) {
      failure = messages.folders;
    } else if (FAILED(hr = folders->get_Count(folderCount))) {
      failure = messages.folderCount;
    }
  }
  if (failure) LogResult(failure, hr);
  return failure == nullptr;
}

// Registration info and settings: the failures that only get logged, and the
// settings that must take.
int ApplyInfoAndSettings(ITaskDefinition* task, const TaskDefinition& plan) {
  // A put that only labels the task is logged and passed over; one that decides whether the task
  // may start or keep running ends the registration.
  ComRef<IRegistrationInfo> info;
  HRESULT hr = task->get_RegistrationInfo(info.Out());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot get registration info (%x)", hr);
  {
    OwnedBstr author(plan.author), date(plan.date), description(plan.description);
    LogIfFailed("AddTaskScheduler(): Cannot put identification (author) info (%x)",
                info->put_Author(author.Get()));
    LogIfFailed("AddTaskScheduler(): Cannot put registration date (%x)",
                info->put_Date(date.Get()));
    LogIfFailed("AddTaskScheduler(): Cannot put task description (%x)",
                info->put_Description(description.Get()));
  }

  ComRef<ITaskSettings> settings;
  hr = task->get_Settings(settings.Out());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot get task settings pointer (%x)", hr);
  LogIfFailed(
      "AddTaskScheduler(): Cannot put TASK_INSTANCES_PARALLEL (%x)",
      settings->put_MultipleInstances(static_cast<TASK_INSTANCES_POLICY>(plan.multipleInstances)));
  // A new definition refuses to start on batteries and stops when going on them. A put that failed
  // would leave those defaults in force instead of the plan's values, so both are required.
  hr = settings->put_DisallowStartIfOnBatteries(AsVariantBool(plan.disallowStartIfOnBatteries));
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot allow start if on batteries (%x)", hr);
  hr = settings->put_StopIfGoingOnBatteries(AsVariantBool(plan.stopIfGoingOnBatteries));
  if (FAILED(hr)) {
    return Stop("AddTaskScheduler(): Cannot disable stop if going on batteries (%x)", hr);
  }
  OwnedBstr limit(plan.executionTimeLimit);
  // Required as well, because the default limit ends a task after three days.
  hr = settings->put_ExecutionTimeLimit(limit.Get());
  if (FAILED(hr)) {
    return Stop("AddTaskScheduler(): Cannot put execution time limit property (%x)", hr);
  }

  ComRef<IIdleSettings> idle;
  hr = settings->get_IdleSettings(idle.Out());
  if (FAILED(hr)) {
    // The idle settings are optional: failing to get or change them is logged and the registration
    // goes on.
    LogResult("AddTaskScheduler(): Cannot get idle settings interface (%x)", hr);
  } else {
    LogIfFailed("AddTaskScheduler(): Cannot disable StopOnIdleEnd property (%x)",
                idle->put_StopOnIdleEnd(AsVariantBool(plan.stopOnIdleEnd)));
  }
  return 0;
}

// Adds the plan's trigger. Create gives the general ITrigger, while the user and the delay belong
// to ILogonTrigger, so the plan's type must be a logon trigger or the QueryInterface fails.
int ApplyTrigger(ITaskDefinition* task, const TaskDefinition& plan) {
  ComRef<ITriggerCollection> triggers;
  HRESULT hr = task->get_Triggers(triggers.Out());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot get trigger collection (%x)", hr);
  ComRef<ITrigger> trigger;
  hr = triggers->Create(static_cast<TASK_TRIGGER_TYPE2>(plan.triggerType), trigger.Out());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot create the triger (%x)", hr);
  ComRef<ILogonTrigger> logon;
  hr = trigger->QueryInterface(kLogonTriggerInterface, logon.OutVoid());
  if (FAILED(hr)) {
    return Stop("AddTaskScheduler(): QueryInterface call failed for ILogonTrigger (%x)", hr);
  }
  OwnedBstr user(plan.triggerUserId), delay(plan.triggerDelay);
  hr = logon->put_UserId(user.Get());
  if (FAILED(hr)) {
    return Stop("AddTaskScheduler(): Cannot put user ID (any user) to logon trigge (%x)", hr);
  }
  hr = logon->put_Delay(delay.Get());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot set delay time for task startr (%x)", hr);
  return 0;
}

// Adds the plan's action in the same manner as the trigger: path and arguments belong to
// IExecAction, which only an action of the exec type offers.
int ApplyAction(ITaskDefinition* task, const TaskDefinition& plan) {
  ComRef<IActionCollection> actions;
  HRESULT hr = task->get_Actions(actions.Out());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot get Task collection pointer (%x)", hr);
  ComRef<IAction> action;
  hr = actions->Create(static_cast<TASK_ACTION_TYPE>(plan.actionType), action.Out());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot create the action (%x)", hr);
  ComRef<IExecAction> exec;
  hr = action->QueryInterface(IID_IExecAction, exec.OutVoid());
  if (FAILED(hr)) {
    return Stop("AddTaskScheduler(): QueryInterface call failed for IExecAction (%x)", hr);
  }
  OwnedBstr path(plan.actionPath), arguments(plan.actionArguments);
  hr = exec->put_Path(path.Get());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot put path of executable (%x)", hr);
  hr = exec->put_Arguments(arguments.Get());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot put arguments of executable (%x)", hr);
  return 0;
}

// The log lines of the connection, by operation.
struct ConnectMessages {
  const char* create;
  const char* connect;
  const char* root;
};

const ConnectMessages kAddMessages = {
    "AddTaskScheduler(): Failed to create an instance of ITaskService (%x)",
    "AddTaskScheduler(): ITaskService::Connect failed (%x)",
    "AddTaskScheduler(): Cannot get Root Task Folder pointer (%x)",
};
const ConnectMessages kDeleteMessages = {
    "DeleteTaskScheduler(): Failed to create an instance of ITaskService (%x)",
    "DeleteTaskScheduler(): ITaskService::Connect failed (%x)",
    "DeleteTaskScheduler(): Cannot get Root Task Folder pointer (%x)",
};
const ConnectMessages kRunMessages = {
    "RunLogonTaskInSession(): Failed to create an instance of ITaskService (%x)\n",
    "RunLogonTaskInSession(): ITaskService::Connect failed (%x)\n",
    "RunLogonTaskInSession(): Cannot get Root Task Folder pointer (%x)\n",
};

// Creates the Task Scheduler service, connects to the local one as the
// current user and opens the root folder. 0 when done, else the failure
// (logged).
int ConnectToRoot(const ConnectMessages& messages, ComRef<ITaskService>& service,
                  ComRef<ITaskFolder>& root) {
  HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, service.OutVoid());
  if (FAILED(hr)) return Stop(messages.create, hr);
  {
    // Four empty variants select the local computer and the caller's own identity; the block ends
    // their life right after the call.
    OwnedVariant server, user, domain, password;
    hr = service->Connect(*server.Get(), *user.Get(), *domain.Get(), *password.Get());
  }
  if (FAILED(hr)) return Stop(messages.connect, hr);
  OwnedBstr rootPath(L"\\");
  hr = service->GetFolder(rootPath.Get(), root.Out());
  if (FAILED(hr)) return Stop(messages.root, hr);
  return 0;
}

// Security, the Program Files path and the plan are settled before the scheduler is contacted, so
// a failure there leaves existing folders and tasks as they were.
int RegisterLogonTask() {
  HRESULT hr = SetProcessSecurity();
  if (FAILED(hr)) return Stop("AddTaskScheduler(): CoInitialSecurity failed failed (%x)\n", hr);

  wchar_t programFiles[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE)) {
    WriteSetupLog("AddTaskScheduler(): Cannot get Program Files folder");
    return kFailed;
  }
  TaskDefinition plan;
  if (!BuildTaskDefinition(programFiles, &plan)) {
    WriteSetupLog("AddTaskScheduler(): Path of executable is too long");
    return kFailed;
  }

  ComRef<ITaskService> service;
  ComRef<ITaskFolder> root;
  if (ConnectToRoot(kAddMessages, service, root) != 0) return kFailed;

  ComRef<ITaskFolder> maker;
  hr = OpenOrCreateFolder(root.Get(), kMakerFolder, maker);
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot create Norvane Task Folder (%x)", hr);
  // An opened sub-folder holds its own reference, so the parent can be released as soon as the
  // child is there. The same goes for maker and service below.
  root.Reset();

  ComRef<ITaskFolder> product;
  hr = OpenOrCreateFolder(maker.Get(), kProductName, product);
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot create Norvane Task Sub Folder (%x)", hr);
  maker.Reset();

  OwnedBstr taskName(kTaskName);
  // The result is ignored because on a first install there is nothing to delete.
  product->DeleteTask(taskName.Get(), 0);  // a task of an earlier install, if any

  ComRef<ITaskDefinition> task;
  hr = service->NewTask(0, task.Out());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Failed to create a task definition (%x)", hr);
  service.Reset();

  // The first step that fails skips the rest; it has already logged its reason.
  int failed = ApplyInfoAndSettings(task.Get(), plan);
  if (!failed) failed = ApplyTrigger(task.Get(), plan);
  if (!failed) failed = ApplyAction(task.Get(), plan);
  if (failed) return failed;

  ComRef<IPrincipal> principal;
  hr = task->get_Principal(principal.Out());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Cannot get pincipal interface (%x)", hr);
  {
    OwnedBstr principalId(plan.principalId);
    // A failure here is not checked; the account the task is registered for is passed separately
    // to RegisterTaskDefinition.
    principal->put_Id(principalId.Get());
  }

  OwnedVariant user, password, security;
  // The password variant stays empty, as the plan registers for a group. Both strings must be in
  // place before the call, and a string that cannot be set is reported as out of memory.
  if (!user.SetString(plan.registrationUser) || !security.SetString(plan.securityDescriptor)) {
    return Stop("AddTaskScheduler(): Error saveing the Task (%x)", E_OUTOFMEMORY);
  }
  ComRef<IRegisteredTask> registered;
  // Until this call the definition exists only in memory; this stores it under the task name in
  // the product folder.
  hr = product->RegisterTaskDefinition(
      taskName.Get(), task.Get(), plan.registrationFlags, *user.Get(), *password.Get(),
      static_cast<TASK_LOGON_TYPE>(plan.logonType), *security.Get(), registered.Out());
  if (FAILED(hr)) return Stop("AddTaskScheduler(): Error saveing the Task (%x)", hr);
  return 0;
}

// Removes the task, then the product folder, then the maker folder, each folder only when its
// count shows no task and no sub-folder. A folder with other contents is left alone and counts as
// success.
int RemoveLogonTask(const wchar_t* makerName) {
  HRESULT hr = SetProcessSecurity();
  if (FAILED(hr)) return Stop("DeleteTaskScheduler(): CoInitialSecurity failed failed (%x)\n", hr);

  ComRef<ITaskService> service;
  ComRef<ITaskFolder> root;
  if (ConnectToRoot(kDeleteMessages, service, root) != 0) return kFailed;

  // Folders that cannot be opened hold nothing to remove.
  OwnedBstr makerPath(makerName), productPath(kProductName), taskName(kTaskName);
  ComRef<ITaskFolder> maker;
  if (FAILED(root->GetFolder(makerPath.Get(), maker.Out()))) return 0;
  ComRef<ITaskFolder> product;
  if (FAILED(maker->GetFolder(productPath.Get(), product.Out()))) return 0;

  // The result is not checked: a task that is still there shows up in the count below and keeps
  // its folder.
  product->DeleteTask(taskName.Get(), 0);

  LONG tasks = 0;
  LONG folders = 0;
  // A failed count ends the removal, since a folder must not be deleted without knowing that it is
  // empty.
  if (!CountContents(product.Get(), kProductFolderCount, &tasks, &folders)) return kFailed;
  if (tasks != 0 || folders != 0) return 0;  // the product folder still holds something
  // Lets go of the folder before its parent deletes it by name.
  product.Reset();
  maker->DeleteFolder(productPath.Get(), 0);

  // Counts afresh into the same variables. If the product folder is still there, or another one
  // lies beside it, folders is at least 1 and the maker folder stays.
  if (!CountContents(maker.Get(), kMakerFolderCount, &tasks, &folders)) return kFailed;
  if (tasks == 0 && folders == 0) root->DeleteFolder(makerPath.Get(), 0);
  return 0;
}

}  // namespace

// The work is a separate function so that its interfaces are released on return, before the
// apartment's destructor leaves COM.
int AddTaskScheduler() {
  Apartment apartment;
  if (FAILED(apartment.Result())) {
    return Stop("AddTaskScheduler(): CoInitializeEx failed (%x)\n", apartment.Result());
  }
  return RegisterLogonTask();
}

int DeleteTaskScheduler(int currentFolder) {
  Apartment apartment;
  if (FAILED(apartment.Result())) {
    return Stop("DeleteTaskScheduler(): CoInitializeEx failed (%x)\n", apartment.Result());
  }
  // The flag picks the folder name only; the same removal serves the current and the former maker
  // folder.
  return RemoveLogonTask(TaskMakerFolder(currentFolder));
}

int RunLogonTaskInSession(unsigned long session) {
  // Here the interfaces live in the same function, so the apartment must stay declared first:
  // locals are destroyed in reverse order, and it goes last.
  Apartment apartment;
  if (FAILED(apartment.Result())) {
    return Stop("RunLogonTaskInSession(): CoInitializeEx failed (%x)\n", apartment.Result());
  }
  HRESULT hr = SetProcessSecurity();
  if (FAILED(hr)) return Stop("RunLogonTaskInSession(): CoInitialSecurity failed (%x)\n", hr);
  ComRef<ITaskService> service;
  ComRef<ITaskFolder> root;
  if (ConnectToRoot(kRunMessages, service, root) != 0) return kFailed;
  ComRef<ITaskFolder> maker;
  ComRef<ITaskFolder> product;
  ComRef<IRegisteredTask> task;
  OwnedBstr makerPath(kMakerFolder), productPath(kProductName), taskName(kTaskName);
  hr = root->GetFolder(makerPath.Get(), maker.Out());
  // Each step runs only if the one before it succeeded, so hr keeps the first failure and a single
  // message covers a missing folder as well as a missing task.
  if (SUCCEEDED(hr)) hr = maker->GetFolder(productPath.Get(), product.Out());
  if (SUCCEEDED(hr)) hr = product->GetTask(taskName.Get(), task.Out());
  if (FAILED(hr)) return Stop("RunLogonTaskInSession(): Cannot get the task (%x)\n", hr);
  // No parameters and no user: the task's own arguments, as whoever is
  // logged on to the session.
  OwnedVariant parameters;
  OwnedBstr user(L"");
  ComRef<IRunningTask> running;
  // The flag makes RunEx use the session number passed with it. Success means the start was
  // accepted; nothing here waits for the program or watches it.
  hr = task->RunEx(*parameters.Get(), kTaskRunUseSessionId, static_cast<LONG>(session),
                   user.Get(), running.Out());
  if (FAILED(hr)) return Stop("RunLogonTaskInSession(): IRegisteredTask::RunEx failed (%x)\n", hr);
  return 0;
}
