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
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

const wchar_t kSetupLogFolder[] = L"C:\\Preloadbay\\Logs";
const wchar_t kDefaultProgramFiles[] = L"C:\\Program Files";

// The setup log's entries, time stamps checked and removed; CR LF read back
// as "\n", so an entry shows whether its message ended with a line end.
Lines SetupLogEntries() {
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
  EXPECT_TRUE(plain.empty() || (!starts.empty() && starts[0] == 0)) << "text before a time stamp";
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
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// The apartment calls of the code under test: each successful entry must be
// matched by one exit, and a failed entry by none.
int apartmentsEntered = 0;
int apartmentsLeft = 0;
HRESULT enterFailure = S_OK;
void* realEnter = nullptr;
void* realLeave = nullptr;

HRESULT WINAPI ObservedEnter(void* reserved, DWORD model) {
  if (FAILED(enterFailure)) return enterFailure;
  using Enter = HRESULT(WINAPI*)(void*, DWORD);
  HRESULT hr = reinterpret_cast<Enter>(realEnter)(reserved, model);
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
  securityCalls.push_back({authServices, authnLevel, impLevel, capabilities});
  if (FAILED(securityFailure)) return securityFailure;
  using Security = HRESULT(WINAPI*)(PSECURITY_DESCRIPTOR, LONG, SOLE_AUTHENTICATION_SERVICE*,
                                    void*, DWORD, DWORD, void*, DWORD, void*);
  return reinterpret_cast<Security>(realSecurity)(descriptor, authServices, services, reserved1,
                                                  authnLevel, impLevel, authList, capabilities,
                                                  reserved3);
}

// Observes the COM entry, exit and security calls of the code under test for
// the life of the object.
class ComObserver {
 public:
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
  bool Installed() const { return enter_.Installed() && leave_.Installed() && security_.Installed(); }

 private:
  ImportHook enter_;
  ImportHook leave_;
  ImportHook security_;
};

class LogonTask : public testing::Test {
 protected:
  void SetUp() override {
    RemoveTree(L"C:\\Preloadbay");
    MakeFolder(kSetupLogFolder);
    SetProgramFilesFolder(kDefaultProgramFiles);
    ASSERT_TRUE(com.Installed());
  }
  void TearDown() override {
    SetProgramFilesFolder(kDefaultProgramFiles);
    RemoveTree(L"C:\\Preloadbay");
  }

  void ExpectApartmentsBalanced(int entered) {
    EXPECT_EQ(apartmentsEntered, entered);
    EXPECT_EQ(apartmentsLeft, entered);
  }

  SimulatedFirmware sim;
  ComObserver com;
};

}  // namespace

TEST_F(LogonTask, FailedApartmentEntryIsLoggedAndNotLeft) {
  enterFailure = RPC_E_CHANGED_MODE;
  EXPECT_NE(AddTaskScheduler(), 0);
  EXPECT_EQ(DeleteTaskScheduler(1), 1);
  EXPECT_EQ(SetupLogEntries(), (Lines{"AddTaskScheduler(): CoInitializeEx failed (80010106)\n",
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
  const std::wstring tooLong = L"C:\\" + std::wstring(MAX_PATH - 1 - suffix.size() - 2, L'p');
  MakeFolder(tooLong);
  struct Case {
    const char* name;
    std::wstring folder;
    const char* entry;
  } cases[] = {
      {"folder cannot be read", L"", "AddTaskScheduler(): Cannot get Program Files folder"},
      {"path one unit too long", tooLong, "AddTaskScheduler(): Path of executable is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTree(kSetupLogFolder);
    MakeFolder(kSetupLogFolder);
    SimulatedFirmware local;
    SetProgramFilesFolder(c.folder);
    apartmentsEntered = apartmentsLeft = 0;
    EXPECT_NE(AddTaskScheduler(), 0);
    EXPECT_EQ(SetupLogEntries(), (Lines{c.entry}));
    EXPECT_EQ(local.Calls(), Lines{});  // the scheduler was never asked
    ExpectApartmentsBalanced(1);
  }
  RemoveTree(tooLong);
}
