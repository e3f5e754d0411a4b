// The thermal-control sequence: reading and validating the firmware's block,
// the repair of an invalid pair, and each mode write with its refresh of the
// firmware's own bytes. The property value itself (its VARIANT and SAFEARRAY)
// and the apartment are the shell's: the sequence reaches them only through
// ThermalOperations, so it runs the same natively and on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "thermal_block.h"

// The result of a write whose byte array could not be created.
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);  // E_OUTOFMEMORY

struct ThermalOperations {
  // The single-threaded apartment around each read and each write.
  void (*enterApartment)();
  void (*leaveApartment)();

  // Reads the property into the value the shell holds for this read; gives
  // the read's result (negative on failure). type is the value's type code,
  // count the element count of a one-dimensional array (0 for any other).
  int32_t (*getProperty)(uint16_t* type, size_t* count);
  // Copies the first four bytes of the array read (called only for a value
  // that IsBlockValue accepts); gives the result of reaching its data.
  int32_t (*copyBlock)(uint8_t destination[kBlockSize]);
  // Frees the value read.
  void (*clearRead)();

  // Makes the byte array for a write: false when none could be created.
  bool (*createArray)();
  // Puts the block into that array and makes it the value to write; gives
  // the result of reaching the array's data (on failure the array is gone).
  int32_t (*fillArray)(const uint8_t block[kBlockSize]);
  // Writes the value made; gives the write's result.
  int32_t (*putProperty)();
  // Frees the value written.
  void (*clearWrite)();

  // One log line, formatted printf-style into the log's 512-byte buffer.
  int (*writeLogF)(const char* format, ...);
};

// The picture of the firmware the tray application keeps for its whole life.
struct ThermalState {
  // The block as last read; bytes 1 and 2 hold the pair last requested.
  uint8_t shared[kBlockSize];
  int32_t currentMode;             // 0 until the first valid read or accepted write
  int32_t currentModeKnown;        // 1 once the firmware's mode is known (see ModeIsKnown)
  int32_t accelerometerSupported;  // bit 0 of byte 0 of the last block read
};

// Everything zero, as at the start of the process.
void ResetThermalState(ThermalState* state);

// Reads the block into destination. Negative when the property or its data
// cannot be had; otherwise the read's success code, also when the value was
// not a block (destination then unchanged).
int32_t GetThermalControl(const ThermalOperations& ops, uint8_t destination[kBlockSize]);

// Stores mode's pair (1 On, anything else Off) in the shared block, refreshes
// bytes 0 and 3 from the firmware, and writes it. Gives the write's result.
int32_t SetThermalControl(const ThermalOperations& ops, ThermalState* state, int32_t mode);

// Writes mode. 1 when the firmware took it (the current mode is then mode),
// 0 when it failed.
int SetAmbriskMode(const ThermalOperations& ops, ThermalState* state, int32_t mode);

// Reads and validates the block. -1 when it cannot be read; 0 when it holds
// Off; 1 when it holds On, and also when it held an invalid pair (a repair to
// On was tried).
int32_t InitThermalControl(const ThermalOperations& ops, ThermalState* state);
