/*
 * Interprets and edits the four-byte block purely in memory. StoreModePair and TakeFirmwareBytes
 * write disjoint bytes, so together they fill a whole block for writing.
 */
#include "thermal_block.h"

ModePair ClassifyModePair(const uint8_t block[kBlockSize]) {
  // Tested first, so (1, 1) is invalid although byte 1 alone would read as On.
  if (block[2] != 0) return ModePair::Invalid;
  if (block[1] == 1) return ModePair::On;
  if (block[1] == 0) return ModePair::Off;
  return ModePair::Invalid;
}

int32_t FeatureSupported(const uint8_t block[kBlockSize]) { return block[0] & 1; }

void StoreModePair(uint8_t block[kBlockSize], int32_t mode) {
  block[1] = mode == 1 ? 1 : 0;
  block[2] = 0;
}

void TakeFirmwareBytes(uint8_t block[kBlockSize], const uint8_t fresh[kBlockSize]) {
  block[0] = fresh[0];
  block[3] = fresh[3];
}

bool IsBlockValue(uint16_t type, size_t count) {
  return type == kBlockValueType && count >= kBlockSize;
}

bool DecodeBlockValue(uint16_t type, const uint8_t* data, size_t count,
                      uint8_t destination[kBlockSize]) {
  // A longer array passes too; its extra bytes are ignored.
  if (!IsBlockValue(type, count) || data == nullptr) return false;
  for (size_t i = 0; i < kBlockSize; ++i) destination[i] = data[i];
  return true;
}
