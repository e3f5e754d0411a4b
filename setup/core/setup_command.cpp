#include "setup_command.h"

#include <cstddef>

namespace {

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

// True when text begins with the switch, compared over the switch's length
// without regard to letter case. A text that ends earlier stops at its
// terminator, which matches no letter of a switch.
bool BeginsWith(const wchar_t* text, const wchar_t* switchText) {
  for (size_t i = 0; switchText[i] != L'\0'; ++i) {
    if (FoldAscii(text[i]) != switchText[i]) return false;
  }
  return true;
}

}  // namespace

SetupCommand SelectSetupCommand(const wchar_t* commandLine) {
  if (commandLine == nullptr) return SetupCommand::None;
  if (BeginsWith(commandLine, L"-install") || BeginsWith(commandLine, L"/install")) {
    return SetupCommand::Install;
  }
  if (BeginsWith(commandLine, L"-uninstall") || BeginsWith(commandLine, L"/uninstall")) {
    return SetupCommand::Uninstall;
  }
  return SetupCommand::None;
}
