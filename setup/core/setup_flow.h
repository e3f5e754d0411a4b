// The setup action's one run: the command, the firmware read, then either the
// install decision with its registrations or the uninstall. Every operation
// it needs is reached through SetupOperations, so the decision itself needs
// no platform.
#pragma once

#include <cstdint>

#include "smbios_table.h"

constexpr int kExitSuccess = 0;
constexpr int kExitInstallFailure = 1603;  // ERROR_INSTALL_FAILURE

struct SetupOperations {
  // The multithreaded apartment around the firmware requests.
  void (*enterApartment)();
  void (*leaveApartment)();
  // One firmware request through the run's firmware context; negative on
  // failure. The reply is left as given when nothing was read.
  int32_t (*callFirmware)(int32_t command, const uint8_t request[4], uint8_t reply[4]);
  void (*releaseFirmwareContext)();

  int (*isKelvaneSystem)();
  void (*readSmbiosTable)(SmbiosTable* table);
  bool (*isFanlessSystem)(const SmbiosTable* table);
  void (*freeSmbiosBlock)(uint8_t* data);  // never called with null
  int (*inPinProcess)();                   // 1 while the Windows image is being prepared

  int (*writeLog)(const char* message);
  void (*showError)(const wchar_t* text);  // the error message box

  int (*setRegKeyForControlPanel)();
  int (*deleteRegKeyForControlPanel)();
  int (*deleteTaskScheduler)(int currentFolder);  // 1 "Norvane", 0 the former "Corvanta"
  int (*addTaskScheduler)();                      // 0 on success
  void (*removeUserData)();

  // The refusal's log line, also to the Windows Application event log.
  void (*reportEvent)(const char* message);
  int (*inServiceSession)();                        // 1 in session 0, where no user sees a window
  void (*sendSessionMessage)(const wchar_t* text);  // to the console user, with a time limit
  // Tells every running tray application to end and waits a bounded time
  // for them.
  void (*endTrayApplications)();
  // The same ahead of an upgrade's replacement of the files, keeping where
  // copies were ended; and, after a successful install, the program started
  // again there.
  void (*endTrayApplicationsForUpgrade)();
  void (*restartTrayApplications)();
};

// Runs the command given by the command-line text and gives the exit code.
int RunSetup(const SetupOperations& ops, const wchar_t* commandLine);
