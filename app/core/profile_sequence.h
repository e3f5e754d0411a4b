// Reading and writing Ambrisk.ini: which mode the file records, when a write
// is given up, and the order of the steps. The files themselves are the
// shell's, reached only through ProfileFileOperations.
#pragma once

#include <cstdint>

#include "profile_text.h"

struct ProfileFileOperations {
  void (*ensureDataFolder)();
  // Removes a temporary file that an interrupted write left behind.
  void (*removeStaleTemporary)();
  // Parses Ambrisk.ini into s; 1 when it was opened, 0 when it could not be.
  int (*parseFile)(ProfileSettings* s);

  // False when Ambrisk.ini exists but may not be written: it then stays as
  // it is (replacing it would bypass its read-only attribute).
  bool (*fileWritable)();
  // Opens the temporary file beside Ambrisk.ini for writing, emptied.
  bool (*openTemporary)();
  bool (*writeLine)(const char* line);  // false when the line was not written
  bool (*flushTemporary)();
  bool (*closeTemporary)();
  // Makes the temporary file Ambrisk.ini in one step.
  bool (*replaceFile)();
  void (*discardTemporary)();

  // The firmware's side: the current mode and whether it is known.
  int32_t (*currentMode)();
  int (*modeKnown)();

  int (*writeLog)(const char* message);
};

// What the settings keep for the life of the process.
struct ProfileState {
  int32_t autostart;   // start at logon: nonzero shows the icon on a logon start
  int32_t storedMode;  // the mode the file held when last read, -1 none
};

// autostart 0, storedMode -1, as at the start of the process.
void ResetProfileState(ProfileState* state);

// The mode a write records: the current mode, except while the firmware's
// mode is not known and the file held one, which it then keeps.
int32_t ModeToRecord(int modeKnown, int32_t currentMode, int32_t storedMode);

// Parses Ambrisk.ini into s (values -1 when absent). 1 when it was opened.
int ReadProfile(const ProfileFileOperations& ops, ProfileState* state, ProfileSettings* s);

// Writes the start-at-logon flag and the mode to record. Only a completely
// written temporary file replaces Ambrisk.ini. 1 when the file was written
// or a line failed (logged), 0 when it could not be opened or replaced.
int SetProfile(const ProfileFileOperations& ops, const ProfileState& state);
