// What the settings file must survive: a read-only file, a firmware whose
// mode cannot be settled, and a data folder whose paths reach the end of the
// MAX_PATH buffers.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "import_hook.h"
#include "product_names.h"
#include "settings_profile.h"
#include "test_support.h"
#include "thermal_control.h"

namespace {

using Lines = std::vector<std::string>;

std::wstring IniPath() { return DataFolder() + L"\\" + kSettingsFileName; }
std::wstring StagingPath() { return DataFolder() + L"\\" + kSettingsTempFileName; }

class SettingsSafety : public testing::Test {
 protected:
  void SetUp() override { ResetUserData(); }
  void TearDown() override {
    SetFileAttributesW(IniPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    ResetUserData();
  }
  SimulatedFirmware fw;
};

TEST_F(SettingsSafety, ReadOnlyFileIsNeitherWrittenNorReplaced) {
  MakeFolder(DataFolder());
  WriteBytes(IniPath(), "autostart=on\r\nmode=on\r\n");
  ASSERT_TRUE(SetFileAttributesW(IniPath().c_str(), FILE_ATTRIBUTE_READONLY));
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(SetAmbriskMode(0), 1);
  Autostart = 0;

  EXPECT_EQ(SetProfile(), 0);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=on\r\n");
  EXPECT_NE(GetFileAttributesW(IniPath().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_FALSE(FileExists(StagingPath()));
  EXPECT_EQ(
      LogLines(),
      (Lines{"SetProfile(): Could not open Ambrisk.ini with write access. Write access error."}));

  // Writable again: the next write goes through.
  ASSERT_TRUE(SetFileAttributesW(IniPath().c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(SetProfile(), 1);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=off\r\nmode=off\r\n");
}

TEST_F(SettingsSafety, RefusedRepairKeepsTheStoredMode) {
  // An invalid pair whose repair the firmware refuses: its mode is not known,
  // so the file keeps the user's choice instead of recording Off.
  struct Case {
    const char* name;
    const char* ini;
  } cases[] = {
      {"stored On", "autostart=off\r\nmode=on\r\n"},
      {"stored Off", "autostart=off\r\nmode=off\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUserData();
    SimulatedFirmware local;
    local.SetBlock("11 01 01 00");
    local.AddFault("put 0x80004005");
    MakeFolder(DataFolder());
    WriteBytes(IniPath(), c.ini);
    EXPECT_EQ(InitThermalControl(), 1);
    EXPECT_EQ(ModeIsKnown(), 0);
    ApplyStoredProfile(true);
    EXPECT_EQ(ReadBytes(IniPath()), c.ini);
    EXPECT_EQ(Autostart, 0);
    // The start-at-logon flag still changes; the mode line stays the user's.
    Autostart = 1;
    EXPECT_EQ(SetProfile(), 1);
    EXPECT_EQ(ReadBytes(IniPath()), std::string("autostart=on\r\n") + (c.ini + 15));
    EXPECT_EQ(local.Block(), "11 01 01 00");
  }
}

TEST_F(SettingsSafety, AcceptedWriteSettlesTheModeAgain) {
  fw.SetBlock("11 01 01 00");
  fw.AddFault("put 0x80004005 count=1");
  MakeFolder(DataFolder());
  WriteBytes(IniPath(), "autostart=on\r\nmode=on\r\n");
  EXPECT_EQ(InitThermalControl(), 1);
  ApplyStoredProfile(true);  // the stored On is tried once more and taken
  EXPECT_EQ(ModeIsKnown(), 1);
  EXPECT_EQ(GetAmbriskMode(), 1);
  ASSERT_EQ(SetAmbriskMode(0), 1);
  EXPECT_EQ(SetProfile(), 1);
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");
}

TEST_F(SettingsSafety, FileWhereTheDataFolderShouldBe) {
  // A file named like the product's folder: nothing can be read or written,
  // the file stays, and the program says so in the only way it can.
  MakeFolder(LocalAppData() + L"\\Norvane");
  WriteBytes(DataFolder(), "not a folder");
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  ProfileSettings s;
  EXPECT_EQ(ReadProfile(&s), 0);
  EXPECT_EQ(SetProfile(), 0);
  ApplyStoredProfile(true);
  EXPECT_EQ(ReadBytes(DataFolder()), "not a folder");
  EXPECT_EQ(fw.Block(), "01 01 00 00");
  DeleteFileW(DataFolder().c_str());
}

// ---- a data folder that refuses new files -----------------------------------

// An administrator's lock-down of the data folder: no new file may be made in
// it, while Ambrisk.ini itself stays writable. The hook gives the answer such
// an access control list gives to the creation of the temporary file.
void* RealCreateFile = nullptr;
int RefusedCreations = 0;

HANDLE WINAPI LockedDownCreateFile(LPCWSTR path, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                   HANDLE pattern) {
  const std::wstring name(path);
  const std::wstring temporary = std::wstring(L"\\") + kSettingsTempFileName;
  if (disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING &&
      name.size() >= temporary.size() &&
      name.compare(name.size() - temporary.size(), temporary.size(), temporary) == 0) {
    ++RefusedCreations;
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<decltype(&CreateFileW)>(RealCreateFile)(path, access, share, security,
                                                                  disposition, flags, pattern);
}

// Fails the second write into the file, the mode line.
void* RealWriteFile = nullptr;
int Writes = 0;

BOOL WINAPI SecondWriteFails(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  if (++Writes == 2) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return reinterpret_cast<decltype(&WriteFile)>(RealWriteFile)(file, bytes, size, written,
                                                               overlapped);
}

class LockedDownFolder : public SettingsSafety {
 protected:
  void SetUp() override {
    SettingsSafety::SetUp();
    ASSERT_TRUE(create_.Installed());
    RealCreateFile = create_.Original();
    RefusedCreations = 0;
  }
  ImportHook create_{"kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&LockedDownCreateFile)};
};

TEST_F(LockedDownFolder, SwitchToOffIsRecordedInPlaceAndHoldsAtTheNextStart) {
  MakeFolder(DataFolder());
  WriteBytes(IniPath(), "autostart=on\r\nmode=on\r\n");
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  ApplyStoredProfile(true);
  ASSERT_EQ(SetAmbriskMode(0), 1);

  EXPECT_EQ(SetProfile(), 1);
  EXPECT_GE(RefusedCreations, 1) << "the temporary file was not tried";
  EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");
  EXPECT_FALSE(FileExists(StagingPath()));
  EXPECT_EQ(LogText(), "");

  // The next start finds Off and leaves the firmware Off.
  ResetThermalControl();
  ResetSettingsProfile();
  ASSERT_EQ(InitThermalControl(), 0);
  ApplyStoredProfile(true);
  EXPECT_EQ(fw.Block(), "01 00 00 00");
  EXPECT_EQ(GetAmbriskMode(), 0);
}

TEST_F(LockedDownFolder, WithoutAnIniFileNothingCanBeWritten) {
  MakeFolder(DataFolder());
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  EXPECT_EQ(SetProfile(), 0);
  EXPECT_FALSE(FileExists(IniPath()));
  EXPECT_FALSE(FileExists(StagingPath()));
  EXPECT_EQ(
      LogLines(),
      (Lines{"SetProfile(): Could not open Ambrisk.ini with write access. Write access error."}));
}

TEST_F(LockedDownFolder, InPlaceWriteThatFailsHalfWayPutsTheFormerBytesBack) {
  MakeFolder(DataFolder());
  const std::string former = "autostart=off\r\nmode=on\r\n; kept by hand\r\n";
  WriteBytes(IniPath(), former);
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  ASSERT_EQ(SetAmbriskMode(0), 1);
  Autostart = 1;
  {
    ImportHook write("kernel32.dll", "WriteFile", reinterpret_cast<void*>(&SecondWriteFails));
    ASSERT_TRUE(write.Installed());
    RealWriteFile = write.Original();
    Writes = 0;
    EXPECT_EQ(SetProfile(), 1);  // a line failed: logged, not returned
  }
  EXPECT_EQ(ReadBytes(IniPath()), former);
  EXPECT_EQ(LogLines(), (Lines{"SetProfile(): Could not write to Ambrisk.ini (fputs() failed)."}));
}

// ---- paths at the end of the buffer -----------------------------------------

const wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// "\Norvane\Norvane Ambrisk\Ambrisk.ini" behind LocalAppData.
constexpr size_t kIniSuffixLength = 36;

// Points LocalAppData at a folder whose settings file path has the given
// length, for the life of the object.
class LongLocalAppData {
 public:
  explicit LongLocalAppData(size_t iniPathLength) {
    original_ = LocalAppData();
    std::wstring base = original_ + L"\\long";
    size_t target = iniPathLength - kIniSuffixLength;
    std::wstring path = base;
    MakeFolder(path);
    // Folders of at most 100 characters until the length is reached.
    while (path.size() < target) {
      size_t room = target - path.size() - 1;  // the backslash
      if (room == 0) {
        path += L"x";  // a one-character tail on the last folder
        break;
      }
      path += L"\\" + std::wstring(room > 100 ? 100 : room, L'd');
      CreateDirectoryW(path.c_str(), nullptr);
    }
    CreateDirectoryW(path.c_str(), nullptr);
    path_ = path;
    Set(path_);
  }
  ~LongLocalAppData() {
    Set(original_);
    RemoveTree(original_ + L"\\long");
  }
  const std::wstring& Path() const { return path_; }

 private:
  static void Set(const std::wstring& value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Local AppData", 0, REG_EXPAND_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  std::wstring original_;
  std::wstring path_;
};

class LongPath : public testing::TestWithParam<size_t> {};

TEST_P(LongPath, SettingsFileIsReadAndWrittenWheneverItFits) {
  const size_t length = GetParam();
  LongLocalAppData local(length);
  if (LocalAppData() != local.Path())
    GTEST_SKIP() << "this Wine does not take LocalAppData from the registry";
  ASSERT_EQ(IniPath().size(), length);

  SimulatedFirmware fw;
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  MakeFolder(LocalAppData() + L"\\Norvane");
  MakeFolder(DataFolder());

  if (length < MAX_PATH) {
    WriteBytes(IniPath(), "autostart=off\r\n");  // incomplete: the mode is missing
    ApplyStoredProfile(true);
    EXPECT_EQ(ReadBytes(IniPath()), "autostart=off\r\nmode=on\r\n");
    ASSERT_EQ(SetAmbriskMode(0), 1);
    Autostart = 1;
    EXPECT_EQ(SetProfile(), 1);
    EXPECT_EQ(ReadBytes(IniPath()), "autostart=on\r\nmode=off\r\n");
    ProfileSettings s;
    EXPECT_EQ(ReadProfile(&s), 1);
    EXPECT_EQ(s.autostart, 1);
    EXPECT_EQ(s.mode, 0);
    EXPECT_FALSE(FileExists(StagingPath()));
  } else {
    // The path does not fit: nothing is read or written, and no shortened
    // path is used instead.
    ProfileSettings s;
    EXPECT_EQ(ReadProfile(&s), 0);
    EXPECT_EQ(SetProfile(), 0);
    EXPECT_FALSE(FileExists(IniPath()));
    EXPECT_FALSE(FileExists(StagingPath()));
  }
  RemoveTree(DataFolder());
}

INSTANTIATE_TEST_SUITE_P(AtTheBufferEnd, LongPath, testing::Values(255, 256, 257, 258, 259, 260));

}  // namespace
