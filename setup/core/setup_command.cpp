#include "setup_command.h"

#include "ascii_text.h"

namespace {

constexpr int kUiLevelLargest = 0xFFFF;

struct Switch {
  const wchar_t* dash;
  const wchar_t* slash;
  SetupAction action;
};

constexpr Switch kSwitches[] = {
    {L"-install", L"/install", SetupAction::Install},
    {L"-uninstall", L"/uninstall", SetupAction::Uninstall},
    {L"-rollback", L"/rollback", SetupAction::Rollback},
    {L"-restore", L"/restore", SetupAction::Restore},
    {L"-commit", L"/commit", SetupAction::Commit},
    {L"-endapps", L"/endapps", SetupAction::EndApps},
    {L"-restartapps", L"/restartapps", SetupAction::RestartApps},
};

SetupAction ActionOf(const wchar_t* commandLine) {
  for (const Switch& s : kSwitches) {
    if (BeginsWithIgnoringCase(commandLine, s.dash) ||
        BeginsWithIgnoringCase(commandLine, s.slash)) {
      return s.action;
    }
  }
  return SetupAction::None;
}

// The number behind "/ui=" at digits, or 0 when there is none or it is too
// large to be a level.
int LevelAt(const wchar_t* digits) {
  int level = 0;
  const wchar_t* digit = digits;
  for (; *digit >= L'0' && *digit <= L'9'; ++digit) {
    level = level * 10 + (*digit - L'0');
    if (level > kUiLevelLargest) return 0;
  }
  return digit == digits ? 0 : level;
}

// The text behind "/user=" up to the next blank, when it fits.
void SidAt(const wchar_t* text, wchar_t (&sid)[kSidTextSize]) {
  size_t length = 0;
  while (text[length] != L'\0' && text[length] != L' ' && text[length] != L'\t') {
    if (++length == kSidTextSize) return;
  }
  for (size_t i = 0; i < length; ++i) sid[i] = text[i];
  sid[length] = L'\0';
}

}  // namespace

SetupCommand ParseSetupCommand(const wchar_t* commandLine) {
  SetupCommand command;
  if (commandLine == nullptr) return command;
  command.action = ActionOf(commandLine);
  if (command.action == SetupAction::None) return command;
  bool levelSeen = false;
  bool userSeen = false;
  for (const wchar_t* at = commandLine; *at != L'\0'; ++at) {
    if (!levelSeen && BeginsWithIgnoringCase(at, L"/ui=")) {
      command.uiLevel = LevelAt(at + 4);
      levelSeen = true;
    } else if (!userSeen && BeginsWithIgnoringCase(at, L"/user=")) {
      SidAt(at + 6, command.userSid);
      userSeen = true;
    }
  }
  return command;
}
