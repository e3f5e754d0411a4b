// What the installer asks the setup action to do, taken from the command-line
// text behind the program name.
#pragma once

enum class SetupCommand {
  None,       // unrecognised: nothing is done, exit code 0
  Install,    // "-install" or "/install"
  Uninstall,  // "-uninstall" or "/uninstall"
  Rollback,   // "-rollback" or "/rollback": the installer undoes an install
  EndApps,    // "-endapps" or "/endapps": the tray applications end ahead of an upgrade
};

// Case-insensitive prefix tests in this order: "-install", "/install",
// "-uninstall", "/uninstall", "-rollback", "/rollback", "-endapps",
// "/endapps". Text shorter than a
// switch does not match it; anything behind a switch is ignored
// ("-installnow" installs).
SetupCommand SelectSetupCommand(const wchar_t* commandLine);
