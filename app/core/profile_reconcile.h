// Bringing the firmware mode, the start-at-logon flag and Ambrisk.ini into
// agreement. The file is rewritten exactly when it was missing, when a key was
// missing, or when the firmware refused the stored mode; a complete file whose
// mode the firmware has, or accepts, is left untouched.
#pragma once

#include <cstdint>

#include "profile_text.h"

// The operations the reconciliation works through.
struct ProfileOperations {
  void* context;                                            // handed to every operation
  bool (*readProfile)(void* context, ProfileSettings* s);   // true when the file was read
  void (*importLegacy)(void* context, ProfileSettings* s);  // former installation's values
  bool (*setMode)(void* context, int32_t mode);             // true when the firmware took it
  int32_t (*currentMode)(void* context);                    // the mode the firmware has
  void (*writeProfile)(void* context);                      // writes *autostart and the mode
  int32_t* autostart;                                       // the process-wide flag
};

// importLegacy: true at start-up (a missing file is replaced by a former
// installation's settings), false on a console connect (defaults instead).
void ReconcileProfile(const ProfileOperations& ops, bool importLegacy);
