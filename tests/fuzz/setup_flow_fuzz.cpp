// One run of the setup action over a table of operations whose answers the
// input chooses: the firmware block and the read's result (a failed read may
// even leave bytes in the reply), the sibling-model test, the image state,
// the SMBIOS read (failed or not, with or without a block, any message), the
// fanless answer, the task's result and every result the run ignores. The
// trace of calls, with the bytes of each firmware request, must equal the one
// a model of the rules gives:
//   - no command: nothing is called, exit code 0;
//   - install and uninstall: COM entered, the block read with four zero bytes;
//   - install: COM left at once; refusals in the order a (bit 0 of the flags
//     clear), b (a sibling model), c (bit 4 set), d (a table read and
//     fanless), each its log line, the same line to the event log, the
//     image-state question, and while that gives 0 the session question and
//     the box (or, in session 0, the message to the installing user's session), the
//     SMBIOS block freed (row d), the context
//     released, 1603; a failed SMBIOS read logs its message and goes on as
//     with a fan; then the Control Panel item, the former task removed, the
//     task added: 1603 with its log line, the same to the event log and no
//     box when that fails, else 0;
//     the SMBIOS block freed exactly once, after its last use, when there
//     is one;
//   - rollback: the Control Panel item and the task removed, exit code 0,
//     nothing else;
//   - uninstall: the running tray applications told to end before COM is
//     entered; the block written back with bytes 1 and 2 cleared, only
//     when the read succeeded and gave more than four zero bytes; then COM
//     left, the Control Panel item, the task and the user data removed, the
//     context released, exit code 0.
//
// Input: one byte of switches (bits 0-1 the command: 0 and 3 install, 1
// uninstall, 2 none or, with bit 2 set, rollback; bits 2-3 its spelling; bit 4 a failed read still
// fills the reply; bit 5 the SMBIOS read fails; bit 6 it allocates a block; bit 7 the walk says
// fanless), the 4-byte firmware block, then 32-bit numbers: the read's result, the sibling-model
// answer, the image state, the task's result, the results of the write, the Control Panel calls,
// the task removal, the log and the session question; one byte, the SMBIOS block's size; the rest
// is the SMBIOS read's message.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "setup_flow.h"
#include "setup_world_fake.h"

namespace {

using Calls = std::vector<std::string>;

std::string Hex(const uint8_t b[4]) { return SetupBlockText(b); }

// ---- the model -------------------------------------------------------------

const char kLogA[] =
    "log Install: This system does not support Ambrisk (does not support accelerometer or thermal "
    "control or both).\n";
const char kBoxA[] = "box Your product does not support Norvane Ambrisk.";
const char kLogB[] = "log Install: This is Kelvane supported system.\n";
const char kBoxB[] =
    "box Your product does not support Norvane Ambrisk (this system supports Norvane Kelvane "
    "instead, use Norvane Kelvane)";
const char kLogC[] = "log Install: Accelerometer and Kelvane bit co-exist.\n";
const char kBoxC[] = "box Your product does not support Norvane Ambrisk (BIOS flag incorrect)";
const char kLogD[] =
    "log Install: This system does not support Ambrisk (this system is fanless).\n";
const char kLogTask[] = "log Install: Failed adding a task to the task scheduler.\n";
const char kLogDone[] = "log Install: Custom Setup completed successfully.\n";

enum class Command { Install, Uninstall, Rollback, None };

const wchar_t* const kInstallTexts[] = {L"-install /ui=4 /user=S-1-5-21",
                                        L"/INSTALL /user=S-1-5-21", L"-installnow /user=S-1-5-21",
                                        L"/Install -uninstall /user=S-1-5-21 /ui=5"};
const wchar_t* const kUninstallTexts[] = {L"-uninstall", L"/UNINSTALL", L"-Uninstall now",
                                          L"/uninstall"};
const wchar_t* const kRollbackTexts[] = {L"-rollback", L"/ROLLBACK", L"-Rollback now",
                                         L"/rollback /ui=2"};
const wchar_t* const kNoneTexts[] = {L"", L"-inst", L"-uninstal", L" -install"};

struct Expectation {
  Calls calls;
  int exitCode;
  uint8_t firmwareAfter[4];
};

Expectation Model(Command command, const SetupWorldFake& w) {
  Expectation e;
  memcpy(e.firmwareAfter, w.firmware, 4);
  if (command == Command::None) {
    e.exitCode = 0;
    return e;
  }
  Calls& c = e.calls;
  if (command == Command::Rollback) {
    c.push_back("control panel delete");
    c.push_back("task delete 1");
    e.exitCode = 0;
    return e;
  }
  if (command == Command::Uninstall) c.push_back("end tray applications");
  c.push_back("com enter");
  c.push_back("read 00 00 00 00 reply 00 00 00 00");
  uint8_t reply[4] = {0, 0, 0, 0};
  if (w.readResult >= 0 || w.fillsOnFailure) memcpy(reply, w.firmware, 4);

  if (command == Command::Uninstall) {
    const bool read = w.readResult >= 0 && (reply[0] || reply[1] || reply[2] || reply[3]);
    auto warn = [&](const std::string& line) {
      c.push_back("log " + line);
      c.push_back("warning " + line);
    };
    char line[160];
    if (read) {
      c.push_back("keep block " + Hex(reply));
      const uint8_t request[4] = {reply[0], 0, 0, reply[3]};
      c.push_back("write " + Hex(request) + " reply 00 00 00 00");
      memcpy(e.firmwareAfter, request, 4);
      if (w.writeResult < 0) {
        snprintf(line, sizeof line, "Uninstall: The firmware did not take the mode Off (0x%08X).\n",
                 static_cast<unsigned>(w.writeResult));
        warn(line);
      }
    } else if (w.readResult < 0) {
      c.push_back("take block");
      snprintf(
          line, sizeof line,
          "Uninstall: The firmware block could not be read (0x%08X); its mode is left as it is.\n",
          static_cast<unsigned>(w.readResult));
      warn(line);
    } else {
      c.push_back("take block");
      warn("Uninstall: The firmware gave no block; its mode is left as it is.\n");
    }
    for (const char* step : {"com leave", "control panel delete", "task delete 1"})
      c.push_back(step);
    if (w.deleteTask != 0) warn("Uninstall: The logon task could not be removed.\n");
    for (const char* step : {"user data remove", "release context"}) c.push_back(step);
    e.exitCode = 0;
    return e;
  }

  c.push_back("com leave");
  const uint8_t flags = reply[0];
  bool tableRead = false;
  auto refuse = [&](const char* log, const char* box, const std::string& detail) {
    c.push_back(log);
    const std::string line(log + 4, strlen(log) - 5);
    c.push_back("event " + line + " Refusal " + detail + ".");
    c.push_back("image state?");
    if (w.inPin == 0) {
      c.push_back("session 0?");
      // The command names the user of session 1 and the reduced interface.
      if (w.serviceSession != 0) {
        c.push_back("sessions?");
        c.push_back(std::string("session 1 message ") + (box + 4));
      } else {
        c.push_back(box);
      }
    }
    if (tableRead && w.smbiosBlock) c.push_back("free smbios");
    c.push_back("release context");
    e.exitCode = 1603;
    return e;
  };
  char detail[96];
  if (w.readResult < 0) {
    snprintf(detail, sizeof detail, "a: the firmware block could not be read (0x%08X)",
             static_cast<unsigned>(w.readResult));
  } else {
    snprintf(detail, sizeof detail, "a: the firmware flags 0x%02X lack the feature bit 0x01",
             flags);
  }
  if ((flags & 0x01) == 0) return refuse(kLogA, kBoxA, detail);
  c.push_back("kelvane?");
  if (w.kelvane != 0)
    return refuse(kLogB, kBoxB, "b: the machine identification names a Kelvane model");
  snprintf(detail, sizeof detail,
           "c: the firmware flags 0x%02X carry the feature and the Kelvane bit", flags);
  if ((flags & 0x10) != 0) return refuse(kLogC, kBoxC, detail);
  c.push_back("smbios read");
  tableRead = true;
  if (w.smbiosFails) {
    c.push_back("log " + w.smbiosMessage.substr(0, kSmbiosMessageSize - 1));
  } else {
    c.push_back("fanless?");
    if (w.fanless) return refuse(kLogD, kBoxA, "d: the SMBIOS table describes a fanless model");
  }
  c.push_back("control panel set");
  c.push_back("task delete 0");
  c.push_back("task add");
  c.push_back(w.addTask != 0 ? kLogTask : kLogDone);
  if (w.addTask != 0) c.push_back(std::string("event ") + (kLogTask + 4));
  if (w.addTask == 0) c.push_back("restart tray applications");
  if (w.smbiosBlock) c.push_back("free smbios");
  c.push_back("release context");
  e.exitCode = w.addTask != 0 ? 1603 : 0;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const uint8_t switches = in.Take8();
  const int commandBits = switches & 3;
  const int spelling = (switches >> 2) & 3;
  const Command command = commandBits == 1                   ? Command::Uninstall
                          : commandBits == 2 && spelling & 1 ? Command::Rollback
                          : commandBits == 2                 ? Command::None
                                                             : Command::Install;
  const wchar_t* text = command == Command::Install     ? kInstallTexts[spelling]
                        : command == Command::Uninstall ? kUninstallTexts[spelling]
                        : command == Command::Rollback  ? kRollbackTexts[spelling]
                                                        : kNoneTexts[spelling];

  SetupWorldFake w;
  // A failed write changes the block all the same: the flow must not count on either.
  w.failedWriteLands = true;
  // One active session of the installing user, one of LocalSystem.
  w.sessions = {{1, true, {L'S', L'-', L'1', L'-', L'5', L'-', L'2', L'1'}},
                {2, true, {L'S', L'-', L'1', L'-', L'5', L'-', L'1', L'8'}}};
  w.fillsOnFailure = (switches & 0x10) != 0;
  w.smbiosFails = (switches & 0x20) != 0;
  w.smbiosBlock = (switches & 0x40) != 0;
  w.fanless = (switches & 0x80) != 0;
  for (uint8_t& b : w.firmware) b = in.Take8();
  w.readResult = in.TakeInt32();
  w.kelvane = in.TakeInt32() != 0;
  w.inPin = in.TakeInt32() != 0;
  w.addTask = in.TakeInt32();
  w.writeResult = in.TakeInt32();
  w.setCplResult = in.TakeInt32();
  w.deleteCplResult = in.TakeInt32();
  w.deleteTask = in.TakeInt32();
  w.logResult = in.TakeInt32();
  w.serviceSession = in.TakeInt32() != 0;
  w.smbiosSize = in.Take8();
  w.smbiosMessage = in.Rest();
  w.smbiosMessage = w.smbiosMessage.substr(0, w.smbiosMessage.find('\0'));

  const Expectation want = Model(command, w);

  const int exitCode = w.Run(text);

  FUZZ_CHECK(w.calls == want.calls);
  FUZZ_CHECK(exitCode == want.exitCode);
  FUZZ_CHECK(memcmp(w.firmware, want.firmwareAfter, 4) == 0);
  FUZZ_CHECK(w.block == nullptr);  // every block handed out was freed
  FUZZ_CHECK(w.frees <= 1 && !w.blockUsedAfterFree);
  return 0;
}
