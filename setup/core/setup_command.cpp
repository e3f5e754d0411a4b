#include "setup_command.h"

#include "ascii_text.h"

SetupCommand SelectSetupCommand(const wchar_t* commandLine) {
  if (commandLine == nullptr) return SetupCommand::None;
  if (BeginsWithIgnoringCase(commandLine, L"-install") ||
      BeginsWithIgnoringCase(commandLine, L"/install")) {
    return SetupCommand::Install;
  }
  if (BeginsWithIgnoringCase(commandLine, L"-uninstall") ||
      BeginsWithIgnoringCase(commandLine, L"/uninstall")) {
    return SetupCommand::Uninstall;
  }
  if (BeginsWithIgnoringCase(commandLine, L"-rollback") ||
      BeginsWithIgnoringCase(commandLine, L"/rollback")) {
    return SetupCommand::Rollback;
  }
  if (BeginsWithIgnoringCase(commandLine, L"-endapps") ||
      BeginsWithIgnoringCase(commandLine, L"/endapps")) {
    return SetupCommand::EndApps;
  }
  return SetupCommand::None;
}
