// The data folder as the settings sequence sees it through
// SettingsFileOperations: Ambrisk.ini as raw bytes on disk, its temporary
// file, a read-only attribute, a folder that refuses new files, and a fault
// at any step of a write, with a record of every operation and log line.
// Shared by the native tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile_sequence.h"

struct SettingsFileFake {
  // Faults of one write, as bits.
  enum Fault : uint8_t {
    kTemporary = 1,  // the temporary file cannot be made
    kInPlace = 2,    // Ambrisk.ini cannot be opened for an in-place write
    kFirstLine = 4,
    kSecondLine = 8,
    kClose = 16,
    kPlace = 32,  // the complete temporary file cannot replace Ambrisk.ini
  };

  bool folder = false;  // the data folder exists
  bool fileExists = false;
  bool readOnly = false;
  std::string raw;  // the bytes of Ambrisk.ini on disk
  bool temporaryExists = false;
  bool readFails = false;  // Ambrisk.ini cannot be opened for reading
  uint8_t faults = 0;

  // "read", "may write?", "open replace", "open in place", "commit", "discard"
  std::vector<std::string> trace;
  std::vector<std::string> log;
  int commits = 0;
  bool open = false;  // a write is open
  SettingsWriteWay way = SettingsWriteWay::Replace;
  std::string temporaryRaw;  // the temporary file's bytes
  std::string former;        // Ambrisk.ini's bytes when an in-place write opened it

  // A data folder holding Ambrisk.ini with these raw bytes.
  void SetFile(const std::string& bytes) {
    folder = true;
    fileExists = true;
    raw = bytes;
  }
  SettingsFileOperations Operations();
};
