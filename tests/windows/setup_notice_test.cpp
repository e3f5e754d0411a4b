// The ways a refusal reaches someone, and the removal marker, against Wine:
// the message to the console user's session, the session-0 test and the
// event log through the import hook (Wine's WTSSendMessageW fails, its
// sessions are never 0, and it keeps no event log to read back), the
// removal marker's order against the list of running copies, and the tray
// application's restart registration.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <wtsapi32.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_box.h"
#include "event_report.h"
#include "import_hook.h"
#include "removal_marker.h"
#include "restart_registration.h"
#include "setup_test_log.h"
#include "tray_applications.h"

namespace {

const std::wstring kCaption = L"Norvane Ambrisk Setup";
const wchar_t kText[] = L"Your product does not support Norvane Ambrisk.";

// ---- WTSSendMessageW and the session ---------------------------------------

struct SentMessage {
  HANDLE server;
  DWORD session;
  std::wstring title, text;
  DWORD titleBytes, textBytes, style, timeout;
  BOOL wait;
};
std::vector<SentMessage> sent;
BOOL sendResult = TRUE;
DWORD consoleSession = 1;
DWORD ownSession = 1;
BOOL sessionQueryResult = TRUE;

BOOL WINAPI FakeSend(HANDLE server, DWORD session, LPWSTR title, DWORD titleBytes, LPWSTR text,
                     DWORD textBytes, DWORD style, DWORD timeout, DWORD* response, BOOL wait) {
  sent.push_back({server, session, std::wstring(title, titleBytes / 2),
                  std::wstring(text, textBytes / 2), titleBytes, textBytes, style, timeout, wait});
  *response = IDTIMEOUT;
  if (!sendResult) SetLastError(ERROR_FILE_NOT_FOUND);
  return sendResult;
}
DWORD WINAPI FakeConsole() { return consoleSession; }
BOOL WINAPI FakeSessionOf(DWORD, DWORD* session) {
  *session = ownSession;
  return sessionQueryResult;
}

class SessionMessage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(send_.Installed() && console_.Installed() && session_.Installed());
    sent.clear();
    sendResult = TRUE;
    consoleSession = 1;
    ownSession = 1;
    sessionQueryResult = TRUE;
    StartSetupLog();
  }
  void TearDown() override { StopSetupLog(); }

  ImportHook send_{"wtsapi32.dll", "WTSSendMessageW", reinterpret_cast<void*>(FakeSend)};
  ImportHook console_{"kernel32.dll", "WTSGetActiveConsoleSessionId",
                      reinterpret_cast<void*>(FakeConsole)};
  ImportHook session_{"kernel32.dll", "ProcessIdToSessionId",
                      reinterpret_cast<void*>(FakeSessionOf)};
};

TEST_F(SessionMessage, GoesToTheConsoleSessionWithTheBoxsTextAndATimeLimit) {
  consoleSession = 3;
  SendSessionMessage(kText);
  ASSERT_EQ(sent.size(), 1u);
  const SentMessage& m = sent[0];
  EXPECT_EQ(m.server, WTS_CURRENT_SERVER_HANDLE);
  EXPECT_EQ(m.session, 3u);
  EXPECT_EQ(m.title, kCaption);
  EXPECT_EQ(m.text, kText);
  // Byte counts without the terminator.
  EXPECT_EQ(m.titleBytes, kCaption.size() * 2);
  EXPECT_EQ(m.textBytes, wcslen(kText) * 2);
  EXPECT_EQ(m.style, static_cast<DWORD>(MB_OK | MB_SYSTEMMODAL | MB_ICONERROR));
  EXPECT_EQ(m.timeout, 60u);
  EXPECT_TRUE(m.wait);
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
}

TEST_F(SessionMessage, NoConsoleUserNoMessageAndAFailureIsLogged) {
  consoleSession = 0xFFFFFFFF;
  SendSessionMessage(kText);
  EXPECT_TRUE(sent.empty());

  consoleSession = 1;
  sendResult = FALSE;
  SendSessionMessage(kText);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(SetupLogLines(),
            std::vector<std::string>{"SendSessionMessage(): WTSSendMessageW failed (2)"});
}

TEST_F(SessionMessage, ServiceSessionIsSessionZero) {
  struct Case {
    DWORD session;
    BOOL queried;
    int service;
  } cases[] = {{0, TRUE, 1}, {1, TRUE, 0}, {2, TRUE, 0}, {0, FALSE, 0}};
  for (const Case& c : cases) {
    ownSession = c.session;
    sessionQueryResult = c.queried;
    EXPECT_EQ(InServiceSession(), c.service) << "session " << c.session << ", query " << c.queried;
  }
}

TEST(SessionMessageOnWine, WinesOwnCallFailsAndIsLogged) {
  // Wine's WTSSendMessageW returns FALSE: the action goes on, with one line.
  StartSetupLog();
  SendSessionMessage(kText);
  std::vector<std::string> lines = SetupLogLines();
  StopSetupLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("SendSessionMessage(): WTSSendMessageW failed (", 0), 0u) << lines[0];
  // Wine runs every program in a user's session.
  EXPECT_EQ(InServiceSession(), 0);
}

// ---- the event log ---------------------------------------------------------

struct Reported {
  std::wstring source;
  WORD type;
  DWORD id;
  std::vector<std::wstring> strings;
};
std::vector<Reported> reported;
std::vector<std::string> eventCalls;
std::wstring openSource;
bool sourceOpens = true;
HANDLE const kSource = reinterpret_cast<HANDLE>(0x5EED);

HANDLE WINAPI FakeRegister(LPCWSTR server, LPCWSTR source) {
  eventCalls.push_back(server == nullptr ? "register local" : "register remote");
  openSource = source;
  return sourceOpens ? kSource : nullptr;
}
BOOL WINAPI FakeReport(HANDLE source, WORD type, WORD, DWORD id, PSID user, WORD count,
                       DWORD dataSize, LPCWSTR* strings, void*) {
  eventCalls.push_back(source == kSource && user == nullptr && dataSize == 0 ? "report"
                                                                             : "report elsewhere");
  Reported r{openSource, type, id, {}};
  for (WORD i = 0; i < count; ++i) r.strings.push_back(strings[i]);
  reported.push_back(r);
  return TRUE;
}
BOOL WINAPI FakeDeregister(HANDLE source) {
  eventCalls.push_back(source == kSource ? "deregister" : "deregister another");
  return TRUE;
}

class EventReport : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(register_.Installed() && report_.Installed() && deregister_.Installed());
    reported.clear();
    eventCalls.clear();
    sourceOpens = true;
  }
  ImportHook register_{"advapi32.dll", "RegisterEventSourceW",
                       reinterpret_cast<void*>(FakeRegister)};
  ImportHook report_{"advapi32.dll", "ReportEventW", reinterpret_cast<void*>(FakeReport)};
  ImportHook deregister_{"advapi32.dll", "DeregisterEventSource",
                         reinterpret_cast<void*>(FakeDeregister)};
};

TEST_F(EventReport, OneErrorEventWithTheLogLineUnderTheSetupSource) {
  ReportSetupEvent("Install: This is Kelvane supported system.\n");
  EXPECT_EQ(eventCalls, (std::vector<std::string>{"register local", "report", "deregister"}));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].source, kCaption);
  EXPECT_EQ(reported[0].type, EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(reported[0].id, 1603u);
  EXPECT_EQ(reported[0].strings,
            std::vector<std::wstring>{L"Install: This is Kelvane supported system."});
}

TEST_F(EventReport, SourceThatCannotBeOpenedReportsNothing) {
  sourceOpens = false;
  ReportSetupEvent("Install: Failed adding a task to the task scheduler.\n");
  EXPECT_EQ(eventCalls, std::vector<std::string>{"register local"});
  EXPECT_TRUE(reported.empty());
}

// ---- the removal marker ----------------------------------------------------

std::wstring ProductFolder() {
  wchar_t folder[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE)) return L"";
  return std::wstring(folder) + L"\\Norvane\\Norvane Ambrisk";
}

bool markedAtSnapshot = false;
int snapshots = 0;
void* realSnapshot = nullptr;
HANDLE WINAPI FakeSnapshot(DWORD flags, DWORD process) {
  ++snapshots;
  markedAtSnapshot = IsRemovalMarked(ProductFolder().c_str());
  return reinterpret_cast<decltype(&CreateToolhelp32Snapshot)>(realSnapshot)(flags, process);
}

// The list of copies is taken once the marker is there: a copy that starts
// in between finds the marker itself. The marker stays after the removal's
// wait, for copies started later.
TEST(RemovalMarker, MadeBeforeTheCopiesAreListedAndLeftInPlace) {
  const std::wstring folder = ProductFolder();
  ASSERT_FALSE(folder.empty());
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const std::wstring marker = folder + L"\\Ambrisk.removal";
  DeleteFileW(marker.c_str());
  ASSERT_FALSE(IsRemovalMarked(folder.c_str()));
  {
    ImportHook hook("kernel32.dll", "CreateToolhelp32Snapshot",
                    reinterpret_cast<void*>(FakeSnapshot));
    ASSERT_TRUE(hook.Installed());
    realSnapshot = hook.Original();
    StartSetupLog();
    EndTrayApplications();
    EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});  // no copy runs
    StopSetupLog();
  }
  EXPECT_EQ(snapshots, 1);
  EXPECT_TRUE(markedAtSnapshot);
  EXPECT_TRUE(IsRemovalMarked(folder.c_str()));
  // A successful install takes it away again.
  RestartTrayApplications();
  EXPECT_FALSE(IsRemovalMarked(folder.c_str()));
  EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
}

std::vector<WORD> warningTypes;
std::vector<std::wstring> warningTexts;
BOOL WINAPI FakeReportEvent(HANDLE, WORD type, WORD, DWORD, PSID, WORD count, DWORD,
                            LPCWSTR* strings, LPVOID) {
  warningTypes.push_back(type);
  warningTexts.push_back(count > 0 ? strings[0] : L"");
  return TRUE;
}

TEST(RemovalMarker, WarningReportIsAWarningEventWithoutTheLineEnd) {
  ImportHook hook("advapi32.dll", "ReportEventW", reinterpret_cast<void*>(FakeReportEvent));
  ASSERT_TRUE(hook.Installed());
  ReportSetupWarning("EndTrayApplications(): 1 tray application(s) did not end and were terminated\n");
  ASSERT_EQ(warningTypes.size(), 1u);
  EXPECT_EQ(warningTypes[0], EVENTLOG_WARNING_TYPE);
  EXPECT_EQ(warningTexts[0],
            L"EndTrayApplications(): 1 tray application(s) did not end and were terminated");
}

// Copies of the program that never end (stand-ins: the scenario driver,
// holding on, copied where the program is installed), and one of the same
// name elsewhere, which is not the product's.
class StayingCopies : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring driver = self;
    driver = driver.substr(0, driver.rfind(L'\\')) + L"\\..\\e2e\\ambrisk_driver.exe";
    const std::wstring folder = ProductFolder();
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    elsewhere_ = std::wstring(temp) + L"ambrisk-elsewhere";
    CreateDirectoryW(elsewhere_.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(driver.c_str(), (folder + L"\\Ambrisk.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(driver.c_str(), (elsewhere_ + L"\\Ambrisk.exe").c_str(), FALSE));
    for (const std::wstring& program :
         {folder + L"\\Ambrisk.exe", folder + L"\\Ambrisk.exe", elsewhere_ + L"\\Ambrisk.exe"}) {
      std::wstring line = L"\"" + program + L"\" squat event";
      STARTUPINFOW startup = {};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION started = {};
      ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &started));
      CloseHandle(started.hThread);
      processes_.push_back(started.hProcess);
    }
  }
  void TearDown() override {
    for (HANDLE process : processes_) {
      TerminateProcess(process, 0);
      WaitForSingleObject(process, 10000);
      CloseHandle(process);
    }
    DeleteFileW((ProductFolder() + L"\\Ambrisk.exe").c_str());
    DeleteFileW((ProductFolder() + L"\\Ambrisk.removal").c_str());
    DeleteFileW((elsewhere_ + L"\\Ambrisk.exe").c_str());
    RemoveDirectoryW(elsewhere_.c_str());
  }
  std::wstring elsewhere_;
  std::vector<HANDLE> processes_;  // two of the product's program, then the other
};

struct Wait {
  DWORD count;
  BOOL all;
  DWORD milliseconds;
};
std::vector<Wait> waits;
void* realWait = nullptr;
// The first wait, the long one, is taken as run out at once.
DWORD WINAPI RecordWait(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds) {
  waits.push_back({count, all, milliseconds});
  if (waits.size() == 1) return WAIT_TIMEOUT;
  return reinterpret_cast<decltype(&WaitForMultipleObjects)>(realWait)(count, handles, all,
                                                                      milliseconds);
}

// Every copy of the product's program is waited for, all of them within the
// one 20 s limit, then the ones left are terminated and counted; a program
// of the same name elsewhere is left alone.
TEST_F(StayingCopies, AreWaitedForTogetherThenTerminatedByPath) {
  if (HasFatalFailure()) return;
  ImportHook hook("kernel32.dll", "WaitForMultipleObjects", reinterpret_cast<void*>(RecordWait));
  ASSERT_TRUE(hook.Installed());
  realWait = hook.Original();
  waits.clear();
  StartSetupLog();
  EndTrayApplications();
  std::vector<std::string> lines = SetupLogLines();
  StopSetupLog();
  ASSERT_GE(waits.size(), 1u);
  EXPECT_EQ(waits[0].count, 2u);
  EXPECT_TRUE(waits[0].all);
  // The whole limit, less what the listing took.
  EXPECT_LE(waits[0].milliseconds, kTrayEndWaitMs);
  EXPECT_GT(waits[0].milliseconds, kTrayEndWaitMs - 2000);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "EndTrayApplications(): 2 tray application(s) did not end and were terminated"});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(WaitForSingleObject(processes_[i], 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    GetExitCodeProcess(processes_[i], &code);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_INSTALL_USEREXIT));
  }
  EXPECT_EQ(WaitForSingleObject(processes_[2], 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "a program of the same name elsewhere was ended";
}

// ---- restart after an update ----------------------------------------------

std::vector<std::pair<std::wstring, DWORD>> restartRegistrations;
HRESULT WINAPI FakeRestart(PCWSTR commandLine, DWORD flags) {
  restartRegistrations.emplace_back(commandLine != nullptr ? commandLine : L"(null)", flags);
  return S_OK;
}

TEST(RestartRegistration, OnlyAfterAnUpdateWithTheSwitchTheCopyWasStartedWith) {
  ImportHook hook("kernel32.dll", "RegisterApplicationRestart",
                  reinterpret_cast<void*>(FakeRestart));
  ASSERT_TRUE(hook.Installed());
  const struct {
    bool byLogon;
    const wchar_t* commandLine;
  } rows[] = {
      {true, L"/byrunkey"},
      // Started by hand: it comes back as by hand, with its icon.
      {false, L"(null)"},
  };
  for (const auto& row : rows) {
    restartRegistrations.clear();
    RegisterRestartAfterUpdate(row.byLogon);
    ASSERT_EQ(restartRegistrations.size(), 1u);
    EXPECT_EQ(restartRegistrations[0].first, row.commandLine);
    EXPECT_EQ(restartRegistrations[0].second,
              static_cast<DWORD>(RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT));
  }
}

}  // namespace
