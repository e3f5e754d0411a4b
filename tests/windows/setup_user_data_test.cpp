// RemoveUserData on real folders of the prefix's user.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"
#include "user_data.h"

namespace {

const wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Worked out on each call and not kept, so the path follows the LocalAppData setting of the
// moment.
std::wstring Maker() { return LocalAppData() + L"\\Norvane"; }
std::wstring Product() { return Maker() + L"\\Norvane Ambrisk"; }

void Touch(const std::wstring& path) { WriteBytes(path, "x"); }

class UserData : public testing::Test {
 protected:
  // Reset on both sides: before, because a run that broke off may have left folders; after, so
  // that later tests find none.
  void SetUp() override { ResetUserData(); }
  void TearDown() override { ResetUserData(); }
};

// Wine makes no links of its own, but it shows a Unix symbolic link inside
// the prefix as a reparse point (attributes 0x410). Makes one at link,
// pointing at target, with /bin/ln; false when none came. A Unix program
// started by Wine gives no process handle, so the link's arrival is awaited.
bool MakeUnixSymbolicLink(const std::wstring& link, const std::wstring& target) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Wine's kernel32 exports this function and Windows does not, so on Windows the pointer is null
  // and no link is made. The cast goes through void* because compilers may warn about a direct
  // cast between unlike function types.
  auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return false;
  char* from = unixName(target.c_str());
  char* to = unixName(link.c_str());
  std::wstring command;
  if (from != nullptr && to != nullptr) {
    // The quotes keep a path with a space, such as the product folder's, in one argument. Widening
    // byte by byte suits ASCII paths.
    command = L"ln -s \"" + std::wstring(from, from + strlen(from)) + L"\" \"" +
              std::wstring(to, to + strlen(to)) + L"\"";
  }
  // Both names come from the process heap and belong to the caller, so they are freed before the
  // early return.
  if (from) HeapFree(GetProcessHeap(), 0, from);
  if (to) HeapFree(GetProcessHeap(), 0, to);
  if (command.empty()) return false;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may write into the command line, hence the pointer to the string's own buffer.
  // Z: is the drive on which Wine shows the Unix root.
  if (!CreateProcessW(L"Z:\\bin\\ln", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return false;
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  // Looks every 20 ms for up to 30 seconds. The unsigned subtraction stays right when the tick
  // count wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
  for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(20)) {
    DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  return false;
}

}  // namespace

TEST_F(UserData, NothingToRemoveWithoutTheMakerFolder) {
  RemoveUserData();
  EXPECT_FALSE(FileExists(Maker()));
}

TEST_F(UserData, EmptyMakerFolderWithoutTheProductFolderStays) {
  MakeFolder(Maker());
  RemoveUserData();
  EXPECT_TRUE(FileExists(Maker()));
}

TEST_F(UserData, BothFoldersGoWhenNothingElseIsInThem) {
  // The first round must leave neither folder behind, so the second starts from nothing without a
  // reset.
  for (bool withFiles : {false, true}) {
    SCOPED_TRACE(withFiles ? "settings, temporary file and log" : "empty product folder");
    MakeFolder(Product());
    if (withFiles) {
      Touch(Product() + L"\\Ambrisk.ini");
      Touch(Product() + L"\\Ambrisk.new");
      Touch(Product() + L"\\Ambrisk.log");
    }
    RemoveUserData();
    EXPECT_FALSE(FileExists(Product()));
    EXPECT_FALSE(FileExists(Maker()));
  }
}

TEST_F(UserData, MakerFolderWithSomethingElseStays) {
  struct Case {
    const char* name;
    std::wstring other;
    bool folder;
  } cases[] = {
      {"another product's folder", L"Norvane Kelvane", true},
      {"a file", L"readme.txt", false},
      {"a file without extension", L"Norvane Ambrisk2", false},
  };
  // The last row's name begins with the product folder's whole name, so a comparison of only the
  // beginning would take the file for the product's own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row leaves the maker folder and its other entry in place on purpose, so they have to go
    // before the next row.
    ResetUserData();
    MakeFolder(Product());
    Touch(Product() + L"\\Ambrisk.ini");
    std::wstring other = Maker() + L"\\" + c.other;
    if (c.folder) {
      MakeFolder(other);
    } else {
      Touch(other);
    }
    RemoveUserData();
    EXPECT_FALSE(FileExists(Product()));
    EXPECT_TRUE(FileExists(other));
    EXPECT_TRUE(FileExists(Maker()));
  }
}

TEST_F(UserData, ProductFolderWithAnotherFileKeepsItAndTheMakerFolder) {
  MakeFolder(Product());
  Touch(Product() + L"\\Ambrisk.ini");
  Touch(Product() + L"\\Ambrisk.log");
  Touch(Product() + L"\\notes.txt");
  // Even an empty subfolder counts as something else: it stays and keeps both folders above it.
  MakeFolder(Product() + L"\\sub");
  RemoveUserData();
  EXPECT_FALSE(FileExists(Product() + L"\\Ambrisk.ini"));
  EXPECT_FALSE(FileExists(Product() + L"\\Ambrisk.log"));
  EXPECT_TRUE(FileExists(Product() + L"\\notes.txt"));
  EXPECT_TRUE(FileExists(Product() + L"\\sub"));
  EXPECT_TRUE(FileExists(Maker()));
}

TEST_F(UserData, FolderThatPointsElsewhereIsLeftAlone) {
  // The target holds files of the product's names; a link to it in place of
  // the product folder must not lead to their deletion.
  std::wstring target = LocalAppData() + L"\\elsewhere";
  RemoveTree(target);
  MakeFolder(target);
  Touch(target + L"\\Ambrisk.ini");
  MakeFolder(Maker());
  // The result is not looked at, since the attributes read afterwards decide whether a link came.
  CreateSymbolicLinkW(Product().c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  if (GetFileAttributesW(Product().c_str()) == INVALID_FILE_ATTRIBUTES) {
    MakeUnixSymbolicLink(Product(), target);
  }
  DWORD attributes = GetFileAttributesW(Product().c_str());
  // With no link, or with an ordinary folder in its place, the test would prove nothing. The
  // target is removed by hand because ResetUserData covers only the maker and legacy folders.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveTree(target);
    GTEST_SKIP()
        << "Wine 8 makes no symbolic links or junctions (CreateSymbolicLinkW does nothing, "
           "FSCTL_SET_REPARSE_POINT gives ERROR_NOT_SUPPORTED)";
  }
  RemoveUserData();
  EXPECT_TRUE(FileExists(target + L"\\Ambrisk.ini"));
  EXPECT_TRUE(FileExists(Product()));
  // Takes away the link and not its target. This comes before TearDown, whose RemoveTree enters
  // any entry marked as a directory.
  RemoveDirectoryW(Product().c_str());
  RemoveTree(target);
}

// LocalAppData pointed at a long folder for one test, through the user's
// shell folder setting that the shell reads on every query.
class LongLocalAppData : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_ALL_ACCESS, &key_),
              ERROR_SUCCESS);
    saved_.resize(MAX_PATH);
    DWORD bytes = static_cast<DWORD>(saved_.size() * sizeof(wchar_t));
    // Reads the value unexpanded and together with its type, so a path with environment variables
    // can be put back as it was.
    ASSERT_EQ(RegQueryValueExW(key_, L"Local AppData", nullptr, &savedType_,
                               reinterpret_cast<BYTE*>(&saved_[0]), &bytes),
              ERROR_SUCCESS);
    // A terminator stored with the value stays in saved_, so TearDown writes back the same bytes.
    saved_.resize(bytes / sizeof(wchar_t));
  }
  void TearDown() override {
    RegSetValueExW(key_, L"Local AppData", 0, savedType_,
                   reinterpret_cast<const BYTE*>(saved_.data()),
                   static_cast<DWORD>(saved_.size() * sizeof(wchar_t)));
    RegCloseKey(key_);
    if (!root_.empty()) RemoveLongTree(root_);
  }

  // Makes C:\ll...l of this length and makes it LocalAppData.
  void UseLocalAppData(size_t length) {
    // "C:\" takes three units, so a length of 230 gives 227 letters. They form a single name,
    // which file systems usually limit to 255 units.
    root_ = L"C:\\" + std::wstring(length - 3, L'l');
    ASSERT_TRUE(CreateDirectoryW(Long(root_).c_str(), nullptr));
    RegSetValueExW(key_, L"Local AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(root_.c_str()),
                   static_cast<DWORD>((root_.size() + 1) * sizeof(wchar_t)));
    // Shows that the new setting is in force; the tests mean nothing if RemoveUserData works in
    // another folder.
    ASSERT_EQ(LocalAppData(), root_);
  }

  // The prefix lifts the MAX_PATH limit but needs a full path with backslashes, as root_ is.
  static std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

  // Makes the maker folder, the product folder and its two files with paths
  // beyond MAX_PATH where needed.
  void MakeData() {
    // CreateDirectoryW makes one level at a time, so the parent comes first.
    ASSERT_TRUE(CreateDirectoryW(Long(root_ + L"\\Norvane").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Long(root_ + L"\\Norvane\\Norvane Ambrisk").c_str(), nullptr));
    for (const wchar_t* name : {L"\\Ambrisk.ini", L"\\Ambrisk.log"}) {
      HANDLE file =
          CreateFileW(Long(root_ + L"\\Norvane\\Norvane Ambrisk" + name).c_str(), GENERIC_WRITE, 0,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      CloseHandle(file);
    }
  }

  bool Exists(const std::wstring& suffix) {
    return GetFileAttributesW(Long(root_ + suffix).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // Goes from the files up, since RemoveDirectoryW takes only empty folders. Failures are ignored,
  // so a half-made tree is cleared too. RemoveTree would not do, as it uses paths without the
  // long-path prefix.
  static void RemoveLongTree(const std::wstring& root) {
    const std::wstring product = root + L"\\Norvane\\Norvane Ambrisk";
    DeleteFileW(Long(product + L"\\Ambrisk.ini").c_str());
    DeleteFileW(Long(product + L"\\Ambrisk.log").c_str());
    RemoveDirectoryW(Long(product).c_str());
    RemoveDirectoryW(Long(root + L"\\Norvane").c_str());
    RemoveDirectoryW(Long(root).c_str());
  }

  HKEY key_ = nullptr;
  DWORD savedType_ = REG_EXPAND_SZ;
  std::wstring saved_;
  std::wstring root_;
};

// In numbers, the product folder's path has 230 + 8 + 16 = 254 units and each file adds 12, which
// makes 266.
TEST_F(LongLocalAppData, FilePathsThatDoNotFitRemoveNothing) {
  // The product folder's path fits in 259 units, the paths of its files do not.
  UseLocalAppData(230);
  MakeData();
  RemoveUserData();
  EXPECT_TRUE(Exists(L"\\Norvane\\Norvane Ambrisk\\Ambrisk.ini"));
  EXPECT_TRUE(Exists(L"\\Norvane\\Norvane Ambrisk\\Ambrisk.log"));
  EXPECT_TRUE(Exists(L"\\Norvane"));
}

// Here the maker folder's path has 240 + 8 = 248 units and the product folder's 264, beyond the
// limit of 259.
TEST_F(LongLocalAppData, ProductFolderPathThatDoesNotFitRemovesNothing) {
  // Only the maker folder's path fits.
  UseLocalAppData(240);
  MakeData();
  RemoveUserData();
  EXPECT_TRUE(Exists(L"\\Norvane\\Norvane Ambrisk\\Ambrisk.ini"));
  EXPECT_TRUE(Exists(L"\\Norvane\\Norvane Ambrisk"));
  EXPECT_TRUE(Exists(L"\\Norvane"));
}
