// The machine the setup action runs on, as it sees it through
// SetupOperations: the firmware block and the answers to its read and write,
// the sibling-model and image-state answers, the SMBIOS read, the sessions,
// the result of every registration, and a record of every call in order.
// Shared by the native tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup_flow.h"

struct SetupWorldFake {
  // Chosen by the test.
  uint8_t firmware[4] = {0x01, 0x01, 0x00, 0x00};
  int32_t readResult = 0;       // negative: the read fails and leaves the reply alone
  bool fillsOnFailure = false;  // a failed read still fills the reply
  int32_t writeResult = 0;      // negative: the write fails
  bool failedWriteLands = false;  // a failed write still changes the block
  bool kelvane = false;
  bool inPin = false;
  bool smbiosFails = false;
  bool smbiosBlock = true;  // the read hands out a block (failed or not)
  uint32_t smbiosSize = 16;
  std::string smbiosMessage = "smbios: GetSystemFirmwareTable read error.\n";  // when it fails
  bool fanless = false;
  int logResult = 1, setCplResult = 1, deleteCplResult = 1;
  int deleteTask = 0, addTask = 0;
  bool serviceSession = false;
  std::vector<SessionUser> sessions;
  std::vector<uint8_t> kept;  // the block kept for the undo of a removal

  // What happened: "com enter", "read XX XX XX XX reply XX XX XX XX",
  // "log TEXT", "box TEXT", "task delete N", "keep block XX XX XX XX", ...
  std::vector<std::string> calls;
  uint8_t* block = nullptr;  // the SMBIOS block handed out, until it is freed
  int frees = 0;
  bool blockUsedAfterFree = false;

  // The table over this world's operations. Its functions reach the world
  // that Run is running, so they are called only inside Run.
  static SetupOperations Operations();
  // The firmware link handed to the flow: this world.
  FirmwareLink* Link() { return reinterpret_cast<FirmwareLink*>(this); }
  static SetupWorldFake& Of(FirmwareLink* link) { return *reinterpret_cast<SetupWorldFake*>(link); }

  // One run of the setup action in this world, over Operations() or a table
  // changed from it.
  int Run(const wchar_t* commandLine);
  int Run(const SetupOperations& ops, const wchar_t* commandLine);
};

// "01 01 00 5A"
std::string SetupBlockText(const uint8_t block[4]);
