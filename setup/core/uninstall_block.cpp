/*
 * ORs the reply bytes to detect an empty read, and clears the middle pair for the write-back.
 */
#include "uninstall_block.h"

bool FirmwareBlockWasRead(int32_t readResult, const uint8_t reply[4]) {
  if (readResult < 0) return false;
  return (reply[0] | reply[1] | reply[2] | reply[3]) != 0;
}

void BuildUninstallRequest(const uint8_t reply[4], uint8_t request[4]) {
  request[0] = reply[0];
  request[1] = 0;
  request[2] = 0;
  request[3] = reply[3];
}
