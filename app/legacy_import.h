// Takeover of the settings a former installation left behind, and removal of
// that installation's data folder LocalAppData\Corvanta\Norvane Ambrisk.
#pragma once

#include "profile_text.h"

// Takes over a former installation's settings (defaults 1 and On) and removes
// that installation's data folder.
void ImportLegacyProfile(ProfileSettings* s);
