// The setup action's one run: the command, the firmware read, then either the
// install decision with its registrations, the uninstall, or the installer's
// undo of either. Every operation it needs is reached through
// SetupOperations, so the decision itself needs no platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "refusal_notice.h"
#include "smbios_table.h"

constexpr int kExitSuccess = 0;
constexpr int kExitInstallFailure = 1603;  // ERROR_INSTALL_FAILURE

// The shell's firmware link of one run: the multithreaded apartment and the
// firmware context that every request of the run shares. The flow only
// hands it back to the operations that take it.
struct FirmwareLink;

struct SetupOperations {
  // The multithreaded apartment around the firmware requests.
  void (*enterApartment)(FirmwareLink* link);
  void (*leaveApartment)(FirmwareLink* link);
  // One firmware request through the run's firmware context; negative on
  // failure. The reply is left as given when nothing was read.
  int32_t (*callFirmware)(FirmwareLink* link, int32_t command, const uint8_t request[4],
                          uint8_t reply[4]);
  void (*releaseFirmwareContext)(FirmwareLink* link);

  bool (*isKelvaneSystem)();
  void (*readSmbiosTable)(SmbiosTable* table);
  bool (*isFanlessSystem)(const SmbiosTable* table);
  void (*freeSmbiosBlock)(uint8_t* data);  // never called with null
  bool (*inPinProcess)();                  // while the Windows image is being prepared

  int (*writeLog)(const char* message);
  void (*showError)(const wchar_t* text);  // the error message box

  int (*setRegKeyForControlPanel)();
  int (*deleteRegKeyForControlPanel)();
  int (*deleteTaskScheduler)(int currentFolder);  // 1 "Norvane", 0 the former "Corvanta"; 0 done
  int (*addTaskScheduler)();                      // 0 on success
  void (*removeUserData)();

  // The Windows Application event log: an install's failure (error) and a
  // removal's (warning), each one line of text.
  void (*reportError)(const char* text);
  void (*reportWarning)(const char* text);

  bool (*inServiceSession)();  // in session 0, where no user sees a window
  // The sessions of this machine, at most capacity; gives how many.
  size_t (*listSessions)(SessionUser* sessions, size_t capacity);
  // The error text to one session's desktop, without waiting for an answer.
  void (*sendSessionMessage)(uint32_t session, const wchar_t* text);

  // Tells every running tray application to end and waits a bounded time
  // for them.
  void (*endTrayApplications)();

  // The block that "-uninstall" read, kept where only administrators write
  // until the removal is final: the undo of a removal writes it back.
  void (*keepRemovalBlock)(const uint8_t block[4]);
  // Gives the kept block (true) and forgets it; false when none is kept.
  bool (*takeRemovalBlock)(uint8_t block[4]);
  // The same ahead of an upgrade's replacement of the files, keeping where
  // copies were ended; and, after a successful install or when the installer
  // undoes a removal or an upgrade, the removal marker taken away and the
  // program started again there.
  void (*endTrayApplicationsForUpgrade)();
  void (*restartTrayApplications)();
};

// Runs the command given by the command-line text and gives the exit code.
int RunSetup(const SetupOperations& ops, FirmwareLink* link, const wchar_t* commandLine);
