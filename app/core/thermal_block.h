// The firmware's four-byte thermal-control record and the rules for reading,
// validating and composing it.
//   byte 0: feature flags (bit 0 supported, bit 4 sibling product)
//   byte 1: setting for mobile use, carries the mode (1 On, 0 Off)
//   byte 2: setting for stationary use (always written 0)
//   byte 3: reserved, carried through
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kBlockSize = 4;

// The property value's type code: an array of unsigned bytes.
constexpr uint16_t kBlockValueType = 0x2011;  // VT_ARRAY | VT_UI1
constexpr uint16_t kEmptyValueType = 0;       // VT_EMPTY

enum class ModePair { Off, On, Invalid };

// Classifies (byte 1, byte 2): (1, 0) On, (0, 0) Off, anything else invalid.
ModePair ClassifyModePair(const uint8_t block[kBlockSize]);

// Bit 0 of byte 0.
int32_t FeatureSupported(const uint8_t block[kBlockSize]);

// Sets bytes 1 and 2 for a mode: 1 gives (1, 0) On, any other value (0, 0).
void StoreModePair(uint8_t block[kBlockSize], int32_t mode);

// Before each write the firmware's own bytes (0 flags, 3 reserved) are taken
// from a fresh read; bytes 1 and 2 stay as requested.
void TakeFirmwareBytes(uint8_t block[kBlockSize], const uint8_t fresh[kBlockSize]);

// True when a property value of this type and element count carries a block.
bool IsBlockValue(uint16_t type, size_t count);

// Takes the four bytes out of a property value read from the firmware. Gives
// false, leaving destination unchanged, when the value is not a byte array or
// holds fewer than four bytes; no byte beyond count is read.
bool DecodeBlockValue(uint16_t type, const uint8_t* data, size_t count,
                      uint8_t destination[kBlockSize]);
