#include "setup_flow.h"

#include "refusal_notice.h"
#include "setup_command.h"
#include "uninstall_block.h"

namespace {

constexpr uint8_t kFeatureSupported = 0x01;
constexpr uint8_t kKelvaneBit = 0x10;

// Room for a log line and what the event log adds to it.
constexpr size_t kEventTextSize = 512;
// At most this many sessions are asked about their user.
constexpr size_t kSessionsListed = 32;

struct Refusal {
  char row;  // its place in the order of the refusal checks
  const char* logLine;
  const wchar_t* boxText;
};

constexpr Refusal kNotSupported = {
    'a',
    "Install: This system does not support Ambrisk (does not support accelerometer or thermal "
    "control or both).\n",
    L"Your product does not support Norvane Ambrisk."};
constexpr Refusal kKelvaneSystem = {
    'b', "Install: This is Kelvane supported system.\n",
    L"Your product does not support Norvane Ambrisk (this system supports Norvane Kelvane instead, "
    L"use Norvane Kelvane)"};
constexpr Refusal kFlagsContradict = {
    'c', "Install: Accelerometer and Kelvane bit co-exist.\n",
    L"Your product does not support Norvane Ambrisk (BIOS flag incorrect)"};
constexpr Refusal kFanless = {
    'd', "Install: This system does not support Ambrisk (this system is fanless).\n",
    L"Your product does not support Norvane Ambrisk."};

constexpr char kTaskFailed[] = "Install: Failed adding a task to the task scheduler.\n";
constexpr char kCompleted[] = "Install: Custom Setup completed successfully.\n";

// What the firmware read gave: its result and the flags byte.
struct FirmwareRead {
  int32_t result;
  uint8_t flags;
};

// A line built in a fixed buffer, cut at its end and always terminated; no
// printf, whose full implementation would double the program's size.
class LineBuilder {
 public:
  LineBuilder(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
    buffer_[0] = '\0';
  }
  // Text up to its end or its first line end.
  LineBuilder& Add(const char* text) {
    for (; *text != '\0' && *text != '\n'; ++text) Put(*text);
    return *this;
  }
  LineBuilder& Add(char c) {
    Put(c);
    return *this;
  }
  // value as digits upper-case hexadecimal digits.
  LineBuilder& Hex(uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      Put("0123456789ABCDEF"[(value >> shift) & 0xF]);
    return *this;
  }

 private:
  void Put(char c) {
    if (length_ + 1 >= capacity_) return;
    buffer_[length_++] = c;
    buffer_[length_] = '\0';
  }
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
};

// The log line without its line end, then which refusal it was and what it
// rests on: for row a, the failed read's HRESULT (a firmware interface that
// is missing or not ready yet) apart from flags without the feature bit.
void RefusalEventText(const Refusal& refusal, const FirmwareRead& read,
                      char (&text)[kEventTextSize]) {
  LineBuilder line(text, sizeof text);
  line.Add(refusal.logLine).Add(" Refusal ").Add(refusal.row).Add(": ");
  switch (refusal.row) {
    case 'a':
      if (read.result < 0) {
        line.Add("the firmware block could not be read (0x")
            .Hex(static_cast<uint32_t>(read.result), 8)
            .Add(")");
      } else {
        line.Add("the firmware flags 0x").Hex(read.flags, 2).Add(" lack the feature bit 0x01");
      }
      break;
    case 'b':
      line.Add("the machine identification names a Kelvane model");
      break;
    case 'c':
      line.Add("the firmware flags 0x")
          .Hex(read.flags, 2)
          .Add(" carry the feature and the Kelvane bit");
      break;
    default:
      line.Add("the SMBIOS table describes a fanless model");
      break;
  }
  line.Add(".");
}

void FreeTable(const SetupOperations& ops, SmbiosTable* table) {
  if (table->data != nullptr) {
    ops.freeSmbiosBlock(table->data);
    table->data = nullptr;
  }
}

// The text to each active session of the installing user.
void SendToTheUsersSessions(const SetupOperations& ops, const SetupCommand& command,
                            const wchar_t* text) {
  SessionUser sessions[kSessionsListed];
  const size_t listed = ops.listSessions(sessions, kSessionsListed);
  uint32_t chosen[kSessionsListed];
  const size_t count = SelectNoticeSessions(command.userSid, sessions,
                                            listed < kSessionsListed ? listed : kSessionsListed,
                                            chosen, kSessionsListed);
  for (size_t i = 0; i < count; ++i) ops.sendSessionMessage(chosen[i], text);
}

// Logs the refusal, tells the installing user where someone can read it,
// and ends install.
int Refuse(const SetupOperations& ops, FirmwareLink* link, const SetupCommand& command,
           const Refusal& refusal, const FirmwareRead& read, SmbiosTable* table) {
  ops.writeLog(refusal.logLine);
  char event[kEventTextSize];
  RefusalEventText(refusal, read, event);
  ops.reportError(event);
  const bool imagePrepared = ops.inPinProcess();
  const bool serviceSession = !imagePrepared && ops.inServiceSession();
  switch (DecideRefusalNotice(imagePrepared, command.uiLevel, serviceSession, command.userSid)) {
    case RefusalNotice::MessageBox:
      ops.showError(refusal.boxText);
      break;
    case RefusalNotice::SessionMessages:
      SendToTheUsersSessions(ops, command, refusal.boxText);
      break;
    case RefusalNotice::None:
      break;
  }
  FreeTable(ops, table);
  ops.releaseFirmwareContext(link);
  return kExitInstallFailure;
}

int Install(const SetupOperations& ops, FirmwareLink* link, const SetupCommand& command,
            const FirmwareRead& read) {
  ops.leaveApartment(link);  // machine identification and the task scheduler set up COM themselves
  const uint8_t flags = read.flags;
  SmbiosTable table = {};

  if ((flags & kFeatureSupported) == 0)
    return Refuse(ops, link, command, kNotSupported, read, &table);
  if (ops.isKelvaneSystem()) return Refuse(ops, link, command, kKelvaneSystem, read, &table);
  if (flags & kKelvaneBit) return Refuse(ops, link, command, kFlagsContradict, read, &table);

  ops.readSmbiosTable(&table);
  if (table.readFailed) {
    ops.writeLog(table.message);  // then go on as for a machine with a fan
  } else if (ops.isFanlessSystem(&table)) {
    return Refuse(ops, link, command, kFanless, read, &table);
  }

  ops.setRegKeyForControlPanel();
  ops.deleteTaskScheduler(0);
  int exitCode = kExitSuccess;
  if (ops.addTaskScheduler() != 0) {
    ops.writeLog(kTaskFailed);  // no box; the Control Panel item stays
    ops.reportError(kTaskFailed);
    exitCode = kExitInstallFailure;
  } else {
    ops.writeLog(kCompleted);
    ops.restartTrayApplications();
  }
  FreeTable(ops, &table);
  ops.releaseFirmwareContext(link);
  return exitCode;
}

// A failure of a removal or of its undo: it changes no exit code, so it goes
// to the setup log and, as a warning, to the event log, where IT reads it on
// machines without the setup log's folder.
void ReportRemovalFailure(const SetupOperations& ops, const char* line) {
  ops.writeLog(line);
  ops.reportWarning(line);
}

// before, the HRESULT as "0x%08lX", then after (which ends the line).
void ReportFirmwareFailure(const SetupOperations& ops, const char* before, int32_t result,
                           const char* after) {
  char line[kEventTextSize];
  LineBuilder(line, sizeof line)
      .Add(before)
      .Add("0x")
      .Hex(static_cast<uint32_t>(result), 8)
      .Add(after)
      .Add('\n');
  ReportRemovalFailure(ops, line);
}

int Uninstall(const SetupOperations& ops, FirmwareLink* link, int32_t readResult,
              uint8_t reply[4]) {
  // A read that delivered nothing leaves no block to give back: writing four
  // zero bytes would clear the firmware's flags and reserved byte.
  if (FirmwareBlockWasRead(readResult, reply)) {
    // Kept first: should the installer undo this removal, the block goes
    // back as it was read.
    ops.keepRemovalBlock(reply);
    uint8_t request[4];
    BuildUninstallRequest(reply, request);
    for (int i = 0; i < 4; ++i) reply[i] = 0;
    const int32_t written = ops.callFirmware(link, kFirmwareWrite, request, reply);
    if (written < 0) {
      ReportFirmwareFailure(ops, "Uninstall: The firmware did not take the mode Off (", written,
                            ").");
    }
  } else {
    // Nothing to give back, and a block kept by an earlier removal whose end
    // was never committed must not be written back by this one's undo.
    uint8_t stale[4];
    ops.takeRemovalBlock(stale);
    if (readResult < 0) {
      ReportFirmwareFailure(ops, "Uninstall: The firmware block could not be read (", readResult,
                            "); its mode is left as it is.");
    } else {
      ReportRemovalFailure(ops,
                           "Uninstall: The firmware gave no block; its mode is left as it is.\n");
    }
  }
  ops.leaveApartment(link);
  ops.deleteRegKeyForControlPanel();
  if (ops.deleteTaskScheduler(1) != 0)
    ReportRemovalFailure(ops, "Uninstall: The logon task could not be removed.\n");
  ops.removeUserData();
  ops.releaseFirmwareContext(link);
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

// The installer undoes a removal that failed or was cancelled after
// "-uninstall" ran: the Control Panel item and the logon task come back, and
// the firmware gets the block that "-uninstall" read. The users' data that
// went stay gone.
int Restore(const SetupOperations& ops, FirmwareLink* link) {
  // The program's files are back: the marker "-uninstall" left would end
  // every copy that starts from them.
  ops.restartTrayApplications();
  ops.setRegKeyForControlPanel();
  if (ops.addTaskScheduler() != 0)
    ReportRemovalFailure(ops, "Restore: Failed adding a task to the task scheduler.\n");
  uint8_t block[4];
  if (ops.takeRemovalBlock(block)) {
    uint8_t reply[4] = {0, 0, 0, 0};
    ops.enterApartment(link);
    const int32_t written = ops.callFirmware(link, kFirmwareWrite, block, reply);
    ops.leaveApartment(link);
    if (written < 0) {
      ReportFirmwareFailure(ops, "Restore: The firmware did not take its former mode (", written,
                            ").");
    }
    ops.releaseFirmwareContext(link);
  }
  return kExitSuccess;
}

// The removal is final: the kept block is not needed any more.
int Commit(const SetupOperations& ops) {
  uint8_t block[4];
  ops.takeRemovalBlock(block);
  return kExitSuccess;
}

}  // namespace

int RunSetup(const SetupOperations& ops, FirmwareLink* link, const wchar_t* commandLine) {
  const SetupCommand command = ParseSetupCommand(commandLine);
  switch (command.action) {
    case SetupAction::None:
      return kExitSuccess;
    case SetupAction::Rollback:
      return Rollback(ops);
    case SetupAction::Restore:
      return Restore(ops, link);
    case SetupAction::Commit:
      return Commit(ops);
    case SetupAction::EndApps:
      // Ahead of an upgrade: the copies of every session end before the
      // older package's files go, whatever that package's own removal does.
      // The firmware and the users' data stay.
      ops.endTrayApplicationsForUpgrade();
      return kExitSuccess;
    case SetupAction::RestartApps:
      // The upgrade is undone and the older files are back: their copies
      // must not find the marker "-endapps" left, and start again where
      // they were ended.
      ops.restartTrayApplications();
      return kExitSuccess;
    case SetupAction::Uninstall:
      // A running tray application would write its mode back into the
      // firmware at its next console connect: it ends before the firmware
      // is touched.
      ops.endTrayApplications();
      break;
    case SetupAction::Install:
      break;
  }

  uint8_t request[4] = {0, 0, 0, 0};
  uint8_t reply[4] = {0, 0, 0, 0};
  ops.enterApartment(link);
  const int32_t readResult = ops.callFirmware(link, kFirmwareRead, request, reply);
  if (command.action == SetupAction::Install)
    return Install(ops, link, command, FirmwareRead{readResult, reply[0]});
  return Uninstall(ops, link, readResult, reply);
}
