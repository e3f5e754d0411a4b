// The controller's window procedure, called as the system calls it for the
// hidden controller window: what a console connect and the context menu's
// start-at-logon choice do to the settings, the firmware and the About window.
#include <windows.h>
#include <wtsapi32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "about_window.h"
#include "controller_window.h"
#include "import_hook.h"
#include "removal_signal.h"
#include "settings_profile.h"
#include "startup_state.h"
#include "test_support.h"
#include "thermal_control.h"
#include "window_test_support.h"

namespace {

class Controller : public ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ControllerWindow = owner_;
    fw.SetBlock("01 01 00 00");
  }
  void TearDown() override {
    if (AboutWindow != nullptr) DestroyWindow(AboutWindow);
    ProgramWindowTest::TearDown();
  }

  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return ControllerWindowProc(owner_, message, wParam, lParam);
  }

  static std::wstring IniPath() { return DataFolder() + L"\\Ambrisk.ini"; }
  static std::wstring LegacyIni() { return LegacyFolder() + L"\\Norvane Ambrisk\\Ambrisk.ini"; }

  SimulatedFirmware fw;
};

}  // namespace

// A console connect that finds no Ambrisk.ini takes the defaults; the former
// installation's settings are for the first start only, and stay.
TEST_F(Controller, ConsoleConnectWithoutSettingsTakesTheDefaultsNotTheFormerOnes) {
  fw.SetBlock("01 00 00 00");
  MakeFolder(LegacyFolder());
  MakeFolder(LegacyFolder() + L"\\Norvane Ambrisk");
  WriteBytes(LegacyIni(), "autostart=off\r\nmode=off\r\n");
  Autostart = 0;
  IconCallRecord icons;
  ASSERT_TRUE(icons.Installed());

  Send(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, 0);

  // The icon is added again with the mode now in force, and the handle
  // handed to the shell is destroyed.
  ASSERT_EQ(icons.Calls().size(), 2u);
  EXPECT_EQ(icons.Calls()[0].message, static_cast<DWORD>(NIM_DELETE));
  const IconCall& add = icons.Calls()[1];
  EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
  EXPECT_TRUE(add.tip == LoadText(IDS_TIP_ON));
  ASSERT_NE(add.icon, nullptr);
  EXPECT_EQ(icons.Destroyed(), std::vector<HICON>{add.icon}) << "the icon's handle is kept";

  EXPECT_EQ(Autostart, 1);
  EXPECT_EQ(GetAmbriskMode(), 1);
  EXPECT_EQ(fw.Block(), "01 01 00 00");
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=on\r\n");
  EXPECT_TRUE(FileExists(LegacyIni())) << "the former installation's settings were taken over";
}

// Start at logon chosen from the menu while About is open: the file records
// it, and About is asked to redraw its check box.
TEST_F(Controller, StartAtLogonFromTheMenuReachesTheFileAndTheOpenAboutWindow) {
  ASSERT_EQ(InitThermalControl(), 1);
  Autostart = 1;
  ShowAboutWindow(owner_);
  ASSERT_NE(AboutWindow, nullptr);
  MSG pending;
  while (PeekMessageW(&pending, AboutWindow, WM_APP_REFRESHABOUT, WM_APP_REFRESHABOUT, PM_REMOVE)) {
  }

  Send(WM_COMMAND, IDM_AUTOSTART, 0);

  EXPECT_EQ(Autostart, 0);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=off\r\nmode=on\r\n");
  EXPECT_TRUE(
      PeekMessageW(&pending, AboutWindow, WM_APP_REFRESHABOUT, WM_APP_REFRESHABOUT, PM_NOREMOVE))
      << "About keeps showing the old state";
}

// ---- the removal during the icon's retries ---------------------------------

namespace {

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.rfind(L'\\'));
}

int iconAdds = 0;
void* realNotifyIcon = nullptr;
// The notification area is not ready; the removal marker appears while the
// program waits for it.
BOOL WINAPI RefuseIconAndMarkRemoval(DWORD message, PNOTIFYICONDATAW data) {
  if (message != NIM_ADD) {
    return reinterpret_cast<decltype(&Shell_NotifyIconW)>(realNotifyIcon)(message, data);
  }
  if (++iconAdds == 1) {
    HANDLE marker = CreateFileW((ProgramFolder() + L"\\Ambrisk.removal").c_str(), GENERIC_WRITE, 0,
                                nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  }
  return FALSE;
}

}  // namespace

// The 10 s wait between the icon's retries ends when the removal comes: the
// creation is refused at once, with no further attempt and without the
// line of an icon that could not be added.
TEST_F(Controller, RemovalDuringTheIconRetriesEndsTheCreationAtOnce) {
  const std::wstring marker = ProgramFolder() + L"\\Ambrisk.removal";
  DeleteFileW(marker.c_str());
  ASSERT_TRUE(WatchForRemoval());
  ImportHook hook("shell32.dll", "Shell_NotifyIconW",
                  reinterpret_cast<void*>(RefuseIconAndMarkRemoval));
  ASSERT_TRUE(hook.Installed());
  realNotifyIcon = hook.Original();
  const ULONGLONG start = GetTickCount64();
  HWND controller = CreateWindowExW(0, L"NorvaneAmbrisk", L"Norvane Ambrisk", WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, 0, 250, 200, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
  const ULONGLONG took = GetTickCount64() - start;
  DeleteFileW(marker.c_str());
  EXPECT_EQ(controller, nullptr);
  if (controller != nullptr) DestroyWindow(controller);
  EXPECT_EQ(iconAdds, 1);
  // Well below the one 10 s wait that a sleep would have taken.
  EXPECT_LT(took, 8000u);
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"AddNotificationIcon(): Shell_NotifyIcon( NIM_ADD, &nid ) failed.",
                                      "WM_CREATE: AddNotificationIcon() failed."}));
}

// ---- the restart registration ----------------------------------------------

namespace {

std::vector<std::wstring> restartLines;
HRESULT WINAPI RecordRestart(PCWSTR commandLine, DWORD) {
  restartLines.push_back(commandLine != nullptr ? commandLine : L"(null)");
  return S_OK;
}

}  // namespace

// The controller registers once it stands, with the switch of its own start.
TEST_F(Controller, CreationRegistersTheRestartAsTheProgramWasStarted) {
  ImportHook hook("kernel32.dll", "RegisterApplicationRestart",
                  reinterpret_cast<void*>(RecordRestart));
  ASSERT_TRUE(hook.Installed());
  const struct {
    int32_t byLogon;
    const wchar_t* commandLine;
  } rows[] = {{1, L"/byrunkey"}, {0, L"(null)"}};
  for (const auto& row : rows) {
    restartLines.clear();
    StartedByLogon = row.byLogon;
    HWND controller = CreateWindowExW(0, L"NorvaneAmbrisk", L"Norvane Ambrisk",
                                      WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 250, 200, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(controller, nullptr);
    DestroyWindow(controller);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(restartLines, std::vector<std::wstring>{row.commandLine}) << row.byLogon;
  }
  StartedByLogon = 0;
}
