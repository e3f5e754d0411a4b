// The Control Panel item of the tray program: registered at install, removed
// at uninstall, in the 64-bit registry view.
#pragma once

// Writes the item's keys and values. 1 when all four keys were created; 0
// when one could not be created (logged, the keys after it are not tried),
// when the program folder is unknown, or when a path built from it would not
// fit (logged, nothing is written).
int SetRegKeyForControlPanel();

// Deletes the item's keys, each after its subkeys; what is missing or cannot
// be deleted is passed over. Always 1.
int DeleteRegKeyForControlPanel();
