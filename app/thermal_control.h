// The tray application's picture of the firmware's thermal-control block:
// read and validated at start-up and on a console connect, written when the
// user changes the mode. Every read and write goes through the automation
// channel afresh, inside its own single-threaded apartment.
#pragma once

#include <windows.h>

#include <cstdint>

// Bit 0 of byte 0 of the last block InitThermalControl read.
extern const int32_t& AccelerometerSupported;

// Reads the block. -1 when it cannot be read; 0 when it holds Off; 1 when it
// holds On, and also when it held an invalid pair (a repair to On was tried).
int32_t InitThermalControl();

// Reads the block into destination (4 bytes). Negative when the property or
// its data cannot be had; otherwise the read's success code, also when the
// value was not a block (destination then unchanged).
HRESULT GetThermalControl(uint8_t* destination);

// Writes mode (1 On, anything else Off). 1 when the firmware took it (the
// current mode is then mode), 0 when it failed.
int SetAmbriskMode(int32_t mode);

// The current mode: 0 until the first valid read or successful write.
int32_t GetAmbriskMode();

// True when the current mode is what the firmware has: after a read of a valid
// pair or an accepted write. False before, and after a read of an invalid pair
// whose repair the firmware refused, until a later read or write settles it.
bool ModeIsKnown();

// Forgets the block, the mode and the feature flag, as at the start of the
// process.
void ResetThermalControl();
