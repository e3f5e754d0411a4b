// The ways a refusal reaches someone, and the removal marker, against Wine:
// the message to a session, the sessions' users, the session-0 test and the
// event log through the import hook (Wine's WTSSendMessageW fails, its
// sessions are never 0, and it keeps no event log to read back), the block
// kept for the undo of a removal in the registry, the removal marker's order
// against the list of running copies, and the tray application's restart
// registration.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <wtsapi32.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_report.h"
#include "import_hook.h"
#include "removal_block.h"
#include "removal_marker.h"
#include "restart_registration.h"
#include "session_message.h"
#include "setup_test_log.h"
#include "tray_applications.h"

namespace {

// Drives the setup code with Windows calls replaced through import hooks. The fakes are plain
// functions, so they record calls in file-level variables and take their answers from switches
// there, which the fixtures reset before each case; a fake that passes calls on needs the original
// stored first. The block and marker cases use the real registry, files and processes, with at
// most one call hooked to observe the order of steps or to cut a wait short. Log lines are read
// between StartSetupLog and StopSetupLog.
const std::wstring kCaption = L"Norvane Ambrisk Setup";
const wchar_t kText[] = L"Your product does not support Norvane Ambrisk.";

// ---- the installing user's sessions ---------------------------------------

// wtsapi32.dll is looked up at run time: the hooks stand in for the loader,
// and GetProcAddress hands out the fakes below for the fake module only.
HMODULE const kRemoteDesktop = reinterpret_cast<HMODULE>(0x7E570000);
std::vector<std::string> loads;  // what was loaded and freed, in order
// When false, FakeLoad fails with ERROR_MOD_NOT_FOUND, the 126 seen in the expected log lines.
bool libraryThere = true;
// Filled in by the fixture's SetUp; FakeGetProcAddress calls it for every module but the fake one.
FARPROC(WINAPI* realGetProcAddress)(HMODULE, LPCSTR) = nullptr;

// Holds one call's arguments. The texts are copied, since the caller's buffers need not outlive
// the call.
struct SentMessage {
  HANDLE server;
  DWORD session;
  std::wstring title, text;
  DWORD titleBytes, textBytes, style, timeout;
  BOOL wait;
};
std::vector<SentMessage> sent;
BOOL sendResult = TRUE;
DWORD ownSession = 1;
BOOL sessionQueryResult = TRUE;

BOOL WINAPI FakeSend(HANDLE server, DWORD session, LPWSTR title, DWORD titleBytes, LPWSTR text,
                     DWORD textBytes, DWORD style, DWORD timeout, DWORD* response, BOOL wait) {
  // The counts are in bytes, two for each UTF-16 unit. Building the strings from them makes a
  // wrong count show up as a wrong text.
  sent.push_back({server, session, std::wstring(title, titleBytes / 2),
                  std::wstring(text, textBytes / 2), titleBytes, textBytes, style, timeout, wait});
  *response = wait ? IDTIMEOUT : IDASYNC;
  // ERROR_FILE_NOT_FOUND is 2, the number the log line has to show.
  if (!sendResult) SetLastError(ERROR_FILE_NOT_FOUND);
  return sendResult;
}

// Sessions 0 (services, nobody logged on), 1 and 4 active, 2 disconnected.
WTS_SESSION_INFOW listed[] = {{0, const_cast<LPWSTR>(L"Services"), WTSDisconnected},
                              {1, const_cast<LPWSTR>(L"Console"), WTSActive},
                              {2, const_cast<LPWSTR>(L"RDP-Tcp#1"), WTSDisconnected},
                              {4, const_cast<LPWSTR>(L"RDP-Tcp#2"), WTSActive}};
BOOL enumerateResult = TRUE;
std::vector<std::string> sessionCalls;
BOOL WINAPI FakeEnumerate(HANDLE server, DWORD reserved, DWORD version, PWTS_SESSION_INFOW* info,
                          DWORD* count) {
  // Arguments other than the local server, reserved 0 and version 1 are recorded under another
  // name, so the list comparison fails on them.
  sessionCalls.push_back(server == WTS_CURRENT_SERVER_HANDLE && reserved == 0 && version == 1
                             ? "enumerate"
                             : "enumerate elsewhere");
  if (!enumerateResult) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *info = listed;
  *count = sizeof listed / sizeof listed[0];
  return TRUE;
}
// Nothing is released, as the list is static; what matters is that the very pointer handed out by
// FakeEnumerate comes back, once and last.
void WINAPI FakeFree(PVOID memory) {
  sessionCalls.push_back(memory == listed ? "free" : "free of another block");
}
// Session 1's user is this process's; session 4's token cannot be had.
BOOL WINAPI FakeUserToken(ULONG session, PHANDLE token) {
  sessionCalls.push_back("token " + std::to_string(session));
  if (session != 1) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  // A real token of this process, which gives the code under test a SID to read that OwnSid can
  // confirm.
  return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token);
}

HMODULE WINAPI FakeLoad(LPCWSTR name, HANDLE file, DWORD flags) {
  const std::wstring wide = name;
  std::string narrow(wide.begin(), wide.end());
  // The search flag becomes part of the record: a load that could pick up a library from outside
  // System32 gives a different string.
  loads.push_back("load " + narrow +
                  (file == nullptr && flags == LOAD_LIBRARY_SEARCH_SYSTEM32 ? " from System32"
                                                                            : " from anywhere"));
  if (!libraryThere) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return kRemoteDesktop;
}
BOOL WINAPI FakeFreeLibrary(HMODULE module) {
  // The call ends here and is not passed on, because the fake module handle means nothing to
  // Windows.
  loads.push_back(module == kRemoteDesktop ? "free library" : "free another library");
  return TRUE;
}
FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name) {
  // The hook sees every lookup made through the import, so those for real modules must still get
  // their real answer.
  if (module != kRemoteDesktop) return realGetProcAddress(module, name);
  const std::string function = name;
  void* fake = function == "WTSSendMessageW"         ? reinterpret_cast<void*>(FakeSend)
               : function == "WTSEnumerateSessionsW" ? reinterpret_cast<void*>(FakeEnumerate)
               : function == "WTSFreeMemory"         ? reinterpret_cast<void*>(FakeFree)
               : function == "WTSQueryUserToken"     ? reinterpret_cast<void*>(FakeUserToken)
                                                     : nullptr;
  // A name not listed above gives null, as for a function that the library does not export.
  return reinterpret_cast<FARPROC>(fake);
}
BOOL WINAPI FakeSessionOf(DWORD, DWORD* session) {
  *session = ownSession;
  // The id is set even when the result is FALSE, so a case can pair session 0 with a failed query.
  return sessionQueryResult;
}

std::wstring OwnSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  // TOKEN_USER points to a SID stored behind it in the same buffer; with room for the largest SID,
  // one call is enough.
  BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  // A failed conversion leaves text null and gives an empty string, which the caller catches by
  // testing for the "S-1-" prefix.
  std::wstring sid = text != nullptr ? text : L"";
  LocalFree(text);
  return sid;
}

// Fixture for the session cases. The hooks are members, so they are in place before SetUp runs and
// stay until after TearDown.
class SessionMessage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load_.Installed() && free_.Installed() && find_.Installed() &&
                session_.Installed());
    // Has to be set before the code under test looks up a function, since the hook already sends
    // such calls to the fake.
    realGetProcAddress = reinterpret_cast<FARPROC(WINAPI*)(HMODULE, LPCSTR)>(find_.Original());
    loads.clear();
    sent.clear();
    sessionCalls.clear();
    libraryThere = true;
    sendResult = TRUE;
    enumerateResult = TRUE;
    ownSession = 1;
    sessionQueryResult = TRUE;
    StartSetupLog();
  }
  void TearDown() override { StopSetupLog(); }

  ImportHook load_{"kernel32.dll", "LoadLibraryExW", reinterpret_cast<void*>(FakeLoad)};
  ImportHook free_{"kernel32.dll", "FreeLibrary", reinterpret_cast<void*>(FakeFreeLibrary)};
  ImportHook find_{"kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(FakeGetProcAddress)};
  ImportHook session_{"kernel32.dll", "ProcessIdToSessionId",
                      reinterpret_cast<void*>(FakeSessionOf)};
};

const std::vector<std::string> kLoadedAndFreed = {"load wtsapi32.dll from System32",
                                                  "free library"};

TEST_F(SessionMessage, GoesToTheSessionWithTheBoxsTextWithoutWaiting) {
  // Session 3 is not in the fake list: the id is handed on without being checked against the
  // sessions.
  SendSessionMessage(3, kText);
  EXPECT_EQ(loads, kLoadedAndFreed);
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
  // WTSSendMessageW takes its timeout in seconds.
  EXPECT_EQ(m.timeout, 60u);
  EXPECT_FALSE(m.wait) << "the installer would wait for an answer";
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
}

TEST_F(SessionMessage, AFailureOrAMissingLibraryIsLogged) {
  sendResult = FALSE;
  SendSessionMessage(1, kText);
  EXPECT_EQ(sent.size(), 1u);
  libraryThere = false;
  SendSessionMessage(1, kText);
  // The count stays at 1, because without the library no send is attempted.
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(SetupLogLines(),
            (std::vector<std::string>{"SendSessionMessage(): WTSSendMessageW failed (2)",
                                      "SendSessionMessage(): wtsapi32.dll is not there (126)"}));
  // The third entry has no "free library" after it: a load that failed leaves nothing to free.
  EXPECT_EQ(loads, (std::vector<std::string>{"load wtsapi32.dll from System32", "free library",
                                             "load wtsapi32.dll from System32"}));
}

TEST_F(SessionMessage, SessionsWithTheUsersOfTheActiveOnes) {
  SessionUser sessions[8] = {};
  ASSERT_EQ(ListSessions(sessions, 8), 4u);
  EXPECT_EQ(loads, kLoadedAndFreed);
  // Only the active sessions' users are asked for; the list is freed.
  EXPECT_EQ(sessionCalls, (std::vector<std::string>{"enumerate", "token 1", "token 4", "free"}));
  const std::wstring own = OwnSid();
  // Checks the reference first; an empty SID here would make the comparison for session 1
  // worthless.
  ASSERT_EQ(own.rfind(L"S-1-", 0), 0u) << "no SID of this process";
  struct Expected {
    uint32_t id;
    bool active;
    // Session 4 stays in the list as active with an empty SID; a missing token does not drop the
    // session.
    std::wstring sid;
  } expected[] = {{0, false, L""}, {1, true, own}, {2, false, L""}, {4, true, L""}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sessions[i].id, expected[i].id) << i;
    EXPECT_EQ(sessions[i].active, expected[i].active) << i;
    EXPECT_EQ(std::wstring(sessions[i].userSid), expected[i].sid) << i;
  }
  // No more than there is room for.
  sessionCalls.clear();
  // With room for two, sessions 0 and 1 are filled in and session 4's token is no longer asked
  // for, yet the whole list is still freed.
  EXPECT_EQ(ListSessions(sessions, 2), 2u);
  EXPECT_EQ(sessionCalls, (std::vector<std::string>{"enumerate", "token 1", "free"}));
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
}

TEST_F(SessionMessage, SessionsThatCannotBeListedAreNone) {
  enumerateResult = FALSE;
  SessionUser sessions[8] = {};
  EXPECT_EQ(ListSessions(sessions, 8), 0u);
  libraryThere = false;
  EXPECT_EQ(ListSessions(sessions, 8), 0u);
  // Both failures give a count of 0 and one line each, with ERROR_ACCESS_DENIED as 5 and
  // ERROR_MOD_NOT_FOUND as 126.
  EXPECT_EQ(SetupLogLines(),
            (std::vector<std::string>{"ListSessions(): WTSEnumerateSessionsW failed (5)",
                                      "ListSessions(): wtsapi32.dll is not there (126)"}));
}

TEST_F(SessionMessage, ServiceSessionIsSessionZero) {
  struct Case {
    DWORD session;
    BOOL queried;
    bool service;
  } cases[] = {{0, TRUE, true}, {1, TRUE, false}, {2, TRUE, false}, {0, FALSE, false}};
  for (const Case& c : cases) {
    ownSession = c.session;
    sessionQueryResult = c.queried;
    EXPECT_EQ(InServiceSession(), c.service) << "session " << c.session << ", query " << c.queried;
  }
}

TEST(SessionMessageOnWine, WinesOwnCallsFromSystem32) {
  // Wine's WTSSendMessageW returns FALSE: the action goes on, with one line.
  StartSetupLog();
  SendSessionMessage(1, kText);
  SessionUser sessions[8] = {};
  const size_t count = ListSessions(sessions, 8);
  std::vector<std::string> lines = SetupLogLines();
  StopSetupLog();
  // At least one line, not exactly one, because ListSessions may add its own when Wine's calls
  // fail.
  ASSERT_GE(lines.size(), 1u);
  // Compared up to the opening bracket only, which leaves the error number open.
  EXPECT_EQ(lines[0].rfind("SendSessionMessage(): WTSSendMessageW failed (", 0), 0u) << lines[0];
  EXPECT_LE(count, 8u);
  // Wine runs every program in a user's session.
  EXPECT_FALSE(InServiceSession());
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
// ReportEventW receives just a handle, so the source's name is kept from the registration for the
// record.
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
  // The handle must be the one FakeRegister gave out, with no user and no raw data attached.
  eventCalls.push_back(source == kSource && user == nullptr && dataSize == 0 ? "report"
                                                                             : "report elsewhere");
  Reported r{openSource, type, id, {}};
  // The strings are copied because the pointers are good only during the call.
  for (WORD i = 0; i < count; ++i) r.strings.push_back(strings[i]);
  reported.push_back(r);
  return TRUE;
}
BOOL WINAPI FakeDeregister(HANDLE source) {
  eventCalls.push_back(source == kSource ? "deregister" : "deregister another");
  return TRUE;
}

// Replaces the three event log calls together, so a report can be followed from opening the source
// to closing it without writing a real event.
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
  // The text ends in a newline like a log line; the expected event string has none.
  ReportSetupEvent("Install: This is Kelvane supported system.\n");
  EXPECT_EQ(eventCalls, (std::vector<std::string>{"register local", "report", "deregister"}));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].source, kCaption);
  EXPECT_EQ(reported[0].type, EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(reported[0].id, 1603u);
  EXPECT_EQ(reported[0].strings,
            std::vector<std::wstring>{L"Install: This is Kelvane supported system."});
}

TEST_F(EventReport, RemovalFailureIsAWarningEvent) {
  ReportRemovalWarning("Uninstall: The logon task could not be removed.\n");
  EXPECT_EQ(eventCalls, (std::vector<std::string>{"register local", "report", "deregister"}));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].source, kCaption);
  // A failure during removal differs from one during setup by its type and by its event id, 2 in
  // place of 1603, under the same source.
  EXPECT_EQ(reported[0].type, EVENTLOG_WARNING_TYPE);
  EXPECT_EQ(reported[0].id, 2u);
  EXPECT_EQ(reported[0].strings,
            std::vector<std::wstring>{L"Uninstall: The logon task could not be removed."});
}

TEST_F(EventReport, SourceThatCannotBeOpenedReportsNothing) {
  sourceOpens = false;
  ReportSetupEvent("Install: Failed adding a task to the task scheduler.\n");
  // No "deregister" follows, as there is no open handle to give back.
  EXPECT_EQ(eventCalls, std::vector<std::string>{"register local"});
  EXPECT_TRUE(reported.empty());
}

// ---- the block kept for the undo of a removal ------------------------------

const wchar_t kProductKey[] = L"SOFTWARE\\Norvane\\Norvane Ambrisk";

// Any failure to open counts as absent, whatever the reason.
bool KeyExists(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(RemovalBlock, KeptUnderTheProductsKeyAndTakenOnce) {
  const uint8_t block[4] = {0x01, 0x01, 0x00, 0x5A};
  StartSetupLog();
  KeepRemovalBlock(block);
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
  StopSetupLog();
  // Twice the size of the block, so that a value stored too long would still be read and show in
  // size.
  BYTE stored[8] = {};
  DWORD type = 0;
  DWORD size = sizeof stored;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kProductKey, L"RemovalBlock", RRF_RT_ANY, &type,
                         stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(std::vector<BYTE>(stored, stored + size), std::vector<BYTE>(block, block + 4));

  uint8_t taken[4] = {};
  ASSERT_TRUE(TakeRemovalBlock(taken));
  EXPECT_EQ(std::vector<uint8_t>(taken, taken + 4), std::vector<uint8_t>(block, block + 4));
  // Nothing is left of it: neither the value nor the keys it made.
  EXPECT_FALSE(KeyExists(kProductKey));
  // The parent key was made for the block too, so it goes once it is empty.
  EXPECT_FALSE(KeyExists(L"SOFTWARE\\Norvane"));
  // A fill that differs from the kept block shows whether the second call wrote to its output
  // although it returned false.
  uint8_t again[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_FALSE(TakeRemovalBlock(again));
  EXPECT_EQ(again[0], 0xEE) << "a block that was not kept was handed out";
}

TEST(RemovalBlock, AValueOfAnotherShapeIsNoBlockAndOtherValuesStay) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // Five bytes where a block has four: the type is right, so the length alone has to rule it out.
  const BYTE longer[5] = {1, 1, 0, 0, 0};
  RegSetValueExW(key, L"RemovalBlock", 0, REG_BINARY, longer, sizeof longer);
  // 4 bytes are the letter and its terminator in UTF-16.
  RegSetValueExW(key, L"Other", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
  RegCloseKey(key);
  uint8_t taken[4] = {};
  EXPECT_FALSE(TakeRemovalBlock(taken));
  // The unusable value is deleted all the same and cannot be found by a later attempt.
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kProductKey, L"RemovalBlock", RRF_RT_ANY, nullptr,
                         nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(KeyExists(kProductKey)) << "a key with other values was deleted";
  // RegDeleteKeyW does not delete a key that has subkeys, so the inner key goes first.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProductKey);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Norvane");
}

// ---- the removal marker ----------------------------------------------------

std::wstring ProductFolder() {
  wchar_t folder[MAX_PATH];
  // An empty string reports the failure; the marker cases assert against it before they build
  // paths from it.
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE)) return L"";
  return std::wstring(folder) + L"\\Norvane\\Norvane Ambrisk";
}

bool markedAtSnapshot = false;
int snapshots = 0;
std::vector<bool> markedAtEachSnapshot;
void* realSnapshot = nullptr;
HANDLE WINAPI FakeSnapshot(DWORD flags, DWORD process) {
  ++snapshots;
  // The marker is looked up before the real snapshot is taken, which fixes the order of the two
  // steps at the moment that matters.
  markedAtSnapshot = IsRemovalMarked(ProductFolder().c_str());
  markedAtEachSnapshot.push_back(markedAtSnapshot);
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
  // A marker left by an earlier run would make the check at the snapshot succeed without the code
  // having made one.
  DeleteFileW(marker.c_str());
  ASSERT_FALSE(IsRemovalMarked(folder.c_str()));
  snapshots = 0;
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
  // A plain removal lists the copies once, unlike the upgrade path, which lists them twice.
  EXPECT_EQ(snapshots, 1);
  EXPECT_TRUE(markedAtSnapshot);
  EXPECT_TRUE(IsRemovalMarked(folder.c_str()));
  // A successful install takes it away again.
  RestartTrayApplications();
  EXPECT_FALSE(IsRemovalMarked(folder.c_str()));
  // Looks at the file itself as well, independently of what IsRemovalMarked answers.
  EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Ahead of an upgrade the copies are listed once more before the marker: one
// that hears the marker and ends before the list after it is taken still
// gets its session's program back once the new files are in place.
TEST(RemovalMarker, AheadOfAnUpgradeTheCopiesAreAlsoListedBeforeIt) {
  const std::wstring folder = ProductFolder();
  ASSERT_FALSE(folder.empty());
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  DeleteFileW((folder + L"\\Ambrisk.removal").c_str());
  markedAtEachSnapshot.clear();
  {
    ImportHook hook("kernel32.dll", "CreateToolhelp32Snapshot",
                    reinterpret_cast<void*>(FakeSnapshot));
    ASSERT_TRUE(hook.Installed());
    realSnapshot = hook.Original();
    StartSetupLog();
    EndTrayApplicationsForUpgrade();
    EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});  // no copy runs
    StopSetupLog();
  }
  // Exactly two lists in this order: the first without the marker, the second with it.
  EXPECT_EQ(markedAtEachSnapshot, (std::vector<bool>{false, true}));
  RestartTrayApplications();
  EXPECT_FALSE(IsRemovalMarked(folder.c_str()));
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
    // The driver is taken from the e2e folder next to the one that holds this test program.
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
      // The quotes keep a path with spaces, such as the product folder's, together as one
      // argument.
      std::wstring line = L"\"" + program + L"\" squat event";
      STARTUPINFOW startup = {};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION started = {};
      // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
      // constant.
      ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &started));
      CloseHandle(started.hThread);
      // The process handle is kept open, since the exit code is read through it after the process
      // has ended.
      processes_.push_back(started.hProcess);
    }
  }
  void TearDown() override {
    // The processes go before the files, because the program file of a running process cannot be
    // deleted. If SetUp stopped early, the list holds just those that were started.
    for (HANDLE process : processes_) {
      TerminateProcess(process, 0);
      // TerminateProcess returns before the process is gone.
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

// One call to WaitForMultipleObjects as the code under test made it.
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
  // The answer WAIT_TIMEOUT spares the test the full limit and leads straight to the termination
  // of the copies; later waits are real.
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
  // Three processes run, but the one outside the product's folder is not among those waited for.
  EXPECT_EQ(waits[0].count, 2u);
  EXPECT_TRUE(waits[0].all);
  // The whole limit, less what the listing took.
  EXPECT_LE(waits[0].milliseconds, kTrayEndWaitMs);
  // Two seconds are allowed for the listing: with the 20 s limit the wait must be above 18000 ms
  // and at most 20000 ms.
  EXPECT_GT(waits[0].milliseconds, kTrayEndWaitMs - 2000);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "EndTrayApplications(): 2 tray application(s) did not end and were terminated"});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(WaitForSingleObject(processes_[i], 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    GetExitCodeProcess(processes_[i], &code);
    // This exit code comes from the termination by EndTrayApplications; TearDown ends what is left
    // with 0.
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_INSTALL_USEREXIT));
  }
  // A wait of 0 ms just asks for the state, and WAIT_TIMEOUT means that the process still runs.
  EXPECT_EQ(WaitForSingleObject(processes_[2], 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "a program of the same name elsewhere was ended";
}

// ---- restart after an update ----------------------------------------------

std::vector<std::pair<std::wstring, DWORD>> restartRegistrations;
HRESULT WINAPI FakeRestart(PCWSTR commandLine, DWORD flags) {
  // A null command line is stored as the text "(null)", since a string cannot be built from a null
  // pointer and the second row expects exactly this.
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
    // Each call registers once; the list is cleared for every row.
    ASSERT_EQ(restartRegistrations.size(), 1u);
    EXPECT_EQ(restartRegistrations[0].first, row.commandLine);
    // The flags rule out a restart after a crash, a hang or a reboot, which leaves the one after
    // an update.
    EXPECT_EQ(restartRegistrations[0].second,
              static_cast<DWORD>(RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT));
  }
}

}  // namespace
