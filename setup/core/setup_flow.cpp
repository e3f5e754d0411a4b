#include "setup_flow.h"

#include "refusal_notice.h"
#include "setup_command.h"
#include "uninstall_block.h"

namespace {

constexpr uint8_t kFeatureSupported = 0x01;
constexpr uint8_t kKelvaneBit = 0x10;

struct Refusal {
  const char* logLine;
  const wchar_t* boxText;
};

constexpr Refusal kNotSupported = {
    "Install: This system does not support Ambrisk (does not support accelerometer or thermal "
    "control or both).\n",
    L"Your product does not support Norvane Ambrisk."};
constexpr Refusal kKelvaneSystem = {
    "Install: This is Kelvane supported system.\n",
    L"Your product does not support Norvane Ambrisk (this system supports Norvane Kelvane instead, "
    L"use Norvane Kelvane)"};
constexpr Refusal kFlagsContradict = {
    "Install: Accelerometer and Kelvane bit co-exist.\n",
    L"Your product does not support Norvane Ambrisk (BIOS flag incorrect)"};
constexpr Refusal kFanless = {
    "Install: This system does not support Ambrisk (this system is fanless).\n",
    L"Your product does not support Norvane Ambrisk."};

constexpr char kTaskFailed[] = "Install: Failed adding a task to the task scheduler.\n";
constexpr char kCompleted[] = "Install: Custom Setup completed successfully.\n";

void FreeTable(const SetupOperations& ops, SmbiosTable* table) {
  if (table->data != nullptr) {
    ops.freeSmbiosBlock(table->data);
    table->data = nullptr;
  }
}

// Logs the refusal, tells the user where someone can read it, and ends
// install.
int Refuse(const SetupOperations& ops, const Refusal& refusal, int uiLevel, SmbiosTable* table) {
  ops.writeLog(refusal.logLine);
  ops.reportEvent(refusal.logLine);
  const bool imagePrepared = ops.inPinProcess() != 0;
  const bool serviceSession = !imagePrepared && ops.inServiceSession() != 0;
  switch (DecideRefusalNotice(imagePrepared, uiLevel, serviceSession)) {
    case RefusalNotice::MessageBox:
      ops.showError(refusal.boxText);
      break;
    case RefusalNotice::SessionMessage:
      ops.sendSessionMessage(refusal.boxText);
      break;
    case RefusalNotice::None:
      break;
  }
  FreeTable(ops, table);
  ops.releaseFirmwareContext();
  return kExitInstallFailure;
}

int Install(const SetupOperations& ops, int uiLevel, const uint8_t reply[4]) {
  ops.leaveApartment();  // machine identification and the task scheduler set up COM themselves
  uint8_t flags = reply[0];
  SmbiosTable table = {};

  if ((flags & kFeatureSupported) == 0) return Refuse(ops, kNotSupported, uiLevel, &table);
  if (ops.isKelvaneSystem() != 0) return Refuse(ops, kKelvaneSystem, uiLevel, &table);
  if (flags & kKelvaneBit) return Refuse(ops, kFlagsContradict, uiLevel, &table);

  ops.readSmbiosTable(&table);
  if (table.readFailed) {
    ops.writeLog(table.message);  // then go on as for a machine with a fan
  } else if (ops.isFanlessSystem(&table)) {
    return Refuse(ops, kFanless, uiLevel, &table);
  }

  ops.setRegKeyForControlPanel();
  ops.deleteTaskScheduler(0);
  int exitCode = kExitSuccess;
  if (ops.addTaskScheduler() != 0) {
    ops.writeLog(kTaskFailed);  // no box; the Control Panel item stays
    ops.reportEvent(kTaskFailed);
    exitCode = kExitInstallFailure;
  } else {
    ops.writeLog(kCompleted);
    ops.restartTrayApplications();
  }
  FreeTable(ops, &table);
  ops.releaseFirmwareContext();
  return exitCode;
}

int Uninstall(const SetupOperations& ops, int32_t readResult, uint8_t reply[4]) {
  // A read that delivered nothing leaves no block to give back: writing four
  // zero bytes would clear the firmware's flags and reserved byte.
  if (FirmwareBlockWasRead(readResult, reply)) {
    uint8_t request[4];
    BuildUninstallRequest(reply, request);
    for (int i = 0; i < 4; ++i) reply[i] = 0;
    ops.callFirmware(kFirmwareWrite, request, reply);
  }
  ops.leaveApartment();
  ops.deleteRegKeyForControlPanel();
  ops.deleteTaskScheduler(1);
  ops.removeUserData();
  ops.releaseFirmwareContext();
  return kExitSuccess;
}

// The installer undoes an install that failed after "-install" ran: exactly
// the Control Panel item and the logon task go. The firmware and the users'
// data are not touched.
int Rollback(const SetupOperations& ops) {
  ops.deleteRegKeyForControlPanel();
  ops.deleteTaskScheduler(1);
  return kExitSuccess;
}

}  // namespace

int RunSetup(const SetupOperations& ops, const wchar_t* commandLine) {
  SetupCommand command = SelectSetupCommand(commandLine);
  if (command == SetupCommand::None) return kExitSuccess;
  if (command == SetupCommand::Rollback) return Rollback(ops);
  // Ahead of an upgrade: the copies of every session end before the older
  // package's files go, whatever that package's own removal does. The
  // firmware and the users' data stay.
  if (command == SetupCommand::EndApps) {
    ops.endTrayApplicationsForUpgrade();
    return kExitSuccess;
  }
  // A running tray application would write its mode back into the firmware
  // at its next console connect: it ends before the firmware is touched.
  if (command == SetupCommand::Uninstall) ops.endTrayApplications();

  uint8_t request[4] = {0, 0, 0, 0};
  uint8_t reply[4] = {0, 0, 0, 0};
  ops.enterApartment();
  int32_t readResult = ops.callFirmware(kFirmwareRead, request, reply);
  if (command == SetupCommand::Install) return Install(ops, UiLevelFromCommand(commandLine), reply);
  return Uninstall(ops, readResult, reply);
}
