#include "setup_command.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

TEST(SetupCommand, CaseInsensitivePrefixesInOrder) {
  struct Case {
    const wchar_t* text;
    SetupCommand command;
  } cases[] = {
      {L"-install", SetupCommand::Install},
      {L"/install", SetupCommand::Install},
      {L"-INSTALL", SetupCommand::Install},
      {L"/Install", SetupCommand::Install},
      {L"-installnow", SetupCommand::Install},
      {L"/install -uninstall", SetupCommand::Install},  // the first test wins
      {L"-uninstall", SetupCommand::Uninstall},
      {L"/UNINSTALL", SetupCommand::Uninstall},
      {L"-uninstall now", SetupCommand::Uninstall},
      {L"/Uninstall now", SetupCommand::Uninstall},
      {L"", SetupCommand::None},
      {L"-inst", SetupCommand::None},         // shorter than the switch
      {L"-installe", SetupCommand::Install},  // longer is fine
      {L"-uninstal", SetupCommand::None},
      {L" -install", SetupCommand::None},  // a switch counts only where it stands first
      {L"install", SetupCommand::None},
      {L"--install", SetupCommand::None},
      {L"-\u0130NSTALL", SetupCommand::None},  // only ASCII letters fold
      {L"-rollback", SetupCommand::Rollback},
      {L"/ROLLBACK", SetupCommand::Rollback},
      {L"-rollbacks", SetupCommand::Rollback},
      {L"-rollbac", SetupCommand::None},
      {L"-uninstall -rollback", SetupCommand::Uninstall},
      {L"-endapps", SetupCommand::EndApps},
      {L"/ENDAPPS", SetupCommand::EndApps},
      {L"-endapp", SetupCommand::None},
      {L"-endapps -install", SetupCommand::EndApps},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectSetupCommand(c.text), c.command) << "command line \"" << c.text << "\"";
  }
}

TEST(SetupCommand, NoTextIsNoCommand) {
  EXPECT_EQ(SelectSetupCommand(nullptr), SetupCommand::None);
}

TEST(SetupCommand, ShortTextIsNotReadPastItsEnd) {
  // "-inst" at the very end of an allocation: ASan reports any read behind it.
  auto text = std::make_unique<wchar_t[]>(6);
  wcscpy(text.get(), L"-inst");
  EXPECT_EQ(SelectSetupCommand(text.get()), SetupCommand::None);
}
