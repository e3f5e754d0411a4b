// What the installer asks the setup action to do, read once from the
// command-line text behind the program name: the action, the installer's
// user-interface level and the installing user.
#pragma once

#include <cstddef>

enum class SetupAction {
  None,       // unrecognised: nothing is done, exit code 0
  Install,    // "-install" or "/install"
  Uninstall,  // "-uninstall" or "/uninstall"
  Rollback,   // "-rollback" or "/rollback": the installer undoes an install
  Restore,    // "-restore" or "/restore": the installer undoes a removal
  Commit,     // "-commit" or "/commit": a removal is final
  EndApps,    // "-endapps" or "/endapps": the tray applications end ahead of an upgrade
  RestartApps,  // "-restartapps" or "/restartapps": the installer undoes "-endapps"
};

// "/ui=" absent: the action run by hand.
constexpr int kUiLevelNotGiven = -1;
// A SID in its text form ("S-1-5-21-..."), terminator included; a longer one
// is not taken.
constexpr size_t kSidTextSize = 192;

struct SetupCommand {
  SetupAction action = SetupAction::None;
  // The installer's user-interface level as the package passes it
  // ("/ui=[UILevel]"): kUiLevelNotGiven without "/ui=", 0 when the text
  // behind it is not a number.
  int uiLevel = kUiLevelNotGiven;
  // The installing user as the package passes it ("/user=[UserSID]"), up to
  // the next blank; empty when absent or too long.
  wchar_t userSid[kSidTextSize] = {};
};

// The action: case-insensitive prefix tests in this order: "-install",
// "/install", "-uninstall", "/uninstall", "-rollback", "/rollback",
// "-restore", "/restore", "-commit", "/commit", "-endapps", "/endapps", "-restartapps", "/restartapps". Text shorter than a switch
// does not match it; anything behind a switch is ignored ("-installnow"
// installs). "/ui=" and "/user=" are looked for anywhere in the text.
SetupCommand ParseSetupCommand(const wchar_t* commandLine);
