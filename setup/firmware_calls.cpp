#include "firmware_calls.h"

#include <windows.h>
#include <objbase.h>

#include "firmware_request.h"

namespace {

// Zero before the first request; only its security flag lasts between
// requests.
FirmwareCallContext context = {};
bool apartmentEntered = false;

}  // namespace

void EnterFirmwareApartment() {
  apartmentEntered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

void LeaveFirmwareApartment() {
  if (apartmentEntered) CoUninitialize();
  apartmentEntered = false;
}

int32_t RequestFirmware(int32_t command, const uint8_t request[4], uint8_t reply[4]) {
  return CallFirmwareInterface(&context, command, request, reply);
}

void ReleaseFirmwareContext() { ReleaseFirmwareCallContext(&context); }
