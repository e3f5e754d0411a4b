// InPinProcess against Wine's registry, with each kind of ImageState value.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_state.h"
#include "setup_test_log.h"

namespace {

// Stores different ImageState values in the registry and checks what InPinProcess returns and
// logs. The result is 0 for the exact complete text and 1 for other text that can be read. A key
// or value that cannot be read also gives 0, but leaves a log line, so the log is what tells the
// two kinds of 0 apart. The fixture removes the State key around each test, and each test creates
// what it needs.
const wchar_t kSetupKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
const wchar_t kStateKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\State";
const std::string kOpenMessage =
    "InPinProcess(): Could not open "
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\State";
const std::string kQueryMessage =
    "InPinProcess(): Could not query "
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\"
    "State\\ImageState";

// Opens the parent, because deleting a tree by name removes the named key as well as its contents.
// Without a parent there is nothing to remove.
void RemoveStateKey() {
  HKEY setup;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSetupKey, 0, KEY_ALL_ACCESS, &setup) != ERROR_SUCCESS)
    return;
  RegDeleteTreeW(setup, L"State");
  RegCloseKey(setup);
}

// Stores ImageState with exactly the given bytes and type.
void StoreImageState(DWORD type, const std::wstring& units, DWORD bytes) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStateKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The count may be smaller than the text, which is how a value without a terminator is made; it
  // must not exceed the units supplied.
  ASSERT_EQ(RegSetValueExW(key, L"ImageState", 0, type, reinterpret_cast<const BYTE*>(units.data()),
                           bytes),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void StoreText(const std::wstring& text) {
  StoreImageState(REG_SZ, text, static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

class ImageState : public testing::Test {
 protected:
  void SetUp() override {
    StartSetupLog();
    RemoveStateKey();
  }
  void TearDown() override {
    RemoveStateKey();
    StopSetupLog();
  }
};

}  // namespace

TEST_F(ImageState, OnlyTheExactCompleteTextIsComplete) {
  // In the case without a terminator, 40 bytes cover the 20 units of the state, and the X behind
  // them keeps a NUL from being stored along with them.
  struct Case {
    const char* name;
    DWORD type;
    std::wstring units;
    DWORD bytes;  // 0: the text with its terminator
    int result;
  } cases[] = {
      {"complete", REG_SZ, L"IMAGE_STATE_COMPLETE", 0, 0},
      {"another state", REG_SZ, L"IMAGE_STATE_UNDEPLOYABLE", 0, 1},
      {"lower case", REG_SZ, L"image_state_complete", 0, 1},
      {"a blank behind it", REG_SZ, L"IMAGE_STATE_COMPLETE ", 0, 1},
      {"cut short", REG_SZ, L"IMAGE_STATE_COMPLET", 0, 1},
      {"empty", REG_SZ, L"", 0, 1},
      {"the type is not looked at", REG_EXPAND_SZ, L"IMAGE_STATE_COMPLETE", 0, 0},
      {"stored without its terminator", REG_SZ, L"IMAGE_STATE_COMPLETEX", 40, 0},
      {"the text ends at the first NUL", REG_BINARY,
       std::wstring(L"IMAGE_STATE_COMPLETE\0junk", 25), 50, 0},
      {"260 units without a terminator fill the buffer", REG_SZ, std::wstring(261, L'I'), 520, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartSetupLog();
    StoreImageState(c.type, c.units,
                    c.bytes ? c.bytes : static_cast<DWORD>((c.units.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(InPinProcess(), c.result);
    EXPECT_EQ(SetupLogLines(), std::vector<std::string>{});
  }
}

TEST_F(ImageState, MissingKeyCountsAsCompleteAndIsLogged) {
  EXPECT_EQ(InPinProcess(), 0);
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{kOpenMessage});
}

TEST_F(ImageState, MissingValueCountsAsCompleteAndIsLogged) {
  // The key alone, without a value: opening succeeds and the query fails, hence the other message.
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStateKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(InPinProcess(), 0);
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{kQueryMessage});
}

TEST_F(ImageState, ValueLongerThanTheBufferCountsAsCompleteAndIsLogged) {
  // Two bytes more than the 520 that still fit in the table above. The query now fails, and the
  // result turns from 1 to 0.
  StoreText(std::wstring(260, L'I'));  // 522 bytes with the terminator
  EXPECT_EQ(InPinProcess(), 0);
  EXPECT_EQ(SetupLogLines(), std::vector<std::string>{kQueryMessage});
}
