// Registration and removal of the logon task against the simulated Task
// Scheduler, with the setup log read back entry by entry.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "import_hook.h"
#include "logon_task.h"
#include "task_definition.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Compares whole lines, which matters for the call list: "tasks get-folder \Norvane" does not
// match the same call ending in "failed 0x80070002", so a hit also shows that the call was not
// recorded as failed.
bool Contains(const Lines& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

bool AnyStartsWith(const Lines& lines, const std::string& prefix) {
  for (const std::string& l : lines) {
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

const wchar_t kSetupLogFolder[] = L"C:\\Preloadbay\\Logs";
const wchar_t kDefaultProgramFiles[] = L"C:\\Program Files";

// The setup log's entries, time stamps checked and removed; CR LF read back
// as "\n", so an entry shows whether its message ended with a line end.
Lines SetupLogEntries() {
  // A stamp marks where an entry begins, because a message may lack a line end and the next entry
  // then follows on the same line. Splitting at line ends would merge such entries.
  static const std::regex stamp(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )");
  std::string text = ReadBytes(std::wstring(kSetupLogFolder) + L"\\AmbriskSetup.log");
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  Lines entries;
  auto begin = std::sregex_iterator(plain.begin(), plain.end(), stamp);
  std::vector<size_t> starts;
  std::vector<size_t> lengths;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    starts.push_back(static_cast<size_t>(it->position()));
    lengths.push_back(static_cast<size_t>(it->length()));
  }
  // An empty log gives no entries and is accepted. Otherwise a stamp must stand at position 0, or
  // text before it would be lost without notice.
  EXPECT_TRUE(plain.empty() || (!starts.empty() && starts[0] == 0)) << "text before a time stamp";
  // Each message runs from the end of its stamp to the start of the next stamp, the last one to
  // the end of the text. With "[stamp] a[stamp] b\n" and stamps of 22 characters, starts are 0 and
  // 23, and the entries are the ranges 22 to 23, "a", and 45 to 47, "b\n".
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t from = starts[i] + lengths[i];
    size_t to = i + 1 < starts.size() ? starts[i + 1] : plain.size();
    entries.push_back(plain.substr(from, to - from));
  }
  return entries;
}

// Where SHGetSpecialFolderPathW finds the program-files folder.
void SetProgramFilesFolder(const std::wstring& folder) {
  HKEY key;
  // A failed ASSERT leaves this helper but not the test that called it; the test runs on, already
  // marked as failed, with the former folder still in the registry.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: an empty folder name is written as 2 bytes,
  // which one test uses to make the lookup fail.
  RegSetValueExW(key, L"ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// The definition the setup action registers, from the portable code, which
// tests/native/task_definition_test.cpp checks value by value. What is
// checked here is that each value reaches its own property of the Task
// Scheduler, with its own type.
TaskDefinition Registered() {
  TaskDefinition d;
  BuildTaskDefinition(kDefaultProgramFiles, &d);
  return d;
}

// ASCII text of a definition's value; "<null>" as the double writes an empty
// VARIANT.
std::string Text(const wchar_t* value) {
  if (value == nullptr) return "<null>";
  std::string text;
  for (; *value != L'\0'; ++value) text += static_cast<char>(*value);
  return text;
}
std::string Text(bool value) { return value ? "true" : "false"; }
std::string Text(int value) { return std::to_string(value); }

// One part of the definition: the interface the registration gets (the
// trigger and the action made in it, of a type) and the values it puts
// there, in the registration's order, as "key=value".
struct Part {
  std::string name;
  std::string made;  // "trigger" or "action", or empty
  int type;
  Lines values;
};

std::vector<Part> Parts(const TaskDefinition& d) {
  return {{"RegistrationInfo", "", 0,
           {"info.Author=" + Text(d.author), "info.Date=" + Text(d.date),
            "info.Description=" + Text(d.description)}},
          {"Settings", "", 0,
           {"settings.MultipleInstances=" + Text(d.multipleInstances),
            "settings.DisallowStartIfOnBatteries=" + Text(d.disallowStartIfOnBatteries),
            "settings.StopIfGoingOnBatteries=" + Text(d.stopIfGoingOnBatteries),
            "settings.ExecutionTimeLimit=" + Text(d.executionTimeLimit)}},
          {"IdleSettings", "", 0, {"idle.StopOnIdleEnd=" + Text(d.stopOnIdleEnd)}},
          {"Triggers", "trigger", d.triggerType,
           {"trigger.UserId=" + Text(d.triggerUserId), "trigger.Delay=" + Text(d.triggerDelay)}},
          {"Actions", "action", d.actionType,
           {"action.Path=" + Text(d.actionPath), "action.Arguments=" + Text(d.actionArguments)}},
          {"Principal", "", 0, {"principal.Id=" + Text(d.principalId)}}};
}

// The double's call log of the definition's parts, from "tasks get
// RegistrationInfo" to the last put.
Lines PartCalls(const TaskDefinition& d) {
  Lines calls;
  for (const Part& part : Parts(d)) {
    calls.push_back("tasks get " + part.name);
    if (!part.made.empty()) calls.push_back("tasks create-" + part.made + " type=" + Text(part.type));
    for (const std::string& value : part.values) calls.push_back("tasks put " + value);
  }
  return calls;
}

// The task as the double stores it: the registration's own values (a string
// user, no password, a string security descriptor), then each part's, the
// one trigger and the one action numbered 1 with their types.
std::string StoredTask(const TaskDefinition& d) {
  std::string text = "registration.flags=" + Text(d.registrationFlags) +
                     "\nregistration.logonType=" + Text(d.logonType) +
                     "\nregistration.user.vt=0x8\nregistration.user=" + Text(d.registrationUser) +
                     "\nregistration.password.vt=0x0\nregistration.sddl.vt=0x8\nregistration.sddl=" +
                     Text(d.securityDescriptor) + "\n";
  for (const Part& part : Parts(d)) {
    if (!part.made.empty()) text += part.made + "1.Type=" + Text(part.type) + "\n";
    for (const std::string& value : part.values) {
      text += part.made.empty() ? value : part.made + "1" + value.substr(part.made.size());
      text += "\n";
    }
  }
  return text;
}

// The stored definition without the lines of one key.
std::string TaskFileWithout(const std::string& key) {
  std::string kept;
  size_t start = 0;
  const std::string text = StoredTask(Registered());
  while (start < text.size()) {
    size_t end = text.find('\n', start) + 1;
    std::string line = text.substr(start, end - start);
    if (line.rfind(key + "=", 0) != 0) kept += line;
    start = end;
  }
  return kept;
}

// The double's Task Scheduler tree in the state folder: folders are
// directories, tasks are files.
class TaskTree {
 public:
  explicit TaskTree(const SimulatedFirmware& sim) : root_(sim.Folder() + L"\\tasks") {}

  std::wstring Path(const std::wstring& relative) const {
    return relative.empty() ? root_ : root_ + L"\\" + relative;
  }
  bool Has(const std::wstring& relative) const { return FileExists(Path(relative)); }
  std::string Task(const std::wstring& relative) const { return ReadBytes(Path(relative)); }
  void AddFolder(const std::wstring& relative) const { MakeFolder(Path(relative)); }
  // A task the setup action did not make; hidden ones are left out of a
  // folder's count unless hidden tasks are asked for.
  void AddTask(const std::wstring& relative, bool hidden = false) const {
    std::wstring path = Path(relative);
    std::wstring folder = path.substr(0, path.rfind(L'\\'));
    MakeFolder(folder);
    // This content is unlike kTaskFile, so a registration that left the old file in place or
    // merged with it shows up in a comparison.
    WriteBytes(path, std::string("registration.flags=6\naction1.Type=0\naction1.Path=C:\\x.exe\n") +
                         (hidden ? "settings.Hidden=true\n" : ""));
  }

 private:
  std::wstring root_;
};

const wchar_t kOurTask[] = L"Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon";
// Same product folder and task name under another maker folder. The tests show the split of work:
// DeleteTaskScheduler(0) clears this location, DeleteTaskScheduler(1) the one of kOurTask.
const wchar_t kFormerTask[] = L"Corvanta\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon";

// The apartment calls of the code under test: each successful entry must be
// matched by one exit, and a failed entry by none.
int apartmentsEntered = 0;
// Globals, because the replacements are plain functions with COM's signatures and have no object
// to hold state. ComObserver resets them, and tests whose loops check the counts per case reset
// the counts themselves.
int apartmentsLeft = 0;
HRESULT enterFailure = S_OK;
void* realEnter = nullptr;
void* realLeave = nullptr;

HRESULT WINAPI ObservedEnter(void* reserved, DWORD model) {
  // Returns before the real function runs, so the thread enters no apartment and the count stays;
  // a later CoUninitialize by the code under test would then show as an exit without an entry.
  if (FAILED(enterFailure)) return enterFailure;
  using Enter = HRESULT(WINAPI*)(void*, DWORD);
  HRESULT hr = reinterpret_cast<Enter>(realEnter)(reserved, model);
  // SUCCEEDED also takes in S_FALSE, the result when the thread has already entered COM, which
  // needs its own CoUninitialize as well.
  if (SUCCEEDED(hr)) ++apartmentsEntered;
  return hr;
}

void WINAPI ObservedLeave() {
  ++apartmentsLeft;
  reinterpret_cast<void(WINAPI*)()>(realLeave)();
}

// CoInitializeSecurity, observed and made to fail on request.
struct SecurityCall {
  LONG authServices;
  DWORD authnLevel;
  DWORD impLevel;
  DWORD capabilities;
};
std::vector<SecurityCall> securityCalls;
HRESULT securityFailure = S_OK;
void* realSecurity = nullptr;

HRESULT WINAPI ObservedSecurity(PSECURITY_DESCRIPTOR descriptor, LONG authServices,
                                SOLE_AUTHENTICATION_SERVICE* services, void* reserved1,
                                DWORD authnLevel, DWORD impLevel, void* authList,
                                DWORD capabilities, void* reserved3) {
  // Recorded before the failure check, so a call that is made to fail still appears in the list;
  // FailedSecurityStopsBothOperations counts two such calls.
  securityCalls.push_back({authServices, authnLevel, impLevel, capabilities});
  if (FAILED(securityFailure)) return securityFailure;
  using Security = HRESULT(WINAPI*)(PSECURITY_DESCRIPTOR, LONG, SOLE_AUTHENTICATION_SERVICE*, void*,
                                    DWORD, DWORD, void*, DWORD, void*);
  return reinterpret_cast<Security>(realSecurity)(descriptor, authServices, services, reserved1,
                                                  authnLevel, impLevel, authList, capabilities,
                                                  reserved3);
}

// Observes the COM entry, exit and security calls of the code under test for
// the life of the object.
class ComObserver {
 public:
  // The hooks are members, so they are in place before the body fetches the originals. No COM call
  // of the code under test may run between the two, as the replacements would use a pointer not
  // yet set. The state is shared, so there can be just one observer at a time.
  ComObserver()
      : enter_("ole32.dll", "CoInitializeEx", reinterpret_cast<void*>(&ObservedEnter)),
        leave_("ole32.dll", "CoUninitialize", reinterpret_cast<void*>(&ObservedLeave)),
        security_("ole32.dll", "CoInitializeSecurity", reinterpret_cast<void*>(&ObservedSecurity)) {
    realEnter = enter_.Original();
    realLeave = leave_.Original();
    realSecurity = security_.Original();
    apartmentsEntered = apartmentsLeft = 0;
    enterFailure = securityFailure = S_OK;
    securityCalls.clear();
  }
  bool Installed() const {
    return enter_.Installed() && leave_.Installed() && security_.Installed();
  }

 private:
  ImportHook enter_;
  ImportHook leave_;
  ImportHook security_;
};

class LogonTask : public testing::Test {
 protected:
  void SetUp() override {
    RemoveTree(L"C:\\Preloadbay");
    // The setup log is written just where its folder exists. Without it the log would stay empty,
    // and tests that expect no entries would pass whatever happened.
    MakeFolder(kSetupLogFolder);
    SetProgramFilesFolder(kDefaultProgramFiles);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its hooks;
    // TearDown still runs.
    ASSERT_TRUE(com.Installed());
  }
  void TearDown() override {
    // The value is machine-wide and outlives the process, and one test points it at other folders.
    SetProgramFilesFolder(kDefaultProgramFiles);
    RemoveTree(L"C:\\Preloadbay");
  }

  void ExpectApartmentsBalanced(int entered) {
    EXPECT_EQ(apartmentsEntered, entered);
    EXPECT_EQ(apartmentsLeft, entered);
  }

  // Members are built in this order and destroyed in reverse: the hooks come out before the
  // simulated firmware goes. gtest makes a new fixture object for each test, so both start fresh.
  SimulatedFirmware sim;
  ComObserver com;
};

}  // namespace

TEST_F(LogonTask, FailedApartmentEntryIsLoggedAndNotLeft) {
  // Set here, after the fixture's observer has cleared it. The entries carry the code in hex,
  // 80010106 for RPC_E_CHANGED_MODE, and end in "\n", unlike the messages of the later steps.
  enterFailure = RPC_E_CHANGED_MODE;
  // The tests hold AddTaskScheduler to any nonzero value on failure, but DeleteTaskScheduler to
  // exactly 1.
  EXPECT_NE(AddTaskScheduler(), 0);
  EXPECT_EQ(DeleteTaskScheduler(1), 1);
  EXPECT_EQ(SetupLogEntries(),
            (Lines{"AddTaskScheduler(): CoInitializeEx failed (80010106)\n",
                   "DeleteTaskScheduler(): CoInitializeEx failed (80010106)\n"}));
  ExpectApartmentsBalanced(0);
  EXPECT_TRUE(securityCalls.empty());
}

TEST_F(LogonTask, FailedSecurityStopsBothOperations) {
  securityFailure = RPC_E_TOO_LATE;
  EXPECT_NE(AddTaskScheduler(), 0);
  EXPECT_EQ(DeleteTaskScheduler(0), 1);
  EXPECT_EQ(SetupLogEntries(),
            (Lines{"AddTaskScheduler(): CoInitialSecurity failed failed (80010119)\n",
                   "DeleteTaskScheduler(): CoInitialSecurity failed failed (80010119)\n"}));
  // Security is set up after the apartment is entered, so both operations have one to leave
  // although they stop early.
  ExpectApartmentsBalanced(2);
  ASSERT_EQ(securityCalls.size(), 2u);
  for (const SecurityCall& call : securityCalls) {
    EXPECT_EQ(call.authServices, -1);
    EXPECT_EQ(call.authnLevel, static_cast<DWORD>(RPC_C_AUTHN_LEVEL_PKT_PRIVACY));
    EXPECT_EQ(call.impLevel, static_cast<DWORD>(RPC_C_IMP_LEVEL_IMPERSONATE));
    EXPECT_EQ(call.capabilities, static_cast<DWORD>(EOAC_NONE));
  }
}

TEST_F(LogonTask, NoTaskWithoutAProgramPathThatFits) {
  const std::wstring suffix = L"\\Norvane\\Norvane Ambrisk\\Ambrisk.exe";
  // The suffix has 36 characters, so longest is 260 - 1 - 36 = 223. The folder in fits has 3 + 220
  // = 223 and gives a path of 259 plus terminator; tooLong has 224 and gives 260, one more than
  // the buffer can take with its terminator.
  const size_t longest = MAX_PATH - 1 - suffix.size();  // with the terminator, the buffer is full
  const std::wstring fits = L"C:\\" + std::wstring(longest - 3, L'p');
  const std::wstring tooLong = L"C:\\" + std::wstring(longest - 2, L'q');
  MakeFolder(fits);
  MakeFolder(tooLong);
  struct Case {
    const char* name;
    std::wstring folder;
    const char* entry;  // nullptr: the task is registered
  } cases[] = {
      {"folder cannot be read", L"", "AddTaskScheduler(): Cannot get Program Files folder"},
      {"path one unit too long", tooLong, "AddTaskScheduler(): Path of executable is too long"},
      {"path fills the buffer exactly", fits, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTree(kSetupLogFolder);
    MakeFolder(kSetupLogFolder);
    SimulatedFirmware local;
    TaskTree tree(local);
    SetProgramFilesFolder(c.folder);
    // The counts add up over the fixture's life, so without this the second case would see 2
    // instead of 1.
    apartmentsEntered = apartmentsLeft = 0;
    if (c.entry != nullptr) {
      EXPECT_NE(AddTaskScheduler(), 0);
      EXPECT_EQ(SetupLogEntries(), (Lines{c.entry}));
      EXPECT_EQ(local.Calls(), Lines{});  // the scheduler was never asked
    } else {
      EXPECT_EQ(AddTaskScheduler(), 0);
      EXPECT_EQ(SetupLogEntries(), Lines{});
      std::string path(fits.begin(), fits.end());  // ASCII
      // The line ends around the text pin it as a complete line: a cut or longer path would not be
      // found.
      EXPECT_NE(tree.Task(kOurTask).find("\naction1.Path=" + path +
                                         "\\Norvane\\Norvane Ambrisk\\Ambrisk.exe\n"),
                std::string::npos);
    }
    // One entry even for the refused paths: the path is checked after the apartment is entered.
    ExpectApartmentsBalanced(1);
  }
  // These lie directly in C:\, where TearDown does not reach.
  RemoveTree(fits);
  RemoveTree(tooLong);
}

TEST_F(LogonTask, RegistersTheWholeDefinitionInNewFolders) {
  TaskTree tree(sim);
  EXPECT_EQ(AddTaskScheduler(), 0);
  EXPECT_EQ(tree.Task(kOurTask), StoredTask(Registered()));
  EXPECT_EQ(SetupLogEntries(), Lines{});
  const TaskDefinition d = Registered();
  Lines expected = {"tasks create",
                    "tasks connect server=vt=0x0 user=vt=0x0 domain=vt=0x0 password=vt=0x0",
                    "tasks get-folder \\",
                    "tasks get-folder \\Norvane failed 0x80070002",
                    "tasks create-folder \\Norvane sddl=vt=0x0",
                    "tasks get-folder \\Norvane\\Norvane Ambrisk failed 0x80070002",
                    "tasks create-folder \\Norvane\\Norvane Ambrisk sddl=vt=0x0",
                    "tasks delete-task \\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon "
                    "failed 0x80070002",
                    "tasks new-task flags=0"};
  for (const std::string& call : PartCalls(d)) expected.push_back(call);
  expected.push_back("tasks register \\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon flags=" +
                     Text(d.registrationFlags) + " logon=" + Text(d.logonType) +
                     " user=vt=0x8 \"" + Text(d.registrationUser) +
                     "\" password=vt=0x0 sddl=vt=0x8 \"" + Text(d.securityDescriptor) + "\"");
  EXPECT_EQ(sim.Calls(), expected);
  ExpectApartmentsBalanced(1);
  ASSERT_EQ(securityCalls.size(), 1u);
  EXPECT_EQ(securityCalls[0].authServices, -1);
  EXPECT_EQ(securityCalls[0].authnLevel, static_cast<DWORD>(RPC_C_AUTHN_LEVEL_PKT_PRIVACY));
  EXPECT_EQ(securityCalls[0].impLevel, static_cast<DWORD>(RPC_C_IMP_LEVEL_IMPERSONATE));
  EXPECT_EQ(securityCalls[0].capabilities, static_cast<DWORD>(EOAC_NONE));
}

TEST_F(LogonTask, ReplacesTheTaskAndReusesTheFolders) {
  TaskTree tree(sim);
  tree.AddTask(kOurTask);
  tree.AddTask(L"Norvane\\Other");
  EXPECT_EQ(AddTaskScheduler(), 0);
  EXPECT_EQ(tree.Task(kOurTask), StoredTask(Registered()));  // nothing of the former task is left
  EXPECT_TRUE(tree.Has(L"Norvane\\Other"));
  Lines calls = sim.Calls();
  EXPECT_TRUE(Contains(calls, "tasks get-folder \\Norvane"));
  EXPECT_TRUE(Contains(calls, "tasks get-folder \\Norvane\\Norvane Ambrisk"));
  EXPECT_TRUE(Contains(calls,
                       "tasks delete-task \\Norvane\\Norvane Ambrisk\\"
                       "Norvane Ambrisk Start at Logon flags=0"));
  for (const std::string& line : calls) EXPECT_EQ(line.find("create-folder"), std::string::npos);
  EXPECT_EQ(SetupLogEntries(), Lines{});
}

TEST_F(LogonTask, RegistrationStopsAtEachStepThatMustTake) {
  // Each case makes one call fail and expects the same outcome: a nonzero result, one log entry,
  // no task, and the apartment left. The rows follow the order of the calls in
  // RegistersTheWholeDefinitionInNewFolders.
  struct Case {
    // The failing call, the HRESULT it gives and, where there is one, the folder, object or
    // property it is limited to.
    const char* fault;
    // Compared to the letter, spelling included. The code comes out in lower case: 0x8007000E in
    // the fault is (8007000e) here.
    const char* entry;
    // Whether the product folder exists afterwards: false up to the failed creation of that folder
    // itself, true from the creation of the task definition on.
    bool foldersMade;
  } cases[] = {
      {"tasks-create 0x80040154",
       "AddTaskScheduler(): Failed to create an instance of ITaskService (80040154)", false},
      {"tasks-connect 0x80070005", "AddTaskScheduler(): ITaskService::Connect failed (80070005)",
       false},
      {"tasks-get-folder 0x80070005 \\",
       "AddTaskScheduler(): Cannot get Root Task Folder pointer (80070005)", false},
      {"tasks-create-folder 0x80070005 \\Norvane",
       "AddTaskScheduler(): Cannot create Norvane Task Folder (80070005)", false},
      {"tasks-create-folder 0x80070005 \\Norvane\\Norvane Ambrisk",
       "AddTaskScheduler(): Cannot create Norvane Task Sub Folder (80070005)", false},
      {"tasks-new-task 0x8007000E",
       "AddTaskScheduler(): Failed to create a task definition (8007000e)", true},
      {"tasks-get 0x80004005 RegistrationInfo",
       "AddTaskScheduler(): Cannot get registration info (80004005)", true},
      {"tasks-get 0x80004005 Settings",
       "AddTaskScheduler(): Cannot get task settings pointer (80004005)", true},
      {"tasks-put 0x80070057 settings.DisallowStartIfOnBatteries",
       "AddTaskScheduler(): Cannot allow start if on batteries (80070057)", true},
      {"tasks-put 0x80070057 settings.StopIfGoingOnBatteries",
       "AddTaskScheduler(): Cannot disable stop if going on batteries (80070057)", true},
      {"tasks-put 0x80070057 settings.ExecutionTimeLimit",
       "AddTaskScheduler(): Cannot put execution time limit property (80070057)", true},
      {"tasks-get 0x80004005 Triggers",
       "AddTaskScheduler(): Cannot get trigger collection (80004005)", true},
      {"tasks-create-trigger 0x80004001", "AddTaskScheduler(): Cannot create the triger (80004001)",
       true},
      {"tasks-query 0x80004002 ILogonTrigger",
       "AddTaskScheduler(): QueryInterface call failed for ILogonTrigger (80004002)", true},
      {"tasks-put 0x80070057 trigger.UserId",
       "AddTaskScheduler(): Cannot put user ID (any user) to logon trigge (80070057)", true},
      {"tasks-put 0x80070057 trigger.Delay",
       "AddTaskScheduler(): Cannot set delay time for task startr (80070057)", true},
      {"tasks-get 0x80004005 Actions",
       "AddTaskScheduler(): Cannot get Task collection pointer (80004005)", true},
      {"tasks-create-action 0x80004001", "AddTaskScheduler(): Cannot create the action (80004001)",
       true},
      {"tasks-query 0x80004002 IExecAction",
       "AddTaskScheduler(): QueryInterface call failed for IExecAction (80004002)", true},
      {"tasks-put 0x80070057 action.Path",
       "AddTaskScheduler(): Cannot put path of executable (80070057)", true},
      {"tasks-put 0x80070057 action.Arguments",
       "AddTaskScheduler(): Cannot put arguments of executable (80070057)", true},
      {"tasks-get 0x80004005 Principal",
       "AddTaskScheduler(): Cannot get pincipal interface (80004005)", true},
      {"tasks-register 0x80041318", "AddTaskScheduler(): Error saveing the Task (80041318)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    RemoveTree(kSetupLogFolder);
    MakeFolder(kSetupLogFolder);
    SimulatedFirmware local;
    TaskTree tree(local);
    local.AddFault(c.fault);
    apartmentsEntered = apartmentsLeft = 0;
    EXPECT_NE(AddTaskScheduler(), 0);
    EXPECT_EQ(SetupLogEntries(), (Lines{c.entry}));
    EXPECT_FALSE(tree.Has(kOurTask));
    EXPECT_EQ(tree.Has(L"Norvane\\Norvane Ambrisk"), c.foldersMade);  // made folders stay
    ExpectApartmentsBalanced(1);
  }
}

TEST_F(LogonTask, RegistrationLogsAndGoesOnPastTheOptionalSteps) {
  struct Case {
    const char* fault;
    const char* entry;       // nullptr: the failure is not looked at
    const char* missingKey;  // the value that is then not stored
  } cases[] = {
      {"tasks-put 0x80004005 info.Author",
       "AddTaskScheduler(): Cannot put identification (author) info (80004005)", "info.Author"},
      {"tasks-put 0x80004005 info.Date",
       "AddTaskScheduler(): Cannot put registration date (80004005)", "info.Date"},
      {"tasks-put 0x80004005 info.Description",
       "AddTaskScheduler(): Cannot put task description (80004005)", "info.Description"},
      {"tasks-put 0x80004005 settings.MultipleInstances",
       "AddTaskScheduler(): Cannot put TASK_INSTANCES_PARALLEL (80004005)",
       "settings.MultipleInstances"},
      {"tasks-get 0x80004002 IdleSettings",
       "AddTaskScheduler(): Cannot get idle settings interface (80004002)", "idle.StopOnIdleEnd"},
      {"tasks-put 0x80004005 idle.StopOnIdleEnd",
       "AddTaskScheduler(): Cannot disable StopOnIdleEnd property (80004005)",
       "idle.StopOnIdleEnd"},
      {"tasks-put 0x80004005 principal.Id", nullptr, "principal.Id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    RemoveTree(kSetupLogFolder);
    MakeFolder(kSetupLogFolder);
    SimulatedFirmware local;
    TaskTree tree(local);
    local.AddFault(c.fault);
    EXPECT_EQ(AddTaskScheduler(), 0);
    // A null entry, the principal.Id case, expects an empty log: the task is stored without the
    // value and nothing is written.
    EXPECT_EQ(SetupLogEntries(), c.entry ? Lines{c.entry} : Lines{});
    // Leaves out one line: for the info.Date fault, the stored file must equal kTaskFile without
    // "info.Date=2013-05-01T02:10:00". Both idle faults end with the same key missing, since
    // without the idle settings object its value cannot be set.
    EXPECT_EQ(tree.Task(kOurTask), TaskFileWithout(c.missingKey));
  }
}

TEST_F(LogonTask, MessagesWithoutLineEndRunOnInOneLine) {
  sim.AddFault("tasks-put 0x80004005 info.Author");
  sim.AddFault("tasks-put 0x80004005 info.Description");
  sim.AddFault("tasks-register 0x80041318");
  EXPECT_NE(AddTaskScheduler(), 0);
  EXPECT_EQ(SetupLogEntries(),
            (Lines{"AddTaskScheduler(): Cannot put identification (author) info (80004005)",
                   "AddTaskScheduler(): Cannot put task description (80004005)",
                   "AddTaskScheduler(): Error saveing the Task (80041318)"}));
  std::string raw = ReadBytes(std::wstring(kSetupLogFolder) + L"\\AmbriskSetup.log");
  // Three entries and no LF in the raw bytes: the file is one line, and SetupLogEntries can
  // separate the messages just by their stamps.
  EXPECT_EQ(raw.find('\n'), std::string::npos) << raw;
}

TEST_F(LogonTask, FormerFolderIsClearedAndTheCurrentOneLeftAlone) {
  TaskTree tree(sim);
  tree.AddTask(kFormerTask);
  tree.AddTask(L"Norvane\\Other");
  EXPECT_EQ(DeleteTaskScheduler(0), 0);
  // The former location goes as a whole: the task, its product folder and the maker folder, which
  // holds nothing else.
  EXPECT_FALSE(tree.Has(L"Corvanta"));
  EXPECT_TRUE(tree.Has(L"Norvane\\Other"));
  EXPECT_EQ(SetupLogEntries(), Lines{});
  ExpectApartmentsBalanced(1);
  EXPECT_EQ(securityCalls.size(), 1u);
}

TEST_F(LogonTask, InstallSequenceMovesTheTaskToTheCurrentFolder) {
  TaskTree tree(sim);
  tree.AddTask(kFormerTask);
  EXPECT_EQ(DeleteTaskScheduler(0), 0);
  EXPECT_EQ(AddTaskScheduler(), 0);
  EXPECT_FALSE(tree.Has(L"Corvanta"));
  EXPECT_EQ(tree.Task(kOurTask), StoredTask(Registered()));

  EXPECT_EQ(DeleteTaskScheduler(1), 0);  // uninstall
  EXPECT_FALSE(tree.Has(L"Norvane"));
  EXPECT_EQ(SetupLogEntries(), Lines{});
  ExpectApartmentsBalanced(3);
}

TEST_F(LogonTask, MissingFoldersAreNothingToDo) {
  TaskTree tree(sim);
  // No maker folder exists here, yet both arguments must report success and log nothing.
  EXPECT_EQ(DeleteTaskScheduler(1), 0);
  EXPECT_EQ(DeleteTaskScheduler(0), 0);
  tree.AddFolder(L"Norvane");
  EXPECT_EQ(DeleteTaskScheduler(1), 0);
  EXPECT_TRUE(tree.Has(L"Norvane"));  // no product folder: the maker folder is not looked into
  EXPECT_EQ(SetupLogEntries(), Lines{});
  ExpectApartmentsBalanced(3);
}

TEST_F(LogonTask, FoldersThatStillHoldSomethingStay) {
  struct Case {
    const char* name;
    const wchar_t* other;  // a task, or a folder when it ends with a backslash
    bool hidden;
    bool productStays;
    // A product folder that stays keeps the maker folder as well, since it is itself a subfolder
    // there; a row with true and then false cannot occur.
    bool makerStays;
  } cases[] = {
      {"task in the product folder", L"Norvane\\Norvane Ambrisk\\Helper", false, true, true},
      {"hidden task in the product folder", L"Norvane\\Norvane Ambrisk\\Helper", true, true, true},
      {"folder in the product folder", L"Norvane\\Norvane Ambrisk\\Sub\\", false, true, true},
      {"task in the maker folder", L"Norvane\\Helper", false, false, true},
      {"hidden task in the maker folder", L"Norvane\\Helper", true, false, true},
      {"folder in the maker folder", L"Norvane\\Norvane Kelvane\\", false, false, true},
      {"nothing else", nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedFirmware local;
    TaskTree tree(local);
    ASSERT_EQ(AddTaskScheduler(), 0);
    if (c.other != nullptr) {
      std::wstring other = c.other;
      if (other.back() == L'\\') {
        tree.AddFolder(other.substr(0, other.size() - 1));
      } else {
        tree.AddTask(other, c.hidden);
      }
    }
    // Drops the calls of AddTaskScheduler, which would otherwise mix with those of the removal
    // checked below.
    local.ClearCalls();
    // For "task in the maker folder": our task is deleted, the product folder counts as empty and
    // is deleted, then the maker folder is counted, holds Helper and stays.
    EXPECT_EQ(DeleteTaskScheduler(1), 0);
    EXPECT_FALSE(tree.Has(kOurTask));
    EXPECT_EQ(tree.Has(L"Norvane\\Norvane Ambrisk"), c.productStays);
    EXPECT_EQ(tree.Has(L"Norvane"), c.makerStays);
    // Decided by the counts (hidden tasks asked for), not by a refused removal.
    Lines calls = local.Calls();
    EXPECT_TRUE(Contains(calls, "tasks get-tasks \\Norvane\\Norvane Ambrisk flags=1"));
    EXPECT_EQ(AnyStartsWith(calls, "tasks delete-folder \\Norvane\\Norvane Ambrisk"),
              !c.productStays);
    // The maker folder is looked into after the product folder has gone; while that one stays,
    // there is no need to count.
    EXPECT_EQ(Contains(calls, "tasks get-tasks \\Norvane flags=1"), !c.productStays);
    // The space after the name keeps this from matching the product folder's line, where a
    // backslash follows "\Norvane".
    EXPECT_EQ(AnyStartsWith(calls, "tasks delete-folder \\Norvane "), !c.makerStays);
    if (c.other != nullptr) {
      EXPECT_TRUE(tree.Has(c.other));
    }
  }
  EXPECT_EQ(SetupLogEntries(), Lines{});
}

TEST_F(LogonTask, RemovalStopsAtEachStepThatMustTake) {
  struct Case {
    // The name at the end limits the fault to one folder: "\Norvane" must leave the same call on
    // "\Norvane\Norvane Ambrisk" alone, or the entry would name the sub folder.
    const char* fault;
    const char* entry;
    // True for the faults up to the product folder's counts. The last four strike at the maker
    // folder, by which time the product folder has been deleted.
    bool productStays;
  } cases[] = {
      {"tasks-create 0x80040154",
       "DeleteTaskScheduler(): Failed to create an instance of ITaskService (80040154)", true},
      {"tasks-connect 0x80070005", "DeleteTaskScheduler(): ITaskService::Connect failed (80070005)",
       true},
      {"tasks-get-folder 0x80070005 \\",
       "DeleteTaskScheduler(): Cannot get Root Task Folder pointer (80070005)", true},
      {"tasks-get-tasks 0x8000FFFF \\Norvane\\Norvane Ambrisk",
       "DeleteTaskScheduler(): Cannot get tasks from Norvane sub folder (8000ffff)", true},
      {"tasks-task-count 0x8000FFFF \\Norvane\\Norvane Ambrisk",
       "DeleteTaskScheduler(): Cannot get task count from Norvane sub folder (8000ffff)", true},
      {"tasks-get-folders 0x8000FFFF \\Norvane\\Norvane Ambrisk",
       "DeleteTaskScheduler(): Cannot get folders from Norvane sub folder (8000ffff)", true},
      {"tasks-folder-count 0x8000FFFF \\Norvane\\Norvane Ambrisk",
       "DeleteTaskScheduler(): Cannot get folder count from Norvane sub folder (8000ffff)", true},
      {"tasks-get-tasks 0x8000FFFF \\Norvane",
       "DeleteTaskScheduler(): Cannot get tasks from Norvane folder (8000ffff)", false},
      {"tasks-task-count 0x8000FFFF \\Norvane",
       "DeleteTaskScheduler(): Cannot get task count from Norvane folder (8000ffff)", false},
      {"tasks-get-folders 0x8000FFFF \\Norvane",
       "DeleteTaskScheduler(): Cannot get folders from Norvane Folder (8000ffff)", false},
      {"tasks-folder-count 0x8000FFFF \\Norvane",
       "DeleteTaskScheduler(): Cannot get folder count from Norvane Folder (8000ffff)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    SimulatedFirmware local;
    TaskTree tree(local);
    // Registers before the fault is added, as a fault such as tasks-connect would stop the
    // registration too. The log and the counts are then cleared, to show the removal alone.
    ASSERT_EQ(AddTaskScheduler(), 0);
    RemoveTree(kSetupLogFolder);
    MakeFolder(kSetupLogFolder);
    local.AddFault(c.fault);
    apartmentsEntered = apartmentsLeft = 0;
    EXPECT_EQ(DeleteTaskScheduler(1), 1);
    EXPECT_EQ(SetupLogEntries(), (Lines{c.entry}));
    EXPECT_EQ(tree.Has(L"Norvane\\Norvane Ambrisk"), c.productStays);
    // Stays in each case: the operation stops before the maker folder is reached or while its
    // contents are being counted.
    EXPECT_TRUE(tree.Has(L"Norvane"));
    ExpectApartmentsBalanced(1);
  }
}

// A refused delete is not reported, but the counts that follow see its effect. A task that could
// not be deleted keeps the product folder, and a product folder that could not be deleted keeps
// the maker folder; the call still returns 0 and logs nothing.
TEST_F(LogonTask, RemovalDoesNotLookAtDeleteResults) {
  struct Case {
    const char* fault;
    bool taskStays;
    bool productStays;
  } cases[] = {
      {"tasks-delete-task 0x80070005", true, true},
      {"tasks-delete-folder 0x80070005 \\Norvane\\Norvane Ambrisk", false, true},
      {"tasks-delete-folder 0x80070005 \\Norvane", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    SimulatedFirmware local;
    TaskTree tree(local);
    ASSERT_EQ(AddTaskScheduler(), 0);
    local.AddFault(c.fault);
    EXPECT_EQ(DeleteTaskScheduler(1), 0);
    EXPECT_EQ(tree.Has(kOurTask), c.taskStays);
    EXPECT_EQ(tree.Has(L"Norvane\\Norvane Ambrisk"), c.productStays);
    EXPECT_TRUE(tree.Has(L"Norvane"));  // something is always left in it, or its removal failed
  }
  EXPECT_EQ(SetupLogEntries(), Lines{});
}
