/*
 * Runs whole setup commands against a fake machine that records each outside call as a line of
 * text, then compares the complete list with the expected one. Because the lists must be equal, a
 * missing call, an extra call or a changed order fails the test just as a wrong exit code does. A
 * test sets the fake's answers first, runs a command line, and then looks at the calls and, where
 * it matters, at the firmware bytes and the block kept for an undo. That kept block lives in the
 * fake and outlasts a run, which is how a removal and its undo are tested together.
 */
#include "setup_flow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "setup_world_fake.h"

namespace {

// The two failing reads differ in what they leave behind: one still hands over a block that the
// flow must free, the other leaves nothing to free.
enum class Smbios { WithFan, Fanless, ReadFailsWithBlock, ReadFailsWithoutBlock };

// A small model of the machine the setup action runs on.
struct World : SetupWorldFake {
  // Turns one enum value into the fake's three separate answers. Both failing values leave fanless
  // false, so a refusal in those cases could not come from the fake's fanless answer.
  void SetSmbios(Smbios s) {
    fanless = s == Smbios::Fanless;
    smbiosFails = s == Smbios::ReadFailsWithBlock || s == Smbios::ReadFailsWithoutBlock;
    smbiosBlock = s != Smbios::ReadFailsWithoutBlock;
  }
};

// Gives text such as "01 00 00 5A", the form in which the expected calls spell a block.
std::string Hex(const uint8_t b[4]) { return SetupBlockText(b); }

// Runs one command and checks that the flow gave back the SMBIOS block. The delete afterwards does
// nothing when the block is already null; after a failed check it keeps the fake's block from
// leaking as well.
int RunWorld(World& w, const wchar_t* commandLine) {
  int code = w.Run(commandLine);
  EXPECT_EQ(w.block, nullptr) << "the SMBIOS block was not freed";
  delete[] w.block;
  return code;
}

using Calls = std::vector<std::string>;

// The reply part shows the buffer as it was handed over, not the answer: it reads zero even where
// the firmware holds 01 01 00 00. The flow must therefore clear both request and reply before it
// reads.
const std::string kReadZeros = "read 00 00 00 00 reply 00 00 00 00";
const std::string kLogA =
    "log Install: This system does not support Ambrisk (does not support accelerometer or thermal "
    "control or both).\n";
const std::string kBoxA = "box Your product does not support Norvane Ambrisk.";
const std::string kLogB = "log Install: This is Kelvane supported system.\n";
const std::string kBoxB =
    "box Your product does not support Norvane Ambrisk (this system supports Norvane Kelvane "
    "instead, use Norvane Kelvane)";
const std::string kLogC = "log Install: Accelerometer and Kelvane bit co-exist.\n";
const std::string kBoxC = "box Your product does not support Norvane Ambrisk (BIOS flag incorrect)";
const std::string kLogD =
    "log Install: This system does not support Ambrisk (this system is fanless).\n";
// Refusals a and d show the user the same text; only the log line and the event tell them apart.
const std::string kBoxD = kBoxA;
const std::string kLogDone = "log Install: Custom Setup completed successfully.\n";
const std::string kLogTask = "log Install: Failed adding a task to the task scheduler.\n";
// The event log gets the log line without its line end, then which refusal
// it was and what it rests on.
std::string EventOf(const std::string& logged, const std::string& detail) {
  // Cuts the four characters of "log " from the front and the line end from the back, five in all:
  // "log X\n" has six characters and leaves "X". The argument must have both, or real text is
  // lost.
  return "event " + logged.substr(4, logged.size() - 5) + " " + detail;
}
// The event texts are built from the log texts when the program starts. Within one source file
// that happens in the order of definition, so the log constants have to stay above.
const std::string kEventA =
    EventOf(kLogA, "Refusal a: the firmware flags 0x00 lack the feature bit 0x01.");
const std::string kEventAUnread =
    EventOf(kLogA, "Refusal a: the firmware block could not be read (0x80041002).");
const std::string kEventB =
    EventOf(kLogB, "Refusal b: the machine identification names a Kelvane model.");
// 0x11 is the feature bit 0x01 together with the Kelvane bit 0x10.
const std::string kEventC =
    EventOf(kLogC, "Refusal c: the firmware flags 0x11 carry the feature and the Kelvane bit.");
const std::string kEventD =
    EventOf(kLogD, "Refusal d: the SMBIOS table describes a fanless model.");
// Only "log " is cut here, so this event keeps its line end, unlike the refusals built by EventOf.
const std::string kEventTask = "event " + kLogTask.substr(4);
const std::string kLogSmbios = "log smbios: GetSystemFirmwareTable read error.\n";

// Joins the lists in the order given, so that a table row can be put together from the phases that
// several rows share.
Calls Concat(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

// An unknown command is not an error: the exit code is 0 and not even COM is entered.
TEST(SetupFlow, UnrecognisedCommandsDoNothing) {
  for (const wchar_t* text : {L"", L"-inst", L"-uninstal", L"/help", L" -install"}) {
    World w;
    EXPECT_EQ(RunWorld(w, text), 0);
    EXPECT_EQ(w.calls, Calls{});
  }
}

// The checks run in a fixed order and the first refusal ends the install: a for the feature bit or
// a failed read, b for the model, c for the Kelvane bit, d for a fanless machine. The rows that
// meet two conditions pin that order. With flags 0x10 on a sibling model, a wins and "kelvane?" is
// never asked; with 0x11 on a sibling model, b wins over c. Nothing is registered before all four
// have passed.
TEST(SetupFlow, InstallDecisionTable) {
  // COM is left straight after the read, before any decision, while the context is released only
  // at the very end of each row.
  const Calls start = {"com enter", kReadZeros, "com leave"};
  // The task is deleted before it is added, so the order of these entries matters.
  const Calls registrations = {"control panel set", "task delete 0", "task add"};
  // The image state is asked first. While the image is being prepared the answer settles the
  // matter, and the session question does not appear.
  const Calls box = {"image state?", "session 0?"};
  const Calls done = {kLogDone, "restart tray applications", "free smbios", "release context"};
  const Calls withFan = {"kelvane?", "smbios read", "fanless?"};
  // After a failed read "fanless?" is not asked, since there is no table to judge by; the install
  // goes on instead of being refused.
  const Calls smbiosFails = {"kelvane?", "smbios read", kLogSmbios};
  struct Case {
    const char* name;
    // Byte 0 of the firmware block. 0xEF sets every bit except 0x10, so it has the feature bit
    // without the Kelvane bit and must install.
    uint8_t flags;
    int32_t readResult;
    bool kelvane;
    Smbios smbios;
    bool inPin;
    // What adding the task returns. Any value but 0 is a failure, so both 1 and -1 are tried.
    int addTask;
    Calls calls;  // after the start
    // 1603 is Windows Installer's code for a fatal error during installation. Refusals and a
    // failed task share it, so only the calls show which one happened.
    int exitCode;
  } cases[] = {
      // clang-format off
      {"row a: feature bit clear", 0x00, 0, false, Smbios::WithFan, false, 0, Concat({{kLogA, kEventA}, box, {kBoxA, "release context"}}), 1603},
      {"row a before row b on a sibling model", 0x10, 0, true, Smbios::WithFan, false, 0, Concat({{kLogA, EventOf(kLogA, "Refusal a: the firmware flags 0x10 lack the feature bit 0x01.")}, box, {kBoxA, "release context"}}), 1603},
      {"row a: the firmware read fails, its HRESULT in the event", 0x01, int32_t(0x80041002), true, Smbios::WithFan, false, 0, Concat({{kLogA, kEventAUnread}, box, {kBoxA, "release context"}}), 1603},
      {"row a while the image is prepared: no box", 0x00, 0, false, Smbios::WithFan, true, 0, {kLogA, kEventA, "image state?", "release context"}, 1603},
      {"row b: sibling model", 0x01, 0, true, Smbios::WithFan, false, 0, Concat({{"kelvane?", kLogB, kEventB}, box, {kBoxB, "release context"}}), 1603},
      {"row b before row c: flags 0x11 on a sibling model", 0x11, 0, true, Smbios::WithFan, false, 0, Concat({{"kelvane?", kLogB, kEventB}, box, {kBoxB, "release context"}}), 1603},
      {"row b while the image is prepared", 0x01, 0, true, Smbios::WithFan, true, 0, {"kelvane?", kLogB, kEventB, "image state?", "release context"}, 1603},
      {"row c: flags 0x11 on another model", 0x11, 0, false, Smbios::WithFan, false, 0, Concat({{"kelvane?", kLogC, kEventC}, box, {kBoxC, "release context"}}), 1603},
      {"row c while the image is prepared", 0x11, 0, false, Smbios::WithFan, true, 0, {"kelvane?", kLogC, kEventC, "image state?", "release context"}, 1603},
      {"row d: fanless, the table is freed after the box", 0x01, 0, false, Smbios::Fanless, false, 0, Concat({withFan, {kLogD, kEventD}, box, {kBoxD, "free smbios", "release context"}}), 1603},
      {"row d while the image is prepared", 0x01, 0, false, Smbios::Fanless, true, 0, Concat({withFan, {kLogD, kEventD, "image state?", "free smbios", "release context"}}), 1603},
      {"installs with a fan", 0x01, 0, false, Smbios::WithFan, false, 0, Concat({withFan, registrations, done}), 0},
      {"other flag bits do not matter", 0xEF, 0, false, Smbios::WithFan, false, 0, Concat({withFan, registrations, done}), 0},
      {"SMBIOS read fails: logged, installed as with a fan", 0x01, 0, false, Smbios::ReadFailsWithBlock, false, 0, Concat({smbiosFails, registrations, done}), 0},
      {"SMBIOS read fails without a block: nothing to free", 0x01, 0, false, Smbios::ReadFailsWithoutBlock, false, 0, Concat({smbiosFails, registrations, {kLogDone, "restart tray applications", "release context"}}), 0},
      {"task fails: no box, nothing undone", 0x01, 0, false, Smbios::WithFan, false, 1, Concat({withFan, registrations, {kLogTask, kEventTask, "free smbios", "release context"}}), 1603},
      {"task fails after a failed SMBIOS read", 0x01, 0, false, Smbios::ReadFailsWithBlock, false, -1, Concat({smbiosFails, registrations, {kLogTask, kEventTask, "free smbios", "release context"}}), 1603},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.firmware[0] = c.flags;
    w.readResult = c.readResult;
    w.kelvane = c.kelvane;
    w.SetSmbios(c.smbios);
    w.inPin = c.inPin;
    w.addTask = c.addTask;
    EXPECT_EQ(RunWorld(w, L"-install"), c.exitCode);
    EXPECT_EQ(w.calls, Concat({start, c.calls}));
  }
}

// The written block is the one read with bytes 1 and 2 set to zero and bytes 0 and 3 carried over:
// 11 01 01 5A becomes 11 00 00 5A. The block is kept before the write, so an undo has it even if
// the write fails. A read counts as failed only when its result is negative; the row with result 1
// goes on to write. Whatever the firmware does, the exit code is 0.
TEST(SetupFlow, UninstallWritesTheBlockBackWithModeOffAndKeepsWhatItRead) {
  // The same steps follow in each case, including those where the read or the write failed. COM is
  // left first, as read and write share one stay in it.
  const Calls removal = {"com leave", "control panel delete", "task delete 1", "user data remove",
                         "release context"};
  const std::string kUnread =
      "Uninstall: The firmware block could not be read (0x80041002); its mode is left as it is.\n";
  const std::string kNoBlock =
      "Uninstall: The firmware gave no block; its mode is left as it is.\n";
  const std::string kRefused = "Uninstall: The firmware did not take the mode Off (0x80004005).\n";
  struct Case {
    const char* name;
    uint8_t firmware[4];
    int32_t readResult;
    int32_t writeResult;
    Calls write;
    // The firmware after the run. It differs from the start only where a write succeeded and the
    // mode was not already Off.
    const char* stored;
  } cases[] = {
      // clang-format off
      {"mode On", {0x01, 0x01, 0x00, 0x00}, 0, 0, {"keep block 01 01 00 00", "write 01 00 00 00 reply 00 00 00 00"}, "01 00 00 00"},
      {"flags and reserved byte carried", {0x11, 0x01, 0x01, 0x5A}, 0, 0, {"keep block 11 01 01 5A", "write 11 00 00 5A reply 00 00 00 00"}, "11 00 00 5A"},
      {"already Off", {0x01, 0x00, 0x00, 0x00}, 1, 0, {"keep block 01 00 00 00", "write 01 00 00 00 reply 00 00 00 00"}, "01 00 00 00"},
      {"only the reserved byte set", {0x00, 0x00, 0x00, 0x01}, 0, 0, {"keep block 00 00 00 01", "write 00 00 00 01 reply 00 00 00 00"}, "00 00 00 01"},
      // The write fails: logged and reported; the removal goes on.
      {"the write fails", {0x01, 0x01, 0x00, 0x5A}, 0, int32_t(0x80004005), {"keep block 01 01 00 5A", "write 01 00 00 5A reply 00 00 00 00", "log " + kRefused, "warning " + kRefused}, "01 01 00 5A"},
      // Nothing was read: nothing is kept or written, so the firmware keeps its block.
      // A block kept by an earlier removal is dropped, so that this one's undo cannot write it.
      {"the read fails", {0x01, 0x01, 0x00, 0x5A}, int32_t(0x80041002), 0, {"take block", "log " + kUnread, "warning " + kUnread}, "01 01 00 5A"},
      {"the read delivers four zero bytes", {0x00, 0x00, 0x00, 0x00}, 0, 0, {"take block", "log " + kNoBlock, "warning " + kNoBlock}, "00 00 00 00"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    memcpy(w.firmware, c.firmware, 4);
    w.readResult = c.readResult;
    w.writeResult = c.writeResult;
    w.kept = {0x01, 0x01, 0x00, 0x00};  // left by an earlier removal that was never committed
    EXPECT_EQ(RunWorld(w, L"/Uninstall now"), 0);
    EXPECT_EQ(w.calls,
              Concat({{"end tray applications", "com enter", kReadZeros}, c.write, removal}));
    EXPECT_EQ(Hex(w.firmware), c.stored);
    // What an undo of this removal would write back: the block this one read, or nothing.
    const std::string kept = w.kept.empty() ? "none" : Hex(w.kept.data());
    // The || is evaluated before the ?:, so "none" is expected after a failed read or for four
    // zero bytes. Only the row that read zeros ends with zeros stored. In the other rows the bytes
    // as first read are kept, even when the write failed.
    EXPECT_EQ(kept, c.readResult < 0 || c.stored == std::string("00 00 00 00") ? "none"
                                                                               : Hex(c.firmware));
  }
}

TEST(SetupFlow, UninstallReportsATaskItCouldNotRemove) {
  World w;
  // A failed task removal is logged and shown as a warning, yet the user data is still removed and
  // the exit code stays 0. The 1 in "task delete 1" is not this result; it also appears when the
  // removal succeeds.
  w.deleteTask = 1;
  EXPECT_EQ(RunWorld(w, L"-uninstall"), 0);
  const std::string line = "Uninstall: The logon task could not be removed.\n";
  EXPECT_EQ(w.calls, (Calls{"end tray applications", "com enter", kReadZeros,
                            "keep block 01 01 00 00", "write 01 00 00 00 reply 00 00 00 00",
                            "com leave", "control panel delete", "task delete 1", "log " + line,
                            "warning " + line, "user data remove", "release context"}));
}

TEST(SetupFlow, UninstallSkipsTheWriteWhenTheReadFailedAfterFillingTheReply) {
  // A failed result counts even when the reply bytes are not all zero.
  World w;
  w.readResult = int32_t(0x80004005);
  // The usual operations with one replaced, so every other call is still recorded by the fake.
  SetupOperations ops = SetupWorldFake::Operations();
  // The lambda captures nothing and so finds its world through the link it is passed.
  ops.callFirmware = [](FirmwareLink* link, int32_t command, const uint8_t request[4],
                        uint8_t reply[4]) -> int32_t {
    SetupWorldFake& world = SetupWorldFake::Of(link);
    // Command 1 is the read. Any other command is recorded as a write, so a write that should not
    // happen would show up in the list.
    world.calls.push_back(command == 1 ? "read " + Hex(request) : "write " + Hex(request));
    if (command == 1) {
      // With these bytes set, a check for four zero bytes would not stop the flow; only the
      // negative result can.
      reply[0] = 0x01;
      reply[1] = 0x01;
    }
    return world.readResult;
  };
  EXPECT_EQ(w.Run(ops, L"-uninstall"), 0);
  const std::string line =
      "Uninstall: The firmware block could not be read (0x80004005); its mode is left as it is.\n";
  EXPECT_EQ(w.calls, (Calls{"end tray applications", "com enter", "read 00 00 00 00", "take block",
                            "log " + line, "warning " + line, "com leave", "control panel delete",
                            "task delete 1", "user data remove", "release context"}));
}

TEST(SetupFlow, RefusalNoticeFollowsTheInstallersInterfaceTheSessionAndTheUser) {
  // Row a refused in each setting: the log and the event log always, then at
  // most one way to the user.
  const Calls refusal = {"com enter", kReadZeros, "com leave", kLogA, kEventA, "image state?"};
  const std::string text = " message Your product does not support Norvane Ambrisk.";
  const wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  const wchar_t kOther[] = L"S-1-5-21-1004336348-1177238915-682003330-1002";
  // The braces fill userSid with zeros, which ends the copied text. The loop has no limit of its
  // own, so the SID must be shorter than the array.
  auto session = [](uint32_t id, bool active, const wchar_t* sid) {
    SessionUser s = {id, active, {}};
    for (size_t i = 0; sid[i] != L'\0'; ++i) s.userSid[i] = sid[i];
    return s;
  };
  // The installing user works in sessions 1 and 5, is disconnected from 3;
  // another user has session 2; session 0 has no user.
  const std::vector<SessionUser> machine = {session(0, false, L""), session(1, true, kUser),
                                            session(2, true, kOther), session(3, false, kUser),
                                            session(5, true, kUser)};
  const wchar_t* const byAgent = L"-install /ui=2 /user=S-1-5-18";
  struct Case {
    const char* name;
    const wchar_t* commandLine;
    bool inPin;
    bool serviceSession;
    // The calls between the image question and the release. "sessions?" is asked only when
    // messages to sessions are the chosen way: a silent level or LocalSystem stops after "session
    // 0?", while a user without a matching session gets the question but no message.
    Calls notice;
  } cases[] = {
      // clang-format off
      {"by hand: the box", L"-install", false, false, {"session 0?", kBoxA}},
      {"by hand in session 0 without a user: nobody", L"-install", false, true, {"session 0?"}},
      {"msiexec /qn: nothing", L"-install /ui=2 /user=S-1-5-21-1004336348-1177238915-682003330-1001", false, true, {"session 0?"}},
      {"msiexec /qb: nothing, the installer shows its own error", L"-install /ui=3 /user=S-1-5-21-1004336348-1177238915-682003330-1001", false, true, {"session 0?"}},
      {"msiexec /qb outside session 0: no box either", L"-install /ui=3", false, false, {"session 0?"}},
      {"msiexec /qr outside session 0: the box", L"-install /ui=4", false, false, {"session 0?", kBoxA}},
      {"msiexec /qr in session 0: the user's active sessions", L"-install /ui=4 /user=S-1-5-21-1004336348-1177238915-682003330-1001", false, true, {"session 0?", "sessions?", "session 1" + text, "session 5" + text}},
      {"full interface, the SID in other letter case", L"-install /UI=5 /USER=s-1-5-21-1004336348-1177238915-682003330-1001", false, true, {"session 0?", "sessions?", "session 1" + text, "session 5" + text}},
      {"another user's sessions only: nobody", L"-install /ui=5 /user=S-1-5-21-1004336348-1177238915-682003330-1003", false, true, {"session 0?", "sessions?"}},
      {"the agent as LocalSystem: nobody", L"-install /ui=5 /user=S-1-5-18", false, true, {"session 0?"}},
      {"the agent silently", byAgent, false, true, {"session 0?"}},
      {"image being prepared: nothing at any level", L"-install /ui=5 /user=S-1-5-21-1004336348-1177238915-682003330-1001", true, true, {}},
      {"an unreadable level counts as none", L"-install /ui=[UILevel]", false, false, {"session 0?"}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    // Clears the feature bit, so each row is refused for reason a and only the way of telling the
    // user varies.
    w.firmware[0] = 0x00;
    w.inPin = c.inPin;
    w.serviceSession = c.serviceSession;
    w.sessions = machine;
    EXPECT_EQ(RunWorld(w, c.commandLine), 1603);
    EXPECT_EQ(w.calls, Concat({refusal, c.notice, {"release context"}}));
  }
}

// COM is not entered and no context is released, because this command never goes to the firmware.
// It behaves the same with or without options.
TEST(SetupFlow, RollbackRemovesTheItemAndTheTaskOnly) {
  for (const wchar_t* text : {L"-rollback", L"/ROLLBACK", L"-rollback /ui=2"}) {
    World w;
    EXPECT_EQ(RunWorld(w, text), 0);
    // No firmware read or write, no user data removed, no tray application
    // told to end.
    EXPECT_EQ(w.calls, (Calls{"control panel delete", "task delete 1"})) << "command line";
    EXPECT_EQ(Hex(w.firmware), "01 01 00 00");
  }
}

TEST(SetupFlow, RestoreBringsBackWhatTheRemovalTook) {
  // A removal that the installer undoes: the block "-uninstall" kept goes
  // back into the firmware, once.
  World w;
  w.firmware[1] = 0x01;
  w.firmware[3] = 0x5A;
  EXPECT_EQ(RunWorld(w, L"-uninstall"), 0);
  EXPECT_EQ(Hex(w.firmware), "01 00 00 5A");
  // Only the calls are cleared. The world keeps its firmware and the block that "-uninstall"
  // stored, which the next run needs.
  w.calls.clear();
  EXPECT_EQ(RunWorld(w, L"-restore"), 0);
  // The block is taken out of storage before it is written, and the firmware is not read first: 01
  // 01 00 5A goes back exactly as the removal found it.
  EXPECT_EQ(w.calls,
            (Calls{"restart tray applications", "control panel set", "task add", "take block", "com enter",
                   "write 01 01 00 5A reply 00 00 00 00", "com leave", "release context"}));
  EXPECT_EQ(Hex(w.firmware), "01 01 00 5A");
  EXPECT_TRUE(w.kept.empty());

  struct Case {
    const char* name;
    // Without a kept block the run ends at "take block": COM is not entered and there is no
    // context to release.
    bool blockKept;
    // A failed task does not stop the undo. It is reported, the kept block is still taken, and the
    // exit code stays 0.
    int addTask;
    int32_t writeResult;
    Calls calls;
  } cases[] = {
      // clang-format off
      {"nothing kept (the removal read nothing): the firmware is left alone", false, 0, 0, {"restart tray applications", "control panel set", "task add", "take block"}},
      {"the task fails: reported", false, 1, 0, {"restart tray applications", "control panel set", "task add", "log Restore: Failed adding a task to the task scheduler.\n", "warning Restore: Failed adding a task to the task scheduler.\n", "take block"}},
      {"the write fails: reported", true, 0, int32_t(0x80041002), {"restart tray applications", "control panel set", "task add", "take block", "com enter", "write 01 01 00 00 reply 00 00 00 00", "com leave", "log Restore: The firmware did not take its former mode (0x80041002).\n", "warning Restore: The firmware did not take its former mode (0x80041002).\n", "release context"}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World v;
    v.firmware[1] = 0x00;
    if (c.blockKept) v.kept = {0x01, 0x01, 0x00, 0x00};
    v.addTask = c.addTask;
    v.writeResult = c.writeResult;
    EXPECT_EQ(RunWorld(v, L"/RESTORE"), 0);
    EXPECT_EQ(v.calls, c.calls);
    // The block is gone after one attempt, even when the write failed, so a second restore would
    // have nothing to write.
    EXPECT_TRUE(v.kept.empty());
  }
}

// Once the kept block is dropped, a later "-restore" has nothing to put back. The firmware is
// neither read nor written.
TEST(SetupFlow, CommitForgetsTheKeptBlockOnly) {
  World w;
  w.kept = {0x01, 0x01, 0x00, 0x00};
  EXPECT_EQ(RunWorld(w, L"-commit"), 0);
  EXPECT_EQ(w.calls, Calls{"take block"});
  EXPECT_TRUE(w.kept.empty());
  EXPECT_EQ(Hex(w.firmware), "01 01 00 00");
}

// Ahead of an upgrade the copies end, and nothing else happens: the firmware
// keeps its mode, the users keep their data, the item and the task stay.
TEST(SetupFlow, EndAppsEndsTheTrayApplicationsOnly) {
  for (const wchar_t* text : {L"-endapps", L"/EndApps"}) {
    World w;
    EXPECT_EQ(RunWorld(w, text), 0);
    // This is a different call from the plain "end tray applications" that "-uninstall" makes.
    EXPECT_EQ(w.calls, (Calls{"end tray applications for upgrade"}));
    EXPECT_EQ(Hex(w.firmware), "01 01 00 00");
  }
}

// The undo of "-endapps" when an upgrade rolls back: the copies start again,
// nothing else happens.
TEST(SetupFlow, RestartAppsStartsTheTrayApplicationsOnly) {
  World w;
  EXPECT_EQ(RunWorld(w, L"-restartapps"), 0);
  // The same call that a finished install and "-restore" make.
  EXPECT_EQ(w.calls, (Calls{"restart tray applications"}));
  EXPECT_EQ(Hex(w.firmware), "01 01 00 00");
}
