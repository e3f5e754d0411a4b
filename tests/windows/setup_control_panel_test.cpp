// The Control Panel item against Wine's registry: what is stored, byte for
// byte, when each key cannot be created, and what removal leaves.
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_panel.h"
#include "setup_test_log.h"
#include "test_support.h"

namespace {

// Registers and removes the Control Panel item in the real registry and checks each key and value
// that results. Registration() lists the expected values in the order they are written, so a test
// that makes one key fail can tell which values must exist and which must not. The helpers build
// the obstacles: keys with a denying access list, volatile keys and a redirected program files
// folder. Since all of this is machine-wide state, the fixture wipes both keys before and after
// each test and puts the folder setting back.
const std::wstring kClass = L"CLSID\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}";
const std::wstring kNameSpace =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\"
    L"{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}";
const wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// Added to each open, create and delete, so that a 32-bit build is not redirected to the 32-bit
// view and both kinds of build look at the same keys.
const REGSAM k64 = KEY_WOW64_64KEY;

// The byte count is kept beside the text because the text alone cannot show whether a terminator
// was stored.
struct StoredValue {
  bool found = false;
  DWORD type = 0;
  DWORD bytes = 0;
  std::wstring text;  // the stored units up to the first NUL
};

// A missing key, a missing value and data too large for the buffer all come back with found still
// false.
StoredValue Query(HKEY root, const std::wstring& path, const wchar_t* name) {
  StoredValue v;
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | k64, &key) != ERROR_SUCCESS) return v;
  wchar_t data[1024] = {};
  // The last unit is held back and stays zero, so data stored without a terminator still ends: at
  // most 2046 of the 2048 bytes are filled.
  DWORD bytes = sizeof data - sizeof(wchar_t);
  if (RegQueryValueExW(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(data), &bytes) ==
      ERROR_SUCCESS) {
    v.found = true;
    v.bytes = bytes;
    v.text = data;
  }
  RegCloseKey(key);
  return v;
}

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | k64, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Number of values and of subkeys; -1 each when the key is missing.
std::pair<long, long> Counts(HKEY root, const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | k64, &key) != ERROR_SUCCESS) return {-1, -1};
  DWORD subkeys = 0, values = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return {static_cast<long>(values), static_cast<long>(subkeys)};
}

// Gives Everyone full access again, so that a key made un-creatable can go.
void AllowAll(HKEY root, const std::wstring& path) {
  HKEY key;
  // Asks for nothing but the right to change the access list. A request for full access would fail
  // on the very keys this has to repair.
  if (RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC | k64, &key) != ERROR_SUCCESS) return;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &sd,
                                                           nullptr)) {
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
    LocalFree(sd);
  }
  RegCloseKey(key);
}

// Access is restored first on the key and on each subkey the registration uses, because a key left
// by MakeUncreatable would refuse the KEY_ALL_ACCESS open below and survive. Keys that do not
// exist are passed over.
void DeleteTree(HKEY root, const std::wstring& path) {
  for (const wchar_t* sub :
       {L"", L"\\DefaultIcon", L"\\Shell", L"\\Shell\\Open", L"\\Shell\\Open\\Command"}) {
    AllowAll(root, path + sub);
  }
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | k64, &key) == ERROR_SUCCESS) {
    // With no subkey name this empties the key but leaves the key itself, which is why a separate
    // delete follows.
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
  }
  RegDeleteKeyExW(root, path.c_str(), k64, 0);
}

// An existing key that refuses to be opened with all access: Everyone is
// denied the right to set its values.
void MakeUncreatable(HKEY root, const std::wstring& path) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | k64, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The denial has to stand before the grant, as entries are evaluated in order. KEY_ALL_ACCESS
  // includes the denied right, so the whole request is refused although everything else is
  // granted.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x2;;;WD)(A;;KA;;;WD)",
                                                                   SDDL_REVISION_1, &sd, nullptr));
  ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  LocalFree(sd);
  RegCloseKey(key);
  // Proves the obstacle works before a test relies on it; otherwise a registry that ignores access
  // lists would look like a fault in the registration.
  ASSERT_EQ(RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | k64, &key), ERROR_ACCESS_DENIED)
      << "the registry does not enforce the denial";
}

// Creates the key and its missing parents if need be. The size counts the terminator: "old" is
// stored as 8 bytes.
void SetValue(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& data) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | k64, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// Asks the shell instead of assuming a path, so the expected values follow the machine the test
// runs on.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = L"";
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROGRAM_FILES, FALSE));
  return path;
}

// One value the registration must store. An empty name stands for the key's default value.
struct Expected {
  HKEY root;
  std::wstring key;
  const wchar_t* name;
  std::wstring data;
};

// The order matters, since the failure tests use the position as an index: 0 to 4 belong to the
// class key, 5 to DefaultIcon, 6 to Command and 7 to the namespace entry.
std::vector<Expected> Registration(const std::wstring& folder) {
  const std::wstring exe = folder + L"\\Norvane\\Norvane Ambrisk\\Ambrisk.exe";
  return {
      {HKEY_CLASSES_ROOT, kClass, L"", L"Norvane Ambrisk"},
      {HKEY_CLASSES_ROOT, kClass, L"InfoTip", L"@" + exe + L",-115"},
      {HKEY_CLASSES_ROOT, kClass, L"LocalizedString", L"@" + exe + L",-106"},
      {HKEY_CLASSES_ROOT, kClass, L"System.ApplicationName", L"Norvane.Ambrisk"},
      {HKEY_CLASSES_ROOT, kClass, L"System.ControlPanel.Category", L"2"},
      {HKEY_CLASSES_ROOT, kClass + L"\\DefaultIcon", L"", exe + L",-101"},
      {HKEY_CLASSES_ROOT, kClass + L"\\Shell\\Open\\Command", L"", L"\"" + exe + L"\""},
      {HKEY_LOCAL_MACHINE, kNameSpace, L"", L"Norvane Ambrisk"},
  };
}

void ExpectStored(const Expected& e) {
  StoredValue v = Query(e.root, e.key, e.name);
  // A fatal failure leaves only this helper, so the caller's loop goes on to the next value.
  ASSERT_TRUE(v.found);
  EXPECT_EQ(v.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(v.bytes, 2 * e.data.size() + 2) << "stored with its terminating NUL";
  EXPECT_EQ(v.text, e.data);
}

class ControlPanel : public testing::Test {
 protected:
  void SetUp() override {
    StartSetupLog();
    Clean();
  }
  void TearDown() override {
    Clean();
    StopSetupLog();
    // Only a test that called SetProgramFolder has something to restore. The setting lives in the
    // registry and would otherwise outlast the test.
    if (!savedProgramFolder_.empty())
      SetValue(HKEY_LOCAL_MACHINE, kCurrentVersion, L"ProgramFilesDir", savedProgramFolder_);
  }
  static void Clean() {
    DeleteTree(HKEY_CLASSES_ROOT, kClass);
    DeleteTree(HKEY_LOCAL_MACHINE, kNameSpace);
  }
  // Points the program-files folder elsewhere for this test.
  void SetProgramFolder(const std::wstring& folder) {
    // Call this once per test: a second call would save the replacement as the original.
    savedProgramFolder_ = Query(HKEY_LOCAL_MACHINE, kCurrentVersion, L"ProgramFilesDir").text;
    // An empty text means "nothing to restore" to TearDown, so the setting must not be touched
    // unless the old one was really read.
    ASSERT_FALSE(savedProgramFolder_.empty());
    SetValue(HKEY_LOCAL_MACHINE, kCurrentVersion, L"ProgramFilesDir", folder);
  }
  std::wstring savedProgramFolder_;
};

}  // namespace

// Like Windows, the registry here also stores the terminator when the unit
// behind the counted data is a NUL, so a count without it would read back
// the same; the count that is passed is checked with the plan
// (ControlPanelPlan.ValuesInOrderWithTheirTerminators).
TEST_F(ControlPanel, StoresEveryValueAsAStringWithItsTerminator) {
  EXPECT_EQ(SetRegKeyForControlPanel(), 1);
  for (const Expected& e : Registration(ProgramFolder())) {
    SCOPED_TRACE(testing::Message() << std::string(e.key.begin(), e.key.end()) << " value \""
                                    << std::string(e.name, e.name + wcslen(e.name)) << "\"");
    ExpectStored(e);
  }
  // "Norvane Ambrisk" has 15 units; with the terminator that is 16 units or 32 bytes.
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, kClass, L"").bytes, 32u);
  // No other values; the intermediate keys are empty.
  EXPECT_EQ(Counts(HKEY_CLASSES_ROOT, kClass), std::make_pair(5L, 2L));
  EXPECT_EQ(Counts(HKEY_CLASSES_ROOT, kClass + L"\\DefaultIcon"), std::make_pair(1L, 0L));
  EXPECT_EQ(Counts(HKEY_CLASSES_ROOT, kClass + L"\\Shell"), std::make_pair(0L, 1L));
  EXPECT_EQ(Counts(HKEY_CLASSES_ROOT, kClass + L"\\Shell\\Open"), std::make_pair(0L, 1L));
  EXPECT_EQ(Counts(HKEY_CLASSES_ROOT, kClass + L"\\Shell\\Open\\Command"), std::make_pair(1L, 0L));
  EXPECT_EQ(Counts(HKEY_LOCAL_MACHINE, kNameSpace), std::make_pair(1L, 0L));
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
}

TEST_F(ControlPanel, OverwritesAnExistingRegistration) {
  // The longer old text would show in the byte count if any of it were left.
  SetValue(HKEY_CLASSES_ROOT, kClass, L"", L"Former name of the item, longer than the new one");
  SetValue(HKEY_CLASSES_ROOT, kClass, L"InfoTip", L"@C:\\Elsewhere\\Ambrisk.exe,-1");
  SetValue(HKEY_CLASSES_ROOT, kClass + L"\\Shell\\Open\\Command", L"", L"old.exe");
  EXPECT_EQ(SetRegKeyForControlPanel(), 1);
  for (const Expected& e : Registration(ProgramFolder())) ExpectStored(e);
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
}

TEST_F(ControlPanel, KeyThatCannotBeCreatedIsLoggedAndEndsTheRegistration) {
  const std::string prefix = "SetRegKeyForControlPanel(): Could not create ";
  struct Case {
    HKEY root;
    std::wstring key;
    std::string message;
    size_t valuesBefore;      // values of Registration() written before the failure
    bool laterKeysAbsent[3];  // DefaultIcon, Shell, the namespace entry
  } cases[] = {
      {HKEY_CLASSES_ROOT,
       kClass,
       prefix + "HKEY_CLASSES_ROOT\\CLSID\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}",
       0,
       {true, true, true}},
      {HKEY_CLASSES_ROOT,
       kClass + L"\\DefaultIcon",
       prefix + "HKEY_CLASSES_ROOT\\CLSID\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}\\DefaultIcon",
       5,
       {false, true, true}},
      {HKEY_CLASSES_ROOT,
       kClass + L"\\Shell\\Open\\Command",
       prefix +
           "HKEY_CLASSES_ROOT\\CLSID\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}\\Shell\\Open\\Command",
       6,
       {false, false, true}},
      {HKEY_LOCAL_MACHINE,
       kNameSpace,
       prefix + "HKEY_LOCAL_"
                "MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\"
                "NameSpace\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}",
       7,
       {false, false, false}},
  };
  const std::vector<Expected> all = Registration(ProgramFolder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case begins without the keys and blocks left by the one before, and the log is
    // restarted so that exactly one message is expected.
    Clean();
    StartSetupLog();
    // Creating the blocked key also creates its missing parents. They stay open to the
    // registration, which therefore gets as far as this key and no further.
    MakeUncreatable(c.root, c.key);
    EXPECT_EQ(SetRegKeyForControlPanel(), 0);
    EXPECT_EQ(SetupLogLines(), std::vector<std::string>{c.message});
    for (size_t i = 0; i < all.size(); ++i) {
      if (i < c.valuesBefore) {
        ExpectStored(all[i]);
      } else {
        // Values from the failing key onwards must be absent. For the DefaultIcon case these are
        // 5, 6 and 7.
        EXPECT_FALSE(Query(all[i].root, all[i].key, all[i].name).found)
            << "value " << i << " written";
      }
    }
    // The keys behind the failing one are not even created.
    if (c.laterKeysAbsent[0]) {
      EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass + L"\\DefaultIcon"));
    }
    if (c.laterKeysAbsent[1]) {
      EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass + L"\\Shell"));
    }
    if (c.laterKeysAbsent[2]) {
      EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace));
    }
  }
}

// The registry refuses a lasting key below a volatile one. The volatile key itself still opens, so
// values can be stored in it and the failure comes one level further down than with a denied key.
TEST_F(ControlPanel, NoKeyCanBeCreatedUnderAVolatileOne) {
  const std::string prefix =
      "SetRegKeyForControlPanel(): Could not create "
      "HKEY_CLASSES_ROOT\\CLSID\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}";
  struct Case {
    std::wstring volatileKey;  // made volatile, with its parents as they are
    std::string message;
    size_t valuesBefore;
  } cases[] = {
      {kClass, prefix + "\\DefaultIcon", 5},
      {kClass + L"\\Shell", prefix + "\\Shell\\Open\\Command", 6},
  };
  const std::vector<Expected> all = Registration(ProgramFolder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Clean();
    StartSetupLog();
    // With a volatile class key the registration would already stop at DefaultIcon after 5 values,
    // as in the first case, and not reach Shell. The old default value must be overwritten, as
    // value 0 is checked below.
    if (c.volatileKey != kClass)
      SetValue(HKEY_CLASSES_ROOT, kClass, L"", L"old");  // a lasting parent
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, c.volatileKey.c_str(), 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS | k64, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(SetRegKeyForControlPanel(), 0);
    EXPECT_EQ(SetupLogLines(), std::vector<std::string>{c.message});
    for (size_t i = 0; i < c.valuesBefore; ++i) ExpectStored(all[i]);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass + L"\\Shell\\Open"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace));
  }
}

TEST_F(ControlPanel, LongestProgramFolderThatFits) {
  // "@" + folder + "\Norvane\Norvane Ambrisk\Ambrisk.exe,-115" in 259 units.
  const std::wstring folder = L"C:\\" + std::wstring(259 - 42 - 3, L'f');
  MakeFolder(folder);
  SetProgramFolder(folder);
  EXPECT_EQ(SetRegKeyForControlPanel(), 1);
  for (const Expected& e : Registration(folder)) ExpectStored(e);
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, kClass, L"InfoTip").text.size(), 259u);
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
  RemoveTree(folder);
}

TEST_F(ControlPanel, ProgramFolderTooLongWritesNothing) {
  // One unit more than the longest that fits: the InfoTip would need 260 units plus the
  // terminator. The path of the program alone has only 254, so it is the longest derived text that
  // decides.
  const std::wstring folder = L"C:\\" + std::wstring(259 - 42 - 2, L'f');
  MakeFolder(folder);
  SetProgramFolder(folder);
  EXPECT_EQ(SetRegKeyForControlPanel(), 0);
  EXPECT_EQ(
      SetupLogLines(),
      std::vector<std::string>{"SetRegKeyForControlPanel(): The path of Ambrisk.exe is too long"});
  // The InfoTip is the second value, yet not even the class key exists: the length is checked
  // before anything is created.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace));
  RemoveTree(folder);
}

TEST_F(ControlPanel, UnknownProgramFolderWritesNothing) {
  SetProgramFolder(L"");  // Wine's shell then reports no folder
  wchar_t probe[MAX_PATH];
  // Makes sure the empty setting really has the shell report a failure, without which the test
  // would prove nothing.
  ASSERT_FALSE(SHGetSpecialFolderPathW(nullptr, probe, CSIDL_PROGRAM_FILES, FALSE));
  EXPECT_EQ(SetRegKeyForControlPanel(), 0);
  EXPECT_EQ(SetupLogLines(),
            std::vector<std::string>{
                "SetRegKeyForControlPanel(): Could not get the program files folder"});
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace));
}

TEST_F(ControlPanel, RemovalDeletesEverything) {
  ASSERT_EQ(SetRegKeyForControlPanel(), 1);
  EXPECT_EQ(DeleteRegKeyForControlPanel(), 1);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace));
  // The parent is shared with other Control Panel items and must outlive the removal.
  EXPECT_TRUE(KeyExists(
      HKEY_LOCAL_MACHINE,
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace"));
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
}

TEST_F(ControlPanel, RemovalOfNothingIsSilent) {
  EXPECT_EQ(DeleteRegKeyForControlPanel(), 1);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass));
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
}

TEST_F(ControlPanel, RemovalLeavesAClassKeyWithAForeignSubkey) {
  ASSERT_EQ(SetRegKeyForControlPanel(), 1);
  // A key that still has subkeys cannot be deleted by a plain key delete, so this one holds the
  // class key in place while the product's own subkeys go.
  SetValue(HKEY_CLASSES_ROOT, kClass + L"\\Foreign", L"", L"someone else's");
  EXPECT_EQ(DeleteRegKeyForControlPanel(), 1);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClass + L"\\Foreign"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass + L"\\DefaultIcon"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClass + L"\\Shell"));
  // The 5 values of the class key remain, and Foreign is the one subkey left.
  EXPECT_EQ(Counts(HKEY_CLASSES_ROOT, kClass), std::make_pair(5L, 1L));  // its values stay too
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace));
}
