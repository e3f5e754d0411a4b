/*
 * Settles the flag and the mode first and writes the file last, because writeProfile takes its
 * values from *autostart and the firmware.
 */
#include "profile_reconcile.h"

void ReconcileProfile(const ProfileOperations& ops, bool importLegacy) {
  ProfileSettings s = {-1, -1};
  if (ops.readProfile(&s) == 0) {
    if (importLegacy) {
      ops.importLegacy(&s);
      *ops.autostart = s.autostart;
      ops.setMode(s.mode);
    } else {
      *ops.autostart = 1;
      ops.setMode(1);
    }
    ops.writeProfile();
    return;
  }

  bool rewrite = false;
  if (s.autostart == -1) {
    *ops.autostart = 1;
    rewrite = true;
  } else {
    *ops.autostart = s.autostart;
  }

  if (s.mode == -1) {
    ops.setMode(1);
    // Writes regardless of rewrite, since the missing mode key alone requires it.
    ops.writeProfile();
    return;
  }
  if (s.mode != ops.currentMode()) {
    ops.setMode(s.mode);
    if (ops.currentMode() != s.mode) rewrite = true;  // refused: record the actual mode
  }
  if (rewrite) ops.writeProfile();
}
