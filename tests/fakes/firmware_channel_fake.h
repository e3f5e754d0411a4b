// The firmware as the thermal sequence sees it through FirmwareChannel: a
// block it holds, the answers to each read and each write, and a record of
// every block sent and every line logged. Shared by the native tests and the
// fuzz targets.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "thermal_sequence.h"

// One answer to a read. Without elements of its own the value holds the
// firmware's block, then zeros up to count.
struct FakeReadAnswer {
  int32_t result = 0;  // negative: the property cannot be had
  uint16_t type = kBlockValueType;
  size_t count = kBlockSize;
  int32_t access = 0;  // negative: the array's data is out of reach
  bool ownElements = false;
  std::string elements;  // with ownElements: the value's elements (count is their number)
};

struct FirmwareChannelFake {
  using Block = std::array<uint8_t, kBlockSize>;

  Block block = {};                  // what the firmware holds
  std::deque<FakeReadAnswer> reads;  // then every read gives the block
  std::deque<int32_t> writes;        // then every write is taken
  bool arrayFails = false;           // no byte array can be made for a write
  int32_t fillResult = 0;            // negative: the write's array data is out of reach

  size_t readsTaken = 0;
  size_t writesTaken = 0;
  std::vector<std::string> trace;  // "get XX XX XX XX", "get failed", "put XX XX XX XX[ refused]"
  std::vector<Block> sent;         // every block that reached the firmware's door
  std::vector<std::string> log;

  void SetBlock(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) { block = {b0, b1, b2, b3}; }
  // The channel over this fake; valid while the fake lives.
  FirmwareChannel Channel();
};
