/*
 * Reads the settings file into a ProfileSettings and rewrites it through a temporary file that
 * takes its place at the end. ReadProfile remembers the mode it found in ProfileState, and
 * SetProfile falls back on that mode when the firmware's is unknown.
 */
#include "profile_sequence.h"

namespace {

constexpr char kOpenFailed[] =
    "SetProfile(): Could not open Ambrisk.ini with write access. Write access error.\n";
constexpr char kFirstLineFailed[] = "SetProfile(): Could not write to Ambrisk.ini\n";
constexpr char kSecondLineFailed[] =
    "SetProfile(): Could not write to Ambrisk.ini (fputs() failed).\n";

}  // namespace

void ResetProfileState(ProfileState* state) {
  state->autostart = 0;
  state->storedMode = -1;
}

int32_t ModeToRecord(int modeKnown, int32_t currentMode, int32_t storedMode) {
  return modeKnown != 0 || storedMode == -1 ? currentMode : storedMode;
}

int ReadProfile(const ProfileFileOperations& ops, ProfileState* state, ProfileSettings* s) {
  s->autostart = -1;
  s->mode = -1;
  ops.ensureDataFolder();
  ops.removeStaleTemporary();
  // A failed open leaves storedMode as an earlier read set it.
  if (ops.parseFile(s) == 0) return 0;
  state->storedMode = s->mode;
  return 1;
}

int SetProfile(const ProfileFileOperations& ops, const ProfileState& state) {
  ops.ensureDataFolder();
  if (!ops.fileWritable() || !ops.openTemporary()) {
    ops.writeLog(kOpenFailed);
    return 0;
  }

  bool complete = true;
  if (!ops.writeLine(AutostartLine(state.autostart))) {
    ops.writeLog(kFirstLineFailed);
    complete = false;
  }
  const int32_t mode = ModeToRecord(ops.modeKnown(), ops.currentMode(), state.storedMode);
  // A failed line skips the flush, and either failure is logged once.
  if (!ops.writeLine(ModeLine(mode)) || !ops.flushTemporary()) {
    ops.writeLog(kSecondLineFailed);
    complete = false;
  }
  // The close is attempted even after a failed line; its own failure is logged just when nothing
  // failed before.
  if (!ops.closeTemporary() && complete) {
    ops.writeLog(kSecondLineFailed);
    complete = false;
  }

  if (!complete) {
    ops.discardTemporary();
    return 1;
  }
  if (!ops.replaceFile()) {
    ops.discardTemporary();
    ops.writeLog(kOpenFailed);
    return 0;
  }
  return 1;
}
