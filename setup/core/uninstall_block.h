// The firmware block that uninstall writes back: the block as read, with the
// mode pair (mobile and stationary setting) cleared, which is mode Off.
#pragma once

#include <cstdint>

// Commands of the firmware request.
constexpr int32_t kFirmwareRead = 1;
constexpr int32_t kFirmwareWrite = 2;

// True when a read gave the firmware's block: the request succeeded (a
// non-negative result) and the reply is not four zero bytes, which is what a
// read that delivered nothing leaves.
bool FirmwareBlockWasRead(int32_t readResult, const uint8_t reply[4]);

// request = reply with bytes 1 and 2 set to 0; the flags (byte 0) and the
// reserved byte (byte 3) are carried through.
void BuildUninstallRequest(const uint8_t reply[4], uint8_t request[4]);
