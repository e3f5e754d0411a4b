#include "setup_flow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Smbios { WithFan, Fanless, ReadFailsWithBlock, ReadFailsWithoutBlock };

// A small model of the machine the setup action runs on.
struct World {
  uint8_t firmware[4] = {0x01, 0x01, 0x00, 0x00};
  int32_t readResult = 0;  // negative: the read fails and leaves the reply alone
  int kelvane = 0;
  Smbios smbios = Smbios::WithFan;
  int inPin = 0;
  int addTask = 0;
  int serviceSession = 0;
  uint8_t* smbiosBlock = nullptr;
  std::vector<std::string> calls;
};

World* W = nullptr;

std::string Hex(const uint8_t b[4]) {
  char text[16];
  snprintf(text, sizeof text, "%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
  return text;
}

std::string Narrow(const wchar_t* text) {
  std::string s;
  for (; *text; ++text) s += static_cast<char>(*text);
  return s;
}

void Enter() { W->calls.push_back("com enter"); }
void Leave() { W->calls.push_back("com leave"); }
int32_t Firmware(int32_t command, const uint8_t request[4], uint8_t reply[4]) {
  if (command == 1) {
    W->calls.push_back("read " + Hex(request) + " reply " + Hex(reply));
    if (W->readResult >= 0) memcpy(reply, W->firmware, 4);
    return W->readResult;
  }
  W->calls.push_back("write " + Hex(request) + " reply " + Hex(reply));
  memcpy(W->firmware, request, 4);
  return 0;
}
void Release() { W->calls.push_back("release context"); }
int Kelvane() {
  W->calls.push_back("kelvane?");
  return W->kelvane;
}
void ReadSmbios(SmbiosTable* t) {
  W->calls.push_back("smbios read");
  EXPECT_EQ(t->data, nullptr);
  t->readFailed = 0;
  if (W->smbios != Smbios::ReadFailsWithoutBlock) {
    t->data = W->smbiosBlock = new uint8_t[16]();
    t->size = 16;
  }
  if (W->smbios == Smbios::ReadFailsWithBlock || W->smbios == Smbios::ReadFailsWithoutBlock) {
    t->readFailed = 1;
    snprintf(t->message, sizeof t->message, "smbios: GetSystemFirmwareTable read error.\n");
  }
}
bool Fanless(const SmbiosTable* t) {
  W->calls.push_back("fanless?");
  EXPECT_EQ(t->data, W->smbiosBlock);
  return W->smbios == Smbios::Fanless;
}
void Free(uint8_t* data) {
  W->calls.push_back("free smbios");
  EXPECT_EQ(data, W->smbiosBlock);
  delete[] data;
  W->smbiosBlock = nullptr;
}
int InPin() {
  W->calls.push_back("image state?");
  return W->inPin;
}
int Log(const char* message) {
  W->calls.push_back(std::string("log ") + message);
  return 1;
}
void Box(const wchar_t* text) { W->calls.push_back("box " + Narrow(text)); }
int SetCpl() {
  W->calls.push_back("control panel set");
  return 1;
}
int DeleteCpl() {
  W->calls.push_back("control panel delete");
  return 1;
}
int DeleteTask(int currentFolder) {
  W->calls.push_back("task delete " + std::to_string(currentFolder));
  return 0;
}
int AddTask() {
  W->calls.push_back("task add");
  return W->addTask;
}
void RemoveUser() { W->calls.push_back("user data remove"); }
void Event(const char* message) { W->calls.push_back(std::string("event ") + message); }
int ServiceSession() {
  W->calls.push_back("session 0?");
  return W->serviceSession;
}
void SessionMessage(const wchar_t* text) { W->calls.push_back("session message " + Narrow(text)); }
void EndTrayApplications() { W->calls.push_back("end tray applications"); }
void EndForUpgrade() { W->calls.push_back("end tray applications for upgrade"); }
void Restart() { W->calls.push_back("restart tray applications"); }

const SetupOperations kOps = {
    Enter,      Leave,   Firmware,       Release,        Kelvane,
    ReadSmbios, Fanless, Free,           InPin,          Log,
    Box,        SetCpl,  DeleteCpl,      DeleteTask,     AddTask,
    RemoveUser, Event,   ServiceSession, SessionMessage, EndTrayApplications,
    EndForUpgrade, Restart};

int RunWorld(World& w, const wchar_t* commandLine) {
  W = &w;
  int code = RunSetup(kOps, commandLine);
  W = nullptr;
  EXPECT_EQ(w.smbiosBlock, nullptr) << "the SMBIOS block was not freed";
  delete[] w.smbiosBlock;
  return code;
}

using Calls = std::vector<std::string>;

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
const std::string kBoxD = kBoxA;
const std::string kLogDone = "log Install: Custom Setup completed successfully.\n";
const std::string kLogTask = "log Install: Failed adding a task to the task scheduler.\n";
// The event log gets the same line as the setup log.
std::string EventOf(const std::string& logged) { return "event " + logged.substr(4); }
const std::string kEventA = EventOf(kLogA);
const std::string kEventB = EventOf(kLogB);
const std::string kEventC = EventOf(kLogC);
const std::string kEventD = EventOf(kLogD);
const std::string kEventTask = EventOf(kLogTask);
const std::string kLogSmbios = "log smbios: GetSystemFirmwareTable read error.\n";

Calls Concat(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

TEST(SetupFlow, UnrecognisedCommandsDoNothing) {
  for (const wchar_t* text : {L"", L"-inst", L"-uninstal", L"/help", L" -install"}) {
    World w;
    EXPECT_EQ(RunWorld(w, text), 0);
    EXPECT_EQ(w.calls, Calls{});
  }
}

TEST(SetupFlow, InstallDecisionTable) {
  const Calls start = {"com enter", kReadZeros, "com leave"};
  const Calls registrations = {"control panel set", "task delete 0", "task add"};
  struct Case {
    const char* name;
    uint8_t flags;
    int32_t readResult;
    int kelvane;
    Smbios smbios;
    int inPin;
    int addTask;
    Calls calls;  // after the start
    int exitCode;
  } cases[] = {
      {"row a: feature bit clear",
       0x00,
       0,
       0,
       Smbios::WithFan,
       0,
       0,
       {kLogA, kEventA, "image state?", "session 0?", kBoxA, "release context"},
       1603},
      {"row a before row b on a sibling model",
       0x10,
       0,
       1,
       Smbios::WithFan,
       0,
       0,
       {kLogA, kEventA, "image state?", "session 0?", kBoxA, "release context"},
       1603},
      {"row a: the firmware read fails",
       0x01,
       int32_t(0x80041002),
       1,
       Smbios::WithFan,
       0,
       0,
       {kLogA, kEventA, "image state?", "session 0?", kBoxA, "release context"},
       1603},
      {"row a while the image is prepared: no box",
       0x00,
       0,
       0,
       Smbios::WithFan,
       1,
       0,
       {kLogA, kEventA, "image state?", "release context"},
       1603},
      {"row b: sibling model",
       0x01,
       0,
       1,
       Smbios::WithFan,
       0,
       0,
       {"kelvane?", kLogB, kEventB, "image state?", "session 0?", kBoxB, "release context"},
       1603},
      {"row b before row c: flags 0x11 on a sibling model",
       0x11,
       0,
       1,
       Smbios::WithFan,
       0,
       0,
       {"kelvane?", kLogB, kEventB, "image state?", "session 0?", kBoxB, "release context"},
       1603},
      {"row b while the image is prepared",
       0x01,
       0,
       1,
       Smbios::WithFan,
       1,
       0,
       {"kelvane?", kLogB, kEventB, "image state?", "release context"},
       1603},
      {"row c: flags 0x11 on another model",
       0x11,
       0,
       0,
       Smbios::WithFan,
       0,
       0,
       {"kelvane?", kLogC, kEventC, "image state?", "session 0?", kBoxC, "release context"},
       1603},
      {"row c while the image is prepared",
       0x11,
       0,
       0,
       Smbios::WithFan,
       1,
       0,
       {"kelvane?", kLogC, kEventC, "image state?", "release context"},
       1603},
      {"row d: fanless, the table is freed after the box",
       0x01,
       0,
       0,
       Smbios::Fanless,
       0,
       0,
       {"kelvane?", "smbios read", "fanless?", kLogD, kEventD, "image state?", "session 0?", kBoxD,
        "free smbios", "release context"},
       1603},
      {"row d while the image is prepared",
       0x01,
       0,
       0,
       Smbios::Fanless,
       1,
       0,
       {"kelvane?", "smbios read", "fanless?", kLogD, kEventD, "image state?", "free smbios",
        "release context"},
       1603},
      {"installs with a fan", 0x01, 0, 0, Smbios::WithFan, 0, 0,
       Concat({{"kelvane?", "smbios read", "fanless?"},
               registrations,
               {kLogDone, "restart tray applications", "free smbios", "release context"}}),
       0},
      {"other flag bits do not matter", 0xEF, 0, 0, Smbios::WithFan, 0, 0,
       Concat({{"kelvane?", "smbios read", "fanless?"},
               registrations,
               {kLogDone, "restart tray applications", "free smbios", "release context"}}),
       0},
      {"SMBIOS read fails: logged, installed as with a fan", 0x01, 0, 0, Smbios::ReadFailsWithBlock,
       0, 0,
       Concat({{"kelvane?", "smbios read", kLogSmbios},
               registrations,
               {kLogDone, "restart tray applications", "free smbios", "release context"}}),
       0},
      {"SMBIOS read fails without a block: nothing to free", 0x01, 0, 0,
       Smbios::ReadFailsWithoutBlock, 0, 0,
       Concat(
           {{"kelvane?", "smbios read", kLogSmbios}, registrations, {kLogDone, "restart tray applications", "release context"}}),
       0},
      {"task fails: no box, nothing undone", 0x01, 0, 0, Smbios::WithFan, 0, 1,
       Concat({{"kelvane?", "smbios read", "fanless?"},
               registrations,
               {kLogTask, kEventTask, "free smbios", "release context"}}),
       1603},
      {"task fails after a failed SMBIOS read", 0x01, 0, 0, Smbios::ReadFailsWithBlock, 0, -1,
       Concat({{"kelvane?", "smbios read", kLogSmbios},
               registrations,
               {kLogTask, kEventTask, "free smbios", "release context"}}),
       1603},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.firmware[0] = c.flags;
    w.readResult = c.readResult;
    w.kelvane = c.kelvane;
    w.smbios = c.smbios;
    w.inPin = c.inPin;
    w.addTask = c.addTask;
    EXPECT_EQ(RunWorld(w, L"-install"), c.exitCode);
    EXPECT_EQ(w.calls, Concat({start, c.calls}));
  }
}

TEST(SetupFlow, UninstallWritesTheBlockBackWithModeOff) {
  const Calls removal = {"com leave", "control panel delete", "task delete 1", "user data remove",
                         "release context"};
  struct Case {
    const char* name;
    uint8_t firmware[4];
    int32_t readResult;
    Calls write;
    const char* stored;
  } cases[] = {
      {"mode On",
       {0x01, 0x01, 0x00, 0x00},
       0,
       {"write 01 00 00 00 reply 00 00 00 00"},
       "01 00 00 00"},
      {"flags and reserved byte carried",
       {0x11, 0x01, 0x01, 0x5A},
       0,
       {"write 11 00 00 5A reply 00 00 00 00"},
       "11 00 00 5A"},
      {"already Off",
       {0x01, 0x00, 0x00, 0x00},
       1,
       {"write 01 00 00 00 reply 00 00 00 00"},
       "01 00 00 00"},
      {"only the reserved byte set",
       {0x00, 0x00, 0x00, 0x01},
       0,
       {"write 00 00 00 01 reply 00 00 00 00"},
       "00 00 00 01"},
      // Nothing was read: nothing is written, so the firmware keeps its block.
      {"the read fails", {0x01, 0x01, 0x00, 0x5A}, int32_t(0x80041002), {}, "01 01 00 5A"},
      {"the read delivers four zero bytes", {0x00, 0x00, 0x00, 0x00}, 0, {}, "00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    memcpy(w.firmware, c.firmware, 4);
    w.readResult = c.readResult;
    EXPECT_EQ(RunWorld(w, L"/Uninstall now"), 0);
    EXPECT_EQ(w.calls,
              Concat({{"end tray applications", "com enter", kReadZeros}, c.write, removal}));
    EXPECT_EQ(Hex(w.firmware), c.stored);
  }
}

TEST(SetupFlow, UninstallSkipsTheWriteWhenTheReadFailedAfterFillingTheReply) {
  // A failed result counts even when the reply bytes are not all zero.
  World w;
  w.readResult = int32_t(0x80004005);
  SetupOperations ops = kOps;
  ops.callFirmware = [](int32_t command, const uint8_t request[4], uint8_t reply[4]) -> int32_t {
    W->calls.push_back(command == 1 ? "read " + Hex(request) : "write " + Hex(request));
    if (command == 1) {
      reply[0] = 0x01;
      reply[1] = 0x01;
    }
    return W->readResult;
  };
  W = &w;
  EXPECT_EQ(RunSetup(ops, L"-uninstall"), 0);
  W = nullptr;
  EXPECT_EQ(w.calls, (Calls{"end tray applications", "com enter", "read 00 00 00 00", "com leave",
                            "control panel delete", "task delete 1", "user data remove",
                            "release context"}));
}

TEST(SetupFlow, RefusalNoticeFollowsTheInstallersInterfaceAndTheSession) {
  // Row a refused in each setting: the log and the event log always, then at
  // most one way to the user.
  const Calls refusal = {"com enter", kReadZeros, "com leave", kLogA, kEventA, "image state?"};
  struct Case {
    const char* name;
    const wchar_t* commandLine;
    int inPin;
    int serviceSession;
    Calls notice;
  } cases[] = {
      {"by hand: the box", L"-install", 0, 0, {"session 0?", kBoxA}},
      {"by hand in session 0: a message to the console user",
       L"-install",
       0,
       1,
       {"session 0?", "session message Your product does not support Norvane Ambrisk."}},
      {"msiexec /qn: nothing", L"-install /ui=2", 0, 0, {"session 0?"}},
      {"msiexec /qn in session 0: nothing", L"-install /ui=2", 0, 1, {"session 0?"}},
      {"msiexec /qb: the box", L"-install /ui=3", 0, 0, {"session 0?", kBoxA}},
      {"msiexec /qb in session 0: a message",
       L"-install /UI=3",
       0,
       1,
       {"session 0?", "session message Your product does not support Norvane Ambrisk."}},
      {"full interface in session 0: a message",
       L"-install /ui=5",
       0,
       1,
       {"session 0?", "session message Your product does not support Norvane Ambrisk."}},
      {"image being prepared: nothing at any level", L"-install /ui=5", 1, 1, {}},
      {"an unreadable level counts as none", L"-install /ui=[UILevel]", 0, 0, {"session 0?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.firmware[0] = 0x00;
    w.inPin = c.inPin;
    w.serviceSession = c.serviceSession;
    EXPECT_EQ(RunWorld(w, c.commandLine), 1603);
    EXPECT_EQ(w.calls, Concat({refusal, c.notice, {"release context"}}));
  }
}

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

// Ahead of an upgrade the copies end, and nothing else happens: the firmware
// keeps its mode, the users keep their data, the item and the task stay.
TEST(SetupFlow, EndAppsEndsTheTrayApplicationsOnly) {
  for (const wchar_t* text : {L"-endapps", L"/EndApps"}) {
    World w;
    EXPECT_EQ(RunWorld(w, text), 0);
    EXPECT_EQ(w.calls, (Calls{"end tray applications for upgrade"}));
    EXPECT_EQ(Hex(w.firmware), "01 01 00 00");
  }
}
