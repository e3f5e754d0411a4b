/*
 * Runs ParseSetupCommand over many command lines and compares the action, the interface level and
 * the user SID it returns. The tables keep two questions apart: which switch is taken, and what is
 * read from the options behind it. Options count only once a switch was recognised, so the second
 * table also holds a line where they are ignored. The remaining tests cover a null pointer and
 * texts that break off early.
 */
#include "setup_command.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

// A switch matches when the text begins with it, whatever follows: "-rollbacks" is a rollback,
// "-rollbac" is nothing. "-restore" and "-restartapps" share their first five characters, so the
// cut forms of both are listed to show that a common beginning is not enough.
TEST(SetupCommand, CaseInsensitivePrefixesInOrder) {
  struct Case {
    const wchar_t* text;
    SetupAction action;
  } cases[] = {
      // clang-format off
      {L"-install", SetupAction::Install},
      {L"/install", SetupAction::Install},
      {L"-INSTALL", SetupAction::Install},
      {L"/Install", SetupAction::Install},
      {L"-installnow", SetupAction::Install},
      {L"/install -uninstall", SetupAction::Install},  // the first test wins
      {L"-uninstall", SetupAction::Uninstall},
      {L"/UNINSTALL", SetupAction::Uninstall},
      {L"-uninstall now", SetupAction::Uninstall},
      {L"/Uninstall now", SetupAction::Uninstall},
      {L"", SetupAction::None},
      {L"-inst", SetupAction::None},         // shorter than the switch
      {L"-installe", SetupAction::Install},  // longer is fine
      {L"-uninstal", SetupAction::None},
      {L" -install", SetupAction::None},  // a switch counts only where it stands first
      {L"install", SetupAction::None},
      {L"--install", SetupAction::None},
      {L"-\u0130NSTALL", SetupAction::None},  // only ASCII letters fold
      {L"-rollback", SetupAction::Rollback},
      {L"/ROLLBACK", SetupAction::Rollback},
      {L"-rollbacks", SetupAction::Rollback},
      {L"-rollbac", SetupAction::None},
      {L"-uninstall -rollback", SetupAction::Uninstall},
      {L"-restore", SetupAction::Restore},
      {L"/Restore /ui=2", SetupAction::Restore},
      {L"-restor", SetupAction::None},
      {L"-commit", SetupAction::Commit},
      {L"/COMMIT", SetupAction::Commit},
      {L"-commi", SetupAction::None},
      {L"-endapps", SetupAction::EndApps},
      {L"/ENDAPPS", SetupAction::EndApps},
      {L"-endapp", SetupAction::None},
      {L"-endapps -install", SetupAction::EndApps},
      {L"-restartapps", SetupAction::RestartApps},
      {L"/RestartApps", SetupAction::RestartApps},
      {L"-restartapp", SetupAction::None},
      // clang-format on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSetupCommand(c.text).action, c.action) << "command line \"" << c.text << "\"";
  }
}

TEST(SetupCommand, UiLevelAndUserBehindTheSwitch) {
  const std::wstring kSid = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  // Four characters plus kSidTextSize digits, so the text is longer than kSidTextSize whatever
  // value that has.
  const std::wstring kTooLong = L"S-1-" + std::wstring(kSidTextSize, L'9');
  struct Case {
    std::wstring text;
    // kUiLevelNotGiven and 0 are different answers: "/ui" without "=" counts as absent, while
    // "/ui=" with nothing usable behind it gives 0. DecideRefusalNotice allows a box on the
    // desktop for the first and nothing for the second.
    int level;
    std::wstring user;
  } cases[] = {
      // clang-format off
      {L"-install", kUiLevelNotGiven, L""},
      {L"-installnow", kUiLevelNotGiven, L""},
      {L"-install /ui=2", 2, L""},
      {L"-install /UI=5", 5, L""},
      {L"-install /ui=3 more", 3, L""},
      {L"-install/ui=4", 4, L""},
      {L"-install /ui=", 0, L""},
      {L"-install /ui=[UILevel]", 0, L""},    // not expanded
      {L"-install /ui=99999999999", 0, L""},  // too large to be a level
      {L"-install /ui", kUiLevelNotGiven, L""},
      {L"-install /ui=4 /user=" + kSid, 4, kSid},
      {L"-install /user=" + kSid + L" /ui=5", 5, kSid},  // either order
      {L"-install /USER=S-1-5-18\t/ui=2", 2, L"S-1-5-18"},
      {L"-install /ui=2 /user=", 2, L""},
      {L"-install /ui=2 /user=" + kTooLong, 2, L""},  // not taken in part
      {L"-install /ui=2 /ui=5 /user=" + kSid + L" /user=S-1-5-18", 2, kSid},  // the first of each
      {L"", kUiLevelNotGiven, L""},
      {L"-inst /ui=5 /user=" + kSid, kUiLevelNotGiven, L""},  // no command: nothing read
      // clang-format on
  };
  for (const Case& c : cases) {
    const SetupCommand command = ParseSetupCommand(c.text.c_str());
    EXPECT_EQ(command.uiLevel, c.level) << "command line \"" << c.text << "\"";
    EXPECT_EQ(std::wstring(command.userSid), c.user) << "command line \"" << c.text << "\"";
  }
}

TEST(SetupCommand, NoTextIsNoCommand) {
  const SetupCommand command = ParseSetupCommand(nullptr);
  EXPECT_EQ(command.action, SetupAction::None);
  EXPECT_EQ(command.uiLevel, kUiLevelNotGiven);
  EXPECT_EQ(command.userSid[0], L'\0');
}

TEST(SetupCommand, ShortTextIsNotReadPastItsEnd) {
  // Each text at the very end of an allocation: ASan reports any read behind it.
  for (const wchar_t* text :
       {L"-inst", L"-install /ui", L"-install /ui=", L"-install /user", L"-install /user=S-1-5"}) {
    const size_t length = wcslen(text);
    // Room for the characters and the terminator only: "-inst" gets six elements, so reading a
    // seventh leaves the allocation.
    auto copy = std::make_unique<wchar_t[]>(length + 1);
    wcscpy(copy.get(), text);
    const SetupCommand command = ParseSetupCommand(copy.get());
    // Only "-inst" has five characters. The other texts hold the whole "-install", so they stay an
    // install even though their option is cut off.
    EXPECT_EQ(command.action, length == 5 ? SetupAction::None : SetupAction::Install) << text;
  }
}
