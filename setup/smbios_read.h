// Reading the machine's raw SMBIOS table from the firmware table provider.
#pragma once

#include <cstdint>

#include "smbios_table.h"

// Fills all fields of table. On success readFailed is 0 and data holds the
// whole table (size bytes); on failure readFailed is 1, message says why, and
// data may still hold a block that was allocated. The caller frees a block
// left in data with FreeSmbiosBlock.
void ReadSmbiosTable(SmbiosTable* table);

// Frees a block that ReadSmbiosTable allocated.
void FreeSmbiosBlock(uint8_t* data);
