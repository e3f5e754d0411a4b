#include "profile_reconcile.h"

void ReconcileProfile(const ProfileOperations& ops, bool importLegacy) {
  ProfileSettings s = {-1, -1};
  if (!ops.readProfile(ops.context, &s)) {
    if (importLegacy) {
      ops.importLegacy(ops.context, &s);
      *ops.autostart = s.autostart;
      ops.setMode(ops.context, s.mode);
    } else {
      *ops.autostart = 1;
      ops.setMode(ops.context, 1);
    }
    ops.writeProfile(ops.context);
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
    ops.setMode(ops.context, 1);
    ops.writeProfile(ops.context);
    return;
  }
  if (s.mode != ops.currentMode(ops.context)) {
    ops.setMode(ops.context, s.mode);
    if (ops.currentMode(ops.context) != s.mode) rewrite = true;  // refused: record the actual mode
  }
  if (rewrite) ops.writeProfile(ops.context);
}
