/*
 * Forwards one run's firmware requests to the shared context and keeps the COM apartment balanced
 * around them; enter first, release the context, then leave.
 */
#include "firmware_calls.h"

#include <windows.h>
#include <objbase.h>

void EnterFirmwareApartment(FirmwareLink* link) {
  link->apartmentEntered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

void LeaveFirmwareApartment(FirmwareLink* link) {
  if (link->apartmentEntered) CoUninitialize();
  // Cleared so that a second leave does not uninitialise COM twice.
  link->apartmentEntered = false;
}

int32_t RequestFirmware(FirmwareLink* link, int32_t command, const uint8_t request[4],
                        uint8_t reply[4]) {
  return CallFirmwareInterface(&link->context, command, request, reply);
}

void ReleaseFirmwareContext(FirmwareLink* link) { ReleaseFirmwareCallContext(&link->context); }
