#include "thermal_block.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using Block = std::array<uint8_t, 4>;

TEST(ThermalBlock, ClassifiesTheModePair) {
  struct Case {
    Block block;
    ModePair pair;
  };
  // clang-format off
  const Case cases[] = {
      {{0x01, 0x01, 0x00, 0x5A}, ModePair::On},  // byte 3 takes no part
      {{0x00, 0x00, 0x00, 0x00}, ModePair::Off},
      {{0x11, 0x01, 0x01, 0x00}, ModePair::Invalid},
      {{0x01, 0x02, 0x00, 0x00}, ModePair::Invalid},
      {{0x01, 0x00, 0x01, 0x00}, ModePair::Invalid},
      {{0x01, 0xFF, 0xFF, 0xFF}, ModePair::Invalid},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyModePair(c.block.data()), c.pair);
  }
}

TEST(ThermalBlock, FeatureBitIsBitZeroOfByteZero) {
  EXPECT_EQ(FeatureSupported(Block{0x01, 0, 0, 0}.data()), 1);
  EXPECT_EQ(FeatureSupported(Block{0x11, 0, 0, 0}.data()), 1);
  EXPECT_EQ(FeatureSupported(Block{0x10, 0, 0, 0}.data()), 0);
  // The other seven bits are set and byte 1 is nonzero, yet neither may pass for the feature.
  EXPECT_EQ(FeatureSupported(Block{0xFE, 1, 0, 0}.data()), 0);
}

TEST(ThermalBlock, ModePairForOnAndEveryOtherValue) {
  struct Case {
    int32_t mode;
    Block expected;
  } cases[] = {
      {1, {0x11, 1, 0, 0x7F}},
      {0, {0x11, 0, 0, 0x7F}},
      {2, {0x11, 0, 0, 0x7F}},
      {-1, {0x11, 0, 0, 0x7F}},
  };
  for (const Case& c : cases) {
    // The old pair 05 06 appears in no expected block, so both bytes must be overwritten, while 11
    // and 7F must survive.
    Block b = {0x11, 0x05, 0x06, 0x7F};
    StoreModePair(b.data(), c.mode);
    EXPECT_EQ(b, c.expected) << "mode " << c.mode;
  }
}

TEST(ThermalBlock, WriteCarriesTheFirmwaresFlagsAndReservedByte) {
  Block shared = {0x01, 0x00, 0x00, 0x7F};  // Off requested
  Block fresh = {0x03, 0x01, 0x00, 0x22};   // firmware changed bytes 0 and 3
  // Bytes 0 and 3 come from fresh, but the pair stays 00 00 as requested although fresh holds 01
  // 00.
  TakeFirmwareBytes(shared.data(), fresh.data());
  EXPECT_EQ(shared, (Block{0x03, 0x00, 0x00, 0x22}));
}

TEST(ThermalBlock, DecodesOnlyByteArraysOfAtLeastFourBytes) {
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    uint16_t type;
    size_t count;
    bool decoded;
  };
  // clang-format off
  const Case cases[] = {
      {kBlockValueType, 4, true},
      {kBlockValueType, 6, true},
      {kBlockValueType, 3, false},
      {kBlockValueType, 0, false},
      {kEmptyValueType, 4, false},
      {0x0003, 4, false},
      {0x2002, 4, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    Block dest = {9, 9, 9, 9};
    EXPECT_EQ(DecodeBlockValue(c.type, data, c.count, dest.data()), c.decoded)
        << "type " << c.type << " count " << c.count;
    EXPECT_EQ(dest, c.decoded ? (Block{1, 2, 3, 4}) : (Block{9, 9, 9, 9}));
  }
  Block dest = {9, 9, 9, 9};
  EXPECT_FALSE(DecodeBlockValue(kBlockValueType, nullptr, 4, dest.data()));
}

TEST(ThermalBlock, AShortArrayIsNeverReadBeyondItsEnd) {
  // Three bytes on the heap: ASan reports any read of a fourth.
  std::unique_ptr<uint8_t[]> data(new uint8_t[3]{1, 1, 0});
  Block dest = {7, 7, 7, 7};
  EXPECT_FALSE(DecodeBlockValue(kBlockValueType, data.get(), 3, dest.data()));
  EXPECT_EQ(dest, (Block{7, 7, 7, 7}));
}
