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

int32_t ModeToRecord(bool modeKnown, int32_t currentMode, int32_t storedMode) {
  return modeKnown || storedMode == -1 ? currentMode : storedMode;
}

bool LoadSettings(const SettingsFileOperations& ops, ProfileState* state, ProfileSettings* s) {
  s->autostart = -1;
  s->mode = -1;
  if (!ops.read(ops.context, s)) return false;
  state->storedMode = s->mode;
  return true;
}

int RecordSettings(const SettingsFileOperations& ops, const ProfileState& state,
                   int32_t currentMode, bool modeKnown) {
  // A folder that refuses new files may still let Ambrisk.ini be written
  // where it is.
  if (!ops.mayWrite(ops.context) || (!ops.open(ops.context, SettingsWriteWay::Replace) &&
                                     !ops.open(ops.context, SettingsWriteWay::InPlace))) {
    ops.writeLog(ops.context, kOpenFailed);
    return 0;
  }

  const int32_t mode = ModeToRecord(modeKnown, currentMode, state.storedMode);
  const SettingsCommit commit =
      ops.commit(ops.context, AutostartLine(state.autostart), ModeLine(mode));
  if (!commit.firstLine) ops.writeLog(ops.context, kFirstLineFailed);
  // A failed close counts as the second line's failure, once.
  if (!commit.secondLine || (!commit.closed && commit.firstLine)) {
    ops.writeLog(ops.context, kSecondLineFailed);
  }
  if (!commit.firstLine || !commit.secondLine || !commit.closed) {
    ops.discard(ops.context);
    return 1;
  }
  if (!commit.placed) {
    ops.discard(ops.context);
    ops.writeLog(ops.context, kOpenFailed);
    return 0;
  }
  return 1;
}
