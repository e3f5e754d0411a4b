// The world the reconciliation of settings and firmware works in, as it sees
// it through ProfileOperations: Ambrisk.ini and a former installation's file
// as raw bytes, a firmware that may refuse On, Off or both, and a record of
// every operation. Shared by the native tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile_reconcile.h"

struct ProfileWorldFake {
  bool fileExists = true;
  std::string fileRaw;  // Ambrisk.ini's bytes on disk
  bool legacyExists = false;
  std::string legacyRaw;  // the former installation's file
  int32_t firmware = 0;   // the mode the firmware has
  bool refusesOn = false;
  bool refusesOff = false;
  int32_t autostart = 0;  // the process-wide flag the operations point at

  // "read", "import", "set N", "write a=A m=M"
  std::vector<std::string> calls;
  int reads = 0, imports = 0, setModes = 0, writes = 0;
  int32_t modeAsked = -2;  // the mode of the last set
  bool lastSetTaken = false;

  ProfileOperations Operations();
};
