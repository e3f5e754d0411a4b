// The firmware requests of one run: the multithreaded apartment they run in
// and the one firmware context they share, carried in the run's
// FirmwareLink.
#pragma once

#include <cstdint>

#include "firmware_request.h"
#include "setup_flow.h"

// Created zeroed by the run's entry point and handed to every operation
// below.
struct FirmwareLink {
  FirmwareCallContext context;  // only its security flag lasts between requests
  bool apartmentEntered;
};

// Enters the multithreaded apartment; leaving it is balanced only when
// entering succeeded.
void EnterFirmwareApartment(FirmwareLink* link);
void LeaveFirmwareApartment(FirmwareLink* link);

// One request through the run's context (command 1 reads, 2 writes);
// negative on failure.
int32_t RequestFirmware(FirmwareLink* link, int32_t command, const uint8_t request[4],
                        uint8_t reply[4]);

// Releases what the run's context still holds.
void ReleaseFirmwareContext(FirmwareLink* link);
