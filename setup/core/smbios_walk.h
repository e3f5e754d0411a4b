// The walk over the SMBIOS structures that tells a fanless machine of a
// recent build: an OEM Strings structure (type 11) carries a string
// "BUILDID#YY..." and no Cooling Device structure (type 27) comes before the
// End-of-Table structure (type 127). Every read is bounded by the bytes
// given; a structure or string that would run past them ends the walk as
// the end of the data does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "smbios_table.h"

struct SmbiosVerdict {
  bool fanless;        // a new build and no cooling device, and no old build
  bool coolingDevice;  // a Cooling Device structure was seen
  bool newBuild;       // a build identifier of a recent build was seen
  bool oldBuild;       // the walk ended at the build identifier of an older build
  // The build identifier that decided: the one of the older build that ended
  // the walk, else the first one of a recent build; null when none was seen.
  const uint8_t* buildId;
  size_t buildIdLength;
};

// Walks structures that lie back to back in area[0, length), as Linux
// exposes them in /sys/firmware/dmi/tables/DMI.
SmbiosVerdict WalkSmbiosStructures(const uint8_t* area, size_t length);

// Walks a table in the form the firmware table provider delivers: the 8-byte
// header, then the structures. The structure area ends after the header's
// Length bytes, but never beyond the size delivered.
SmbiosVerdict WalkSmbiosTable(const uint8_t* table, size_t size);

// True when a table that was read successfully shows a fanless machine of a
// recent build.
bool IsFanlessSystem(const SmbiosTable* table);
