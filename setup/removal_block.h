// The firmware block that "-uninstall" read, kept until the removal is
// final, so that the installer's undo of the removal can write it back.
//
// It lives in the value "RemovalBlock" of HKLM\SOFTWARE\Norvane\Norvane
// Ambrisk: only administrators and LocalSystem may write there, so a
// standard user cannot plant a block that an undo would write into the
// firmware, and the value outlives the product's files, which may be gone
// when the undo runs. A committed removal takes it away, and so does the
// undo once it has used it.
#pragma once

#include <cstdint>

// Stores the block; a failure is logged (the removal goes on, and its undo
// then leaves the firmware as the removal wrote it).
void KeepRemovalBlock(const uint8_t block[4]);

// Reads the kept block into block and deletes it, with the product's and
// the maker's keys when nothing else is left in them. False when no block
// of four bytes was kept.
bool TakeRemovalBlock(uint8_t block[4]);
