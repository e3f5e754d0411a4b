// The thermal sequence against the recording firmware fake: the firmware's
// block, the answers of each read and write, and the exact blocks sent and
// lines logged.
#include "thermal_sequence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware_channel_fake.h"

namespace {

using Lines = std::vector<std::string>;

// The casts keep the bit pattern. With the top bit set, these values are negative as int32_t,
// which is what the "< 0" tests below take as failure.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kDenied = static_cast<int32_t>(0x80070005u);
constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFFu);
constexpr int32_t kLocked = static_cast<int32_t>(0x8002000Du);  // DISP_E_ARRAYISLOCKED

// A read that gives a value of this type and element count.
FakeReadAnswer Value(uint16_t type, size_t count, int32_t access = 0) {
  FakeReadAnswer a;
  a.type = type;
  a.count = count;
  a.access = access;
  return a;
}

FakeReadAnswer Failed(int32_t result) {
  FakeReadAnswer a;
  a.result = result;
  return a;
}

// Builds the log line expected for a repair. The bytes appear without leading zeros, so 0x01 is
// written 0x1.
std::string Repaired(const char* bytes) {
  return std::string("InitThermalControl(): BIOS returned invalid Ambrisk 2.0 Mode (") + bytes +
         ". Set to default (On) mode.\n";
}

std::string NotABlock(const char* type) {
  return std::string("GetThermalControl(): varOut Variant type is out of spec (varOut.vt = ") +
         type + "). Should be VT_ARRAY | VT_UT1\n";
}

const std::string kReadFailed =
    "GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x80070005\n";
const std::string kRefreshFailed =
    "GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x80004005\n";

class ThermalSequence : public testing::Test {
 protected:
  void SetUp() override { ResetThermalState(&state); }
  // A fresh firmware and process for one row.
  void Fresh() {
    fw = FirmwareChannelFake{};
    channel = fw.Channel();
    ResetThermalState(&state);
  }

  FirmwareChannelFake fw;
  FirmwareChannel channel = fw.Channel();
  ThermalState state;
};

}  // namespace

TEST_F(ThermalSequence, ResetForgetsEverything) {
  state.shared[0] = 1;
  state.shared[3] = 9;
  state.currentMode = 1;
  state.currentModeKnown = 1;
  state.accelerometerSupported = 1;
  ResetThermalState(&state);
  const ThermalState fresh = {{0, 0, 0, 0}, 0, 0, 0};
  // Compares raw memory, which works as long as the state has no padding whose content could
  // differ.
  EXPECT_EQ(0, memcmp(&state, &fresh, sizeof state));
}

// Start-up and console connect: what the first read of a process finds.
TEST_F(ThermalSequence, InitTakesValidatesOrRepairsTheBlock) {
  struct Case {
    const char* name;
    FirmwareChannelFake::Block block;
    std::vector<FakeReadAnswer> reads;
    std::vector<int32_t> writes;
    int32_t result, mode, known, feature;
    Lines trace, log;
  };
  // clang-format off
  const Case cases[] = {
      {"on, reserved byte kept",         {0x01, 0x01, 0x00, 0x5A}, {}, {}, 1, 1, 1, 1, {"get 01 01 00 5A"}, {}},
      {"off and unsupported",            {0x00, 0x00, 0x00, 0x00}, {}, {}, 0, 0, 1, 0, {"get 00 00 00 00"}, {}},
      {"off, supported",                 {0x11, 0x00, 0x00, 0x00}, {}, {}, 0, 0, 1, 1, {"get 11 00 00 00"}, {}},
      {"both pair bytes set",            {0x11, 0x01, 0x01, 0x00}, {}, {}, 1, 1, 1, 1, {"get 11 01 01 00", "get 11 01 01 00", "put 11 01 00 00"}, {Repaired("byte1-0x11, byte2(mobile)-0x1, byte3(stationary)-0x1")}},
      {"mobile byte two",                {0x01, 0x02, 0x00, 0x00}, {}, {}, 1, 1, 1, 1, {"get 01 02 00 00", "get 01 02 00 00", "put 01 01 00 00"}, {Repaired("byte1-0x1, byte2(mobile)-0x2, byte3(stationary)-0x0")}},
      {"mobile byte FF, reserved byte",  {0x01, 0xFF, 0x0A, 0x7F}, {}, {}, 1, 1, 1, 1, {"get 01 FF 0A 7F", "get 01 FF 0A 7F", "put 01 01 00 7F"}, {Repaired("byte1-0x1, byte2(mobile)-0xFF, byte3(stationary)-0xA")}},
      {"all bits set, reserved carried", {0xFF, 0xFF, 0xFF, 0xFF}, {}, {}, 1, 1, 1, 1, {"get FF FF FF FF", "get FF FF FF FF", "put FF 01 00 FF"}, {Repaired("byte1-0xFF, byte2(mobile)-0xFF, byte3(stationary)-0xFF")}},
      {"repair refused: mode unknown",   {0x01, 0x00, 0x01, 0x00}, {}, {kFail}, 1, 0, 0, 1, {"get 01 00 01 00", "get 01 00 01 00", "put 01 01 00 00 refused"}, {Repaired("byte1-0x1, byte2(mobile)-0x0, byte3(stationary)-0x1"), "SetThermalControl(): Set Diags.ThermalControl failed 0x80004005\n", "SetAmbriskMode(): SetThermalControl() failed 0x80004005\n"}},
      {"read fails",                     {0x01, 0x01, 0x00, 0x00}, {Failed(kDenied)}, {}, -1, 0, 0, 0, {"get failed"}, {kReadFailed}},
      {"empty value: the zero block",    {0x01, 0x01, 0x00, 0x00}, {Value(kEmptyValueType, 0)}, {}, 0, 0, 1, 0, {"get 01 01 00 00"}, {NotABlock("0x0")}},
      {"array of three bytes",           {0x01, 0x01, 0x00, 0x00}, {Value(kBlockValueType, 3)}, {}, 0, 0, 1, 0, {"get 01 01 00 00"}, {NotABlock("0x2011")}},
      {"array of other elements",        {0x01, 0x01, 0x00, 0x00}, {Value(0x2003, 4)}, {}, 0, 0, 1, 0, {"get 01 01 00 00"}, {NotABlock("0x2003")}},
      {"longer array: first four bytes", {0x01, 0x01, 0x00, 0x07}, {Value(kBlockValueType, 9)}, {}, 1, 1, 1, 1, {"get 01 01 00 07"}, {}},
      {"array data out of reach",        {0x01, 0x01, 0x00, 0x00}, {Value(kBlockValueType, 4, kLocked)}, {}, -1, 0, 0, 0, {"get 01 01 00 00"}, {"GetThermalControl(): Failed in SafeArrayAccessData (0x8002000D)\n"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    fw.block = c.block;
    fw.reads.assign(c.reads.begin(), c.reads.end());
    fw.writes.assign(c.writes.begin(), c.writes.end());
    EXPECT_EQ(ValidateThermalBlock(channel, &state), c.result);
    EXPECT_EQ(state.currentMode, c.mode);
    EXPECT_EQ(state.currentModeKnown, c.known);
    EXPECT_EQ(state.accelerometerSupported, c.feature);
    EXPECT_EQ(fw.trace, c.trace);
    EXPECT_EQ(fw.log, c.log);
  }
}

// A failed or wrong-typed read keeps what the process knew.
TEST_F(ThermalSequence, FailedReadsKeepTheModeAndFeatureOfTheLastGoodOne) {
  fw.SetBlock(0x01, 0x01, 0x00, 0x00);
  ASSERT_EQ(ValidateThermalBlock(channel, &state), 1);
  fw.reads = {Failed(kFail)};
  EXPECT_EQ(ValidateThermalBlock(channel, &state), -1);
  EXPECT_EQ(state.currentMode, 1);
  EXPECT_EQ(state.accelerometerSupported, 1);

  fw.reads = {Value(kEmptyValueType, 0)};
  fw.SetBlock(0x00, 0x00, 0x00, 0x00);
  EXPECT_EQ(ValidateThermalBlock(channel, &state), 1) << "the block last read still decides";
  EXPECT_EQ(state.accelerometerSupported, 1);
}

// A console connect that finds an invalid pair whose repair is refused: the
// firmware's mode is no longer known, and the mode last known stays.
TEST_F(ThermalSequence, RefusedRepairAfterAKnownModeMakesItUnknown) {
  fw.SetBlock(0x01, 0x00, 0x00, 0x00);
  ASSERT_EQ(ValidateThermalBlock(channel, &state), 0);
  ASSERT_EQ(state.currentModeKnown, 1);
  fw.SetBlock(0x01, 0x03, 0x00, 0x00);
  fw.writes = {kFail};
  EXPECT_EQ(ValidateThermalBlock(channel, &state), 1);
  EXPECT_EQ(state.currentModeKnown, 0);
  EXPECT_EQ(state.currentMode, 0);
  EXPECT_TRUE(WriteAmbriskMode(channel, &state, 0));
  EXPECT_EQ(state.currentModeKnown, 1) << "an accepted write settles it";
}

// A mode change after a start-up on 01 01 00 7F: the pair requested, bytes
// 0 and 3 from the refresh just before the write.
TEST_F(ThermalSequence, ModeWritesCarryTheFreshFirmwareBytes) {
  struct Case {
    const char* name;
    int32_t mode;
    FirmwareChannelFake::Block later;  // the firmware's block when the mode is changed
    std::vector<FakeReadAnswer> refresh;
    std::vector<int32_t> writes;
    bool arrayFails;
    int32_t fill;
    bool result;
    int32_t currentMode;
    Lines trace, log;
  };
  // clang-format off
  const Case cases[] = {
      {"off",                       0,  {0x01, 0x01, 0x00, 0x7F}, {}, {}, false, 0, true, 0, {"get 01 01 00 7F", "put 01 00 00 7F"}, {}},
      {"on again",                  1,  {0x01, 0x01, 0x00, 0x7F}, {}, {}, false, 0, true, 1, {"get 01 01 00 7F", "put 01 01 00 7F"}, {}},
      {"any other value is off",    7,  {0x01, 0x01, 0x00, 0x7F}, {}, {}, false, 0, true, 0, {"get 01 01 00 7F", "put 01 00 00 7F"}, {}},
      {"minus one is off",          -1, {0x01, 0x01, 0x00, 0x7F}, {}, {}, false, 0, true, 0, {"get 01 01 00 7F", "put 01 00 00 7F"}, {}},
      {"firmware changed its bytes", 0, {0x11, 0x01, 0x00, 0x33}, {}, {}, false, 0, true, 0, {"get 11 01 00 33", "put 11 00 00 33"}, {}},
      {"firmware changed its pair: only the request counts", 0, {0x01, 0x05, 0x09, 0x7F}, {}, {}, false, 0, true, 0, {"get 01 05 09 7F", "put 01 00 00 7F"}, {}},
      {"refresh fails: last known bytes", 0, {0x11, 0x01, 0x00, 0x33}, {Failed(kFail)}, {}, false, 0, true, 0, {"get failed", "put 01 00 00 7F"}, {kRefreshFailed}},
      {"refresh is no block: last known bytes", 0, {0x11, 0x01, 0x00, 0x33}, {Value(kEmptyValueType, 0)}, {}, false, 0, true, 0, {"get 11 01 00 33", "put 01 00 00 7F"}, {NotABlock("0x0")}},
      {"write refused",             0,  {0x01, 0x01, 0x00, 0x7F}, {}, {kUnexpected}, false, 0, false, 1, {"get 01 01 00 7F", "put 01 00 00 7F refused"}, {"SetThermalControl(): Set Diags.ThermalControl failed 0x8000FFFF\n", "SetAmbriskMode(): SetThermalControl() failed 0x8000FFFF\n"}},
      {"no array: nothing is sent", 0,  {0x01, 0x01, 0x00, 0x7F}, {}, {}, true, 0, false, 1, {"get 01 01 00 7F"}, {"SetThermalControl(): Out of memory. Failed in SafeArrayCreate().\n", "SetAmbriskMode(): SetThermalControl() failed 0x8007000E\n"}},
      {"array data out of reach: nothing is sent", 0, {0x01, 0x01, 0x00, 0x7F}, {}, {}, false, kLocked, false, 1, {"get 01 01 00 7F"}, {"SetThermalControl(): SafeArrayAccessData() Failed 0x8002000D\n", "SetAmbriskMode(): SetThermalControl() failed 0x8002000D\n"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    fw.SetBlock(0x01, 0x01, 0x00, 0x7F);
    ASSERT_EQ(ValidateThermalBlock(channel, &state), 1);
    fw.trace.clear();
    fw.block = c.later;
    fw.reads.assign(c.refresh.begin(), c.refresh.end());
    fw.writes.assign(c.writes.begin(), c.writes.end());
    fw.arrayFails = c.arrayFails;
    fw.fillResult = c.fill;
    EXPECT_EQ(WriteAmbriskMode(channel, &state, c.mode), c.result);
    EXPECT_EQ(state.currentMode, c.currentMode);
    EXPECT_EQ(state.currentModeKnown, 1);
    EXPECT_EQ(fw.trace, c.trace);
    EXPECT_EQ(fw.log, c.log);
  }
}

// A new process on a firmware that cannot be read: the mode it writes
// carries the zero bytes it has.
TEST_F(ThermalSequence, WriteBeforeAnyGoodReadCarriesZeroBytes) {
  fw.SetBlock(0x01, 0x01, 0x00, 0x5A);
  fw.reads = {Failed(kFail)};
  EXPECT_TRUE(WriteAmbriskMode(channel, &state, 1));
  EXPECT_EQ(fw.trace, (Lines{"get failed", "put 00 01 00 00"}));
  EXPECT_EQ(state.currentMode, 1);
}
