// The user's settings: Ambrisk.ini in the data folder, the start-at-logon
// flag, the takeover of a former installation's settings, and the
// reconciliation of file and firmware.
#pragma once

#include <cstdint>

#include "profile_text.h"

// Start at logon: nonzero means a start by the logon task shows the icon.
extern int32_t& Autostart;

// Parses Ambrisk.ini into s (values -1 when absent). 1 when the file was
// opened, 0 when it could not be.
int ReadProfile(ProfileSettings* s);

// Writes Autostart and the current mode to Ambrisk.ini. The two lines go to a
// temporary file beside it, which then replaces the file in one step; where
// no new file may be made in the data folder, they are written into
// Ambrisk.ini in place. Either way a failed write leaves the old file as it
// was. 1 when the file was written or a line failed (logged), 0 when it could
// not be opened or replaced.
int SetProfile();

// Takes over the settings a former installation left behind (defaults 1 and
// On): LocalAppData\Corvanta\Norvane Ambrisk\Ambrisk.ini, else an
// Ambrisk.ini beside the program file; then removes that installation's data
// folder LocalAppData\Corvanta\Norvane Ambrisk.
void ImportLegacyProfile(ProfileSettings* s);

// Reconciles firmware, Autostart and file. importLegacy: true at start-up,
// false on a console connect.
void ApplyStoredProfile(bool importLegacy);

// Forgets the start-at-logon flag and the mode last read from the file, as at
// the start of the process.
void ResetSettingsProfile();
