// The log writers of both programs, on real files.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "app_log.h"
#include "setup_log.h"
#include "test_support.h"

namespace {

class LogWriter : public testing::Test {
 protected:
  void SetUp() override { ResetUserData(); }
  void TearDown() override { ResetUserData(); }
  static std::wstring LogPath() { return DataFolder() + L"\\Ambrisk.log"; }
};

// Matches one stamp such as "[2013-05-01 02:10:00] ": 1 + 19 + 1 + 1 = 22 characters, the 22 that
// the sizes below count. Month, day and hour are held to their ranges, so 13 as a month fails.
const std::regex kStamp(
    R"(\[\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]) ([01]\d|2[0-3]):[0-5]\d:[0-5]\d\] )");

}  // namespace

TEST_F(LogWriter, EntryIsStampThenTheMessageExactlyInTextMode) {
  EXPECT_EQ(WriteLog("first\n"), 1);  // also makes the data folder
  std::string text = LogText();
  // "first" is 5 characters and its "\n" is stored as CR LF, hence 7.
  ASSERT_EQ(text.size(), 22u + 7u);
  EXPECT_TRUE(std::regex_match(text.substr(0, 22), kStamp)) << text;
  EXPECT_EQ(text.substr(22), "first\r\n");

  SYSTEMTIME now;
  GetLocalTime(&now);
  char year[8];
  snprintf(year, sizeof year, "[%04d-", now.wYear);
  EXPECT_EQ(text.substr(0, 6), year);
}

TEST_F(LogWriter, NoLineEndIsAdded) {
  WriteLog("Cannot add Notification Icon.");
  WriteLog("next\n");
  std::vector<std::string> lines = LogLines();
  // With no line end after the first message, the second stamp follows it directly, so both
  // entries share one line; .{19} covers that stamp's date and time.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(lines[0], std::regex(R"(Cannot add Notification Icon\.\[.{19}\] next)")))
      << lines[0];
}

TEST_F(LogWriter, FormattedMessages) {
  WriteLogF("value %d hr 0x%08lX\n", 42, 0x8000FFFFul);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"value 42 hr 0x8000FFFF"}));
}

TEST_F(LogWriter, RestartsOnlyAboveTheSizeLimit) {
  MakeFolder(DataFolder());
  // 0xFFFFF is 1048575 bytes, a size still appended to: 22 for the stamp and 6 for "kept" with CR
  // LF make 1048603. The next write finds that size and starts the file over, so its own entry is
  // the whole content.
  WriteBytes(LogPath(), std::string(0xFFFFF, 'a'));
  WriteLog("kept\n");
  EXPECT_EQ(ReadBytes(LogPath()).size(), 0xFFFFFu + 22 + 6);

  WriteLog("fresh\n");  // the file is now above the limit
  std::string text = ReadBytes(LogPath());
  EXPECT_EQ(text.size(), 22u + 7u);
  EXPECT_EQ(text.substr(22), "fresh\r\n");
}

TEST_F(LogWriter, EntryIsDroppedWhenTheFileCannotBeOpened) {
  MakeFolder(LogPath());  // a folder where the file should be
  EXPECT_EQ(WriteLog("lost\n"), 0);
}

TEST(SetupLogWriter, WritesOnlyWhereTheLogFolderAlreadyExists) {
  const std::wstring folder = L"C:\\Preloadbay\\Logs";
  const std::wstring file = folder + L"\\AmbriskSetup.log";
  RemoveTree(L"C:\\Preloadbay");

  EXPECT_EQ(WriteSetupLog("Install: nothing\n"), 0);
  EXPECT_FALSE(FileExists(L"C:\\Preloadbay"));  // never created

  MakeFolder(folder);
  EXPECT_EQ(WriteSetupLog("Install: start\n"), 1);
  std::string text = ReadBytes(file);
  // "Install: start" is 14 characters, and CR LF makes 16.
  ASSERT_EQ(text.size(), 22u + 16u);
  EXPECT_TRUE(std::regex_match(text.substr(0, 22), kStamp));
  EXPECT_EQ(text.substr(22), "Install: start\r\n");
  RemoveTree(L"C:\\Preloadbay");
}
