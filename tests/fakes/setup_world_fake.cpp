/*
 * Answers the setup action's operations from the members of a SetupWorldFake and appends a line to
 * calls for each, so that whole sequences can be compared. The table's functions find their world
 * through a file-wide pointer that Run sets around RunSetup. The firmware link is the world's own
 * address, which lets a call through a different link show up in the record. Nothing is reset
 * between runs, so the firmware block, the kept block, the counters and the calls carry over to
 * the next run in the same world.
 */
#include "setup_world_fake.h"

#include <cstdio>
#include <cstring>

#include "uninstall_block.h"

namespace {

// The world of the run under way. The table's functions take no context of
// their own, so Run names the world for its duration.
SetupWorldFake* running = nullptr;

// Valid only inside Run, since the pointer is null outside it.
SetupWorldFake& W() { return *running; }

std::string Narrow(const wchar_t* text) {
  std::string s;
  // Units from 0x80 up become '?', so the record stays ASCII.
  for (; *text; ++text) s += *text < 0x80 ? static_cast<char>(*text) : '?';
  return s;
}

std::string Linked(FirmwareLink* link, const std::string& call) {
  return link == W().Link() ? call : call + " through another link";
}

void Enter(FirmwareLink* link) { W().calls.push_back(Linked(link, "com enter")); }
void Leave(FirmwareLink* link) { W().calls.push_back(Linked(link, "com leave")); }
int32_t Firmware(FirmwareLink* link, int32_t command, const uint8_t request[4], uint8_t reply[4]) {
  SetupWorldFake& w = W();
  // The reply is recorded before a read fills it, so the line shows what the caller left in the
  // buffer: a zeroed one gives "reply 00 00 00 00".
  w.calls.push_back(Linked(link, std::string(command == kFirmwareRead    ? "read "
                                             : command == kFirmwareWrite ? "write "
                                                                         : "command? ") +
                                     SetupBlockText(request) + " reply " + SetupBlockText(reply)));
  if (command == kFirmwareRead) {
    if (w.readResult >= 0 || w.fillsOnFailure) memcpy(reply, w.firmware, 4);
    return w.readResult;
  }
  // Any other command changes nothing and still returns writeResult.
  if (command == kFirmwareWrite && (w.writeResult >= 0 || w.failedWriteLands))
    memcpy(w.firmware, request, 4);
  return w.writeResult;
}
void Release(FirmwareLink* link) { W().calls.push_back(Linked(link, "release context")); }
bool Kelvane() {
  W().calls.push_back("kelvane?");
  return W().kelvane;
}
void ReadSmbios(SmbiosTable* t) {
  SetupWorldFake& w = W();
  // The caller must pass a zeroed table; anything else is recorded as a used one.
  w.calls.push_back(t->data == nullptr && t->size == 0 && t->readFailed == 0
                        ? "smbios read"
                        : "smbios read into a used table");
  if (w.smbiosBlock) {
    // A size of 0 still allocates one byte, so the block has an address that Free can match.
    w.block = new uint8_t[w.smbiosSize ? w.smbiosSize : 1]();
    t->data = w.block;
    // A failed read may hand out a block while the size stays as it was, so the caller has
    // something to free even then.
    if (!w.smbiosFails) t->size = w.smbiosSize;
  }
  t->readFailed = w.smbiosFails ? 1 : 0;
  if (w.smbiosFails) snprintf(t->message, sizeof t->message, "%s", w.smbiosMessage.c_str());
}
bool Fanless(const SmbiosTable* t) {
  SetupWorldFake& w = W();
  // The table must be the one a successful read filled; without a block that means null data and
  // size 0.
  const bool same =
      t->readFailed == 0 && t->data == w.block && t->size == (w.block ? w.smbiosSize : 0);
  w.calls.push_back(same ? "fanless?" : "fanless? of another table");
  // Frees are counted over the world's whole life, so one from an earlier run also sets this.
  if (w.frees != 0) w.blockUsedAfterFree = true;
  return w.fanless;
}
void Free(uint8_t* data) {
  SetupWorldFake& w = W();
  w.calls.push_back(data != nullptr && data == w.block ? "free smbios" : "free of another block");
  ++w.frees;
  // Clearing the pointer makes a second free of the same block appear as "free of another block"
  // instead of deleting it twice, while frees counts both.
  if (data != nullptr && data == w.block) {
    delete[] w.block;
    w.block = nullptr;
  }
}
bool InPin() {
  W().calls.push_back("image state?");
  return W().inPin;
}
int Log(const char* message) {
  W().calls.push_back(std::string("log ") + message);
  return W().logResult;
}
void Box(const wchar_t* text) { W().calls.push_back("box " + Narrow(text)); }
int SetCpl() {
  W().calls.push_back("control panel set");
  return W().setCplResult;
}
int DeleteCpl() {
  W().calls.push_back("control panel delete");
  return W().deleteCplResult;
}
int DeleteTask(int currentFolder) {
  W().calls.push_back("task delete " + std::to_string(currentFolder));
  return W().deleteTask;
}
int AddTask() {
  W().calls.push_back("task add");
  return W().addTask;
}
void RemoveUser() { W().calls.push_back("user data remove"); }
void Event(const char* text) { W().calls.push_back(std::string("event ") + text); }
void Warning(const char* text) { W().calls.push_back(std::string("warning ") + text); }
bool ServiceSession() {
  W().calls.push_back("session 0?");
  return W().serviceSession;
}
size_t ListSessions(SessionUser* sessions, size_t capacity) {
  SetupWorldFake& w = W();
  w.calls.push_back("sessions?");
  size_t n = 0;
  // Returns the number copied, not the number present: three sessions with room for two give 2.
  for (; n < w.sessions.size() && n < capacity; ++n) sessions[n] = w.sessions[n];
  return n;
}
void SessionMessage(uint32_t session, const wchar_t* text) {
  W().calls.push_back("session " + std::to_string(session) + " message " + Narrow(text));
}
void EndTrayApplications() { W().calls.push_back("end tray applications"); }
void KeepBlock(const uint8_t block[4]) {
  W().calls.push_back("keep block " + SetupBlockText(block));
  W().kept.assign(block, block + 4);
}
bool TakeBlock(uint8_t block[4]) {
  SetupWorldFake& w = W();
  w.calls.push_back("take block");
  // With nothing kept, the caller's block is left untouched.
  if (w.kept.empty()) return false;
  memcpy(block, w.kept.data(), 4);
  // A kept block can be taken once; the next take fails until another is kept.
  w.kept.clear();
  return true;
}
void EndForUpgrade() { W().calls.push_back("end tray applications for upgrade"); }
void Restart() { W().calls.push_back("restart tray applications"); }

}  // namespace

std::string SetupBlockText(const uint8_t b[4]) {
  char text[16];
  // Four bytes make 11 characters and a terminator, which fit in the 16.
  snprintf(text, sizeof text, "%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
  return text;
}

SetupOperations SetupWorldFake::Operations() {
  return {
      .enterApartment = Enter,
      .leaveApartment = Leave,
      .callFirmware = Firmware,
      .releaseFirmwareContext = Release,
      .isKelvaneSystem = Kelvane,
      .readSmbiosTable = ReadSmbios,
      .isFanlessSystem = Fanless,
      .freeSmbiosBlock = Free,
      .inPinProcess = InPin,
      .writeLog = Log,
      .showError = Box,
      .setRegKeyForControlPanel = SetCpl,
      .deleteRegKeyForControlPanel = DeleteCpl,
      .deleteTaskScheduler = DeleteTask,
      .addTaskScheduler = AddTask,
      .removeUserData = RemoveUser,
      .reportError = Event,
      .reportWarning = Warning,
      .inServiceSession = ServiceSession,
      .listSessions = ListSessions,
      .sendSessionMessage = SessionMessage,
      .endTrayApplications = EndTrayApplications,
      .keepRemovalBlock = KeepBlock,
      .takeRemovalBlock = TakeBlock,
      .endTrayApplicationsForUpgrade = EndForUpgrade,
      .restartTrayApplications = Restart,
  };
}

int SetupWorldFake::Run(const wchar_t* commandLine) { return Run(Operations(), commandLine); }

int SetupWorldFake::Run(const SetupOperations& ops, const wchar_t* commandLine) {
  // Restoring the former pointer lets a run nest inside another world's run, and leaves null after
  // the outermost one.
  SetupWorldFake* const outer = running;
  running = this;
  const int code = RunSetup(ops, Link(), commandLine);
  running = outer;
  return code;
}
