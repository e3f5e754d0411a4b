// Reading and writing Ambrisk.ini: which mode the file records, which way a
// write goes, when it is given up, and the log line of each failure. The file
// itself is the shell's, reached only through SettingsFileOperations.
#pragma once

#include <cstdint>

#include "profile_text.h"

// The way a write of Ambrisk.ini goes.
enum class SettingsWriteWay {
  // A temporary file beside Ambrisk.ini, which replaces it in one step once
  // it is complete.
  Replace,
  // Ambrisk.ini itself, rewritten where it is: the way when no new file may
  // be made in the data folder but Ambrisk.ini may be written. An incomplete
  // write puts its former bytes back.
  InPlace,
};

// What the commit of a write reached.
struct SettingsCommit {
  bool firstLine;   // the start-at-logon line was written
  bool secondLine;  // the mode line was written
  bool closed;      // the file was closed without an error
  bool placed;      // a complete file is Ambrisk.ini now (Replace: the move succeeded)
};

struct SettingsFileOperations {
  void* context;  // handed to every operation
  // Makes the data folder, removes a temporary file that an interrupted write
  // left behind, and parses Ambrisk.ini into s. False when it could not be
  // opened.
  bool (*read)(void* context, ProfileSettings* s);
  // Makes the data folder. False when Ambrisk.ini exists but may not be
  // written (read-only, or its path does not fit): it then stays as it is;
  // replacing it would bypass its read-only attribute.
  bool (*mayWrite)(void* context);
  // Opens the write of that way. False when its file could not be opened.
  bool (*open)(void* context, SettingsWriteWay way);
  // Writes the two lines into the file opened and closes it; a Replace write
  // that is complete then takes Ambrisk.ini's place.
  SettingsCommit (*commit)(void* context, const char* firstLine, const char* secondLine);
  // Undoes a write that was not placed: removes the temporary file, or puts
  // Ambrisk.ini's former bytes back.
  void (*discard)(void* context);
  int (*writeLog)(void* context, const char* message);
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
int32_t ModeToRecord(bool modeKnown, int32_t currentMode, int32_t storedMode);

// Parses Ambrisk.ini into s (values -1 when absent) and remembers the mode it
// held. False when the file could not be opened.
bool LoadSettings(const SettingsFileOperations& ops, ProfileState* state, ProfileSettings* s);

// Writes the start-at-logon flag and the mode to record (from the firmware's
// current mode and whether it is known). Only a complete file takes
// Ambrisk.ini's place; a failed write leaves the file's former content. 1
// when the file was written or a line failed (logged), 0 when it could not be
// opened or placed.
int RecordSettings(const SettingsFileOperations& ops, const ProfileState& state,
                   int32_t currentMode, bool modeKnown);
