// Ambrisk.ini, the former installation's settings and the reconciliation, on
// real files in the prefix's LocalAppData and against the simulated firmware.
#include <windows.h>

#include <gtest/gtest.h>

#include "import_hook.h"
#include "product_names.h"
#include "settings_profile.h"
#include "test_support.h"
#include "thermal_control.h"

namespace {

class Profile : public testing::Test {
 protected:
  void SetUp() override {
    ResetUserData();
    DeleteFileW(BesideProgram().c_str());
  }
  void TearDown() override {
    ResetUserData();
    DeleteFileW(BesideProgram().c_str());
  }

  static std::wstring IniPath() { return DataFolder() + L"\\" + kSettingsFileName; }
  static std::wstring StagingPath() { return DataFolder() + L"\\" + kSettingsTempFileName; }
  static std::wstring LegacySub() { return LegacyFolder() + L"\\Norvane Ambrisk"; }
  static std::wstring BesideProgram() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    // The + 1 keeps the backslash, so the file name can be appended directly.
    return p.substr(0, p.rfind(L'\\') + 1) + L"Ambrisk.ini";
  }
  static void WriteIni(const std::string& text) {
    MakeFolder(DataFolder());
    WriteBytes(IniPath(), text);
  }
  SimulatedFirmware fw;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(Profile, SetProfileWritesTwoLinesWithCrLf) {
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  Autostart = 0;
  EXPECT_EQ(SetProfile(), 1);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=off\r\nmode=on\r\n");
  // Any value other than 0 is stored as "on"; the number itself does not reach the file.
  Autostart = 7;
  SetAmbriskMode(0);
  EXPECT_EQ(SetProfile(), 1);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");
  // The staging file must not outlive a successful write.
  EXPECT_FALSE(FileExists(StagingPath()));
}

TEST_F(Profile, BlockedStagingWritesInPlaceAndAFailedReplaceKeepsTheOldFile) {
  WriteIni("autostart=off\r\nmode=off\r\n");
  Autostart = 1;
  // A folder where the staging file would go: it cannot be made, and the
  // file is written in place instead.
  MakeFolder(StagingPath());
  EXPECT_EQ(SetProfile(), 1);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");
  // Falling back to the write in place is not an error and leaves no log line.
  EXPECT_EQ(LogText(), "");
  RemoveTree(StagingPath());

  // A folder in place of the file: the finished file cannot replace it.
  DeleteFileW(IniPath().c_str());
  MakeFolder(IniPath());
  EXPECT_EQ(SetProfile(), 0);
  // A failed replacement also removes the staging file it had finished.
  EXPECT_FALSE(FileExists(StagingPath()));
}

TEST_F(Profile, ReadProfileOfAMissingFile) {
  // Start values that are neither a setting nor -1 show that ReadProfile overwrites both fields
  // even when it finds no file.
  ProfileSettings s = {5, 5};
  EXPECT_EQ(ReadProfile(&s), 0);
  EXPECT_EQ(s.autostart, -1);
  EXPECT_EQ(s.mode, -1);
  EXPECT_TRUE(FileExists(DataFolder()));  // the data folder is made on the way
}

TEST_F(Profile, ReadProfileOfCrLfTextInCapitals) {
  WriteIni("AUTOSTART=OFF\r\nMode=Off\r\n");
  ProfileSettings s;
  EXPECT_EQ(ReadProfile(&s), 1);
  EXPECT_EQ(s.autostart, 0);
  EXPECT_EQ(s.mode, 0);
}

TEST_F(Profile, LegacyImportTakesTheValuesAndRemovesTheFormerFolder) {
  MakeFolder(LegacySub());
  WriteBytes(LegacySub() + L"\\Ambrisk.ini", "autostart=off\r\n");
  WriteBytes(LegacySub() + L"\\Ambrisk.log", "old log\r\n");
  ProfileSettings s;
  ImportLegacyProfile(&s);
  EXPECT_EQ(s.autostart, 0);
  // The former file has no mode line, so the import fills in 1, where ReadProfile reports -1 for a
  // setting it could not find.
  EXPECT_EQ(s.mode, 1);
  EXPECT_FALSE(FileExists(LegacySub()));
  // The parent folder goes as well, because removing the product's subfolder left it empty.
  EXPECT_FALSE(FileExists(LegacyFolder()));
}

TEST_F(Profile, LegacyFolderWithAnotherProductStays) {
  MakeFolder(LegacySub());
  MakeFolder(LegacyFolder() + L"\\Other Product");
  WriteBytes(LegacySub() + L"\\Ambrisk.ini", "mode=off\r\n");
  ProfileSettings s;
  ImportLegacyProfile(&s);
  EXPECT_EQ(s.autostart, 1);
  EXPECT_EQ(s.mode, 0);
  EXPECT_FALSE(FileExists(LegacySub()));
  // The parent is removed only when nothing else is in it.
  EXPECT_TRUE(FileExists(LegacyFolder() + L"\\Other Product"));
}

TEST_F(Profile, LegacyFolderKeepsWhatResistsRemoval) {
  MakeFolder(LegacySub());
  WriteBytes(LegacySub() + L"\\notes.txt", "keep");  // not ours: the subfolder cannot go
  ProfileSettings s;
  ImportLegacyProfile(&s);
  EXPECT_TRUE(FileExists(LegacySub() + L"\\notes.txt"));
  EXPECT_TRUE(FileExists(LegacyFolder()));
}

TEST_F(Profile, CorvantaWithoutTheProductFolderStaysEvenWhenEmpty) {
  MakeFolder(LegacyFolder());
  ProfileSettings s;
  ImportLegacyProfile(&s);
  // The import clears the parent only along with the product's subfolder; without that subfolder
  // it leaves even an empty parent alone.
  EXPECT_TRUE(FileExists(LegacyFolder()));
  EXPECT_EQ(s.autostart, 1);
  EXPECT_EQ(s.mode, 1);
}

// The program seen in a folder of this suite's own: the suites run side by
// side from one build folder, and a file beside the real test program would
// be another suite's former settings too.
std::wstring StandInProgram() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"ambrisk-beside-the-program\\Ambrisk.exe";
}
DWORD WINAPI StandInModuleFileName(HMODULE, LPWSTR name, DWORD size) {
  const std::wstring path = StandInProgram();
  // size counts the terminator, so a path of exactly size characters does not fit.
  if (path.size() >= size) return 0;
  wcscpy_s(name, size, path.c_str());
  return static_cast<DWORD>(path.size());
}

TEST_F(Profile, LegacyFileBesideTheProgramIsReadButNotDeleted) {
  ImportHook hook("kernel32.dll", "GetModuleFileNameW",
                  reinterpret_cast<void*>(StandInModuleFileName));
  ASSERT_TRUE(hook.Installed());
  const std::wstring program = StandInProgram();
  const std::wstring folder = program.substr(0, program.rfind(L'\\'));
  CreateDirectoryW(folder.c_str(), nullptr);
  // Confirms that the redirected path is in use before anything is written to it.
  ASSERT_EQ(BesideProgram(), folder + L"\\Ambrisk.ini");
  // Bare LF line ends, unlike the CRLF that SetProfile writes, have to be read too.
  WriteBytes(BesideProgram(), "autostart=off\nmode=off\n");
  ProfileSettings s;
  ImportLegacyProfile(&s);
  EXPECT_EQ(s.autostart, 0);
  EXPECT_EQ(s.mode, 0);
  EXPECT_TRUE(FileExists(BesideProgram()));
  DeleteFileW(BesideProgram().c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST_F(Profile, StartUpWithoutAnyFileSetsOnAndWritesTheFile) {
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  // The argument true admits the former installation's settings; here there are none either, so
  // both settings default to on.
  ApplyStoredProfile(true);
  EXPECT_EQ(Autostart, 1);
  EXPECT_EQ(fw.Writes(), (Lines{"put 01 01 00 00"}));  // even though it was On already
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=on\r\n");
}

TEST_F(Profile, CompleteFileTheFirmwareAgreesWithIsLeftUntouched) {
  fw.SetBlock("01 00 00 00");
  ASSERT_EQ(InitThermalControl(), 0);
  WriteIni("MODE=OFF\r\nAUTOSTART=OFF\r\n");
  ApplyStoredProfile(true);
  EXPECT_EQ(Autostart, 0);
  EXPECT_TRUE(fw.Writes().empty());
  // The capitals and the reversed order would be lost in a rewrite, so these bytes prove that
  // there was none.
  EXPECT_EQ(ReadBytes(IniPath()), "MODE=OFF\r\nAUTOSTART=OFF\r\n");
}

TEST_F(Profile, StoredModeIsAppliedWithoutRewritingACompleteFile) {
  fw.SetBlock("01 01 00 3C");
  ASSERT_EQ(InitThermalControl(), 1);
  WriteIni("autostart=on\r\nmode=off\r\n");
  ApplyStoredProfile(true);
  // Only the mode byte changes: 01 01 00 3C becomes 01 00 00 3C, with the last byte carried over.
  EXPECT_EQ(fw.Writes(), (Lines{"put 01 00 00 3C"}));
  EXPECT_EQ(GetAmbriskMode(), 0);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");
}

TEST_F(Profile, RefusedStoredModeIsReplacedByTheFirmwaresMode) {
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  WriteIni("autostart=off\r\nmode=off\r\n");
  // The firmware refuses the write of Off and stays On, and the file then has to follow the
  // firmware, not the stored wish.
  fw.AddFault("put 0x80004005");
  ApplyStoredProfile(true);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=off\r\nmode=on\r\n");
  EXPECT_EQ(fw.Block(), "01 01 00 00");
}

TEST_F(Profile, MissingKeyRewritesTheFile) {
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  WriteIni("mode=off\r\n");
  ApplyStoredProfile(true);
  EXPECT_EQ(Autostart, 1);
  // The missing autostart takes its default of on, while the stored mode is kept and also applied
  // to the firmware.
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");
  EXPECT_EQ(fw.Block(), "01 00 00 00");
}

TEST_F(Profile, ConsoleConnectWithoutFileIgnoresLegacySettings) {
  fw.SetBlock("01 00 00 00");
  ASSERT_EQ(InitThermalControl(), 0);
  MakeFolder(LegacySub());
  WriteBytes(LegacySub() + L"\\Ambrisk.ini", "autostart=off\r\nmode=off\r\n");
  // With false the former settings count for nothing: although they say off twice, both settings
  // become on.
  ApplyStoredProfile(false);
  EXPECT_EQ(Autostart, 1);
  EXPECT_EQ(GetAmbriskMode(), 1);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=on\r\n");
  // Settings that were not imported must not be deleted either.
  EXPECT_TRUE(FileExists(LegacySub() + L"\\Ambrisk.ini"));
}
