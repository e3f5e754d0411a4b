// The firmware requests of one run: the multithreaded apartment they run in
// and the one firmware context they share.
#pragma once

#include <cstdint>

// Enters the multithreaded apartment; leaving it is balanced only when
// entering succeeded.
void EnterFirmwareApartment();
void LeaveFirmwareApartment();

// One request through the run's context (command 1 reads, 2 writes);
// negative on failure.
int32_t RequestFirmware(int32_t command, const uint8_t request[4], uint8_t reply[4]);

// Releases what the run's context still holds.
void ReleaseFirmwareContext();
