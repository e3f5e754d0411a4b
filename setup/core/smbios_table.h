// The raw SMBIOS table of the machine, as the setup action reads it at
// install: filled by ReadSmbiosTable, evaluated by IsFanlessSystem, and its
// block freed by the caller when install ends.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSmbiosMessageSize = 2048;

// The firmware table provider of the raw SMBIOS table, 'RSMB' as one value.
constexpr uint32_t kSmbiosProvider = 0x52534D42;

// Bytes in front of the structures: calling method, major and minor version,
// DMI revision, then the 32-bit little-endian length of the structure data.
constexpr size_t kSmbiosHeaderSize = 8;

struct SmbiosTable {
  int32_t readFailed;                // 0 after a successful read, 1 after a failure
  char message[kSmbiosMessageSize];  // the failure text when readFailed is 1
  uint8_t* data;                     // the block as delivered; null when none was allocated
  uint32_t size;                     // the bytes delivered into data; 0 when none
};
