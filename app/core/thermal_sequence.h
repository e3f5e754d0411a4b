// The thermal-control sequence: reading and validating the firmware's block,
// the repair of an invalid pair, and each mode write with its refresh of the
// firmware's own bytes. The firmware is reached through FirmwareChannel, whose
// two operations each read or write the whole block inside an apartment of
// their own and say which step failed; the log lines are decided here, so the
// sequence runs the same natively and on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "thermal_block.h"

// The result of a write whose byte array could not be created.
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);  // E_OUTOFMEMORY

// How far a read of the block came.
enum class BlockReadStep {
  Copied,          // the block is in the destination; result is the read's success code
  PropertyFailed,  // the property could not be had; result is the failure
  NotABlock,       // the value was no block (valueType); result is the read's success code
  DataOutOfReach,  // the array's data could not be reached; result is that failure
};

struct BlockRead {
  BlockReadStep step;
  int32_t result;
  uint16_t valueType;  // the type code of the value read
};

// How far a write of the block came. Nothing reaches the firmware unless the
// byte array was made and filled.
enum class BlockWriteStep {
  Written,         // result is the write's success code
  NoArray,         // no byte array could be created
  DataOutOfReach,  // the array's data could not be reached; result is that failure
  PropertyFailed,  // the firmware refused the write; result is the failure
};

struct BlockWrite {
  BlockWriteStep step;
  int32_t result;
};

struct FirmwareChannel {
  void* context;  // handed to every operation
  // One read of the property. The destination is written only when the step
  // is Copied, and then only with the first four bytes of a value that
  // IsBlockValue accepts.
  BlockRead (*readBlock)(void* context, uint8_t destination[kBlockSize]);
  // One write of the property with the four bytes of block.
  BlockWrite (*writeBlock)(void* context, const uint8_t block[kBlockSize]);
  // One log line, formatted printf-style into the log's 512-byte buffer.
  int (*writeLogF)(void* context, const char* format, ...);
};

// The picture of the firmware the tray application keeps for its whole life.
struct ThermalState {
  // The block as last read; bytes 1 and 2 hold the pair last requested.
  uint8_t shared[kBlockSize];
  int32_t currentMode;             // 0 until the first valid read or accepted write
  int32_t currentModeKnown;        // 1 once the firmware's mode is known
  int32_t accelerometerSupported;  // bit 0 of byte 0 of the last block read
};

// Everything zero, as at the start of the process.
void ResetThermalState(ThermalState* state);

// Reads the block into destination, logging a failure. Negative when the
// property or its data cannot be had; otherwise the read's success code, also
// when the value was not a block (destination then unchanged).
int32_t ReadThermalBlock(const FirmwareChannel& channel, uint8_t destination[kBlockSize]);

// Stores mode's pair (1 On, anything else Off) in the shared block, refreshes
// bytes 0 and 3 from the firmware, and writes it. Gives the write's result.
int32_t WriteThermalBlock(const FirmwareChannel& channel, ThermalState* state, int32_t mode);

// Writes mode. true when the firmware took it (the current mode is then
// mode's pair), false when it failed.
bool WriteAmbriskMode(const FirmwareChannel& channel, ThermalState* state, int32_t mode);

// Reads and validates the block. -1 when it cannot be read; 0 when it holds
// Off; 1 when it holds On, and also when it held an invalid pair (a repair to
// On was tried).
int32_t ValidateThermalBlock(const FirmwareChannel& channel, ThermalState* state);
