// The thermal sequence against a small model of the automation channel: the
// firmware's block, the answers of each read and write, and a trace of every
// operation with the exact bytes written and the lines logged.
#include "thermal_sequence.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The casts keep the bit pattern. With the top bit set, these values are negative as int32_t,
// which is what the "< 0" tests below take as failure.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kDenied = static_cast<int32_t>(0x80070005u);
constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFFu);
constexpr int32_t kLocked = static_cast<int32_t>(0x8002000Du);  // DISP_E_ARRAYISLOCKED

// One answer of the channel to a read.
struct ReadAnswer {
  // The defaults describe a good read. A table row names just the leading members it changes, so
  // {kFail} is a failed read and {0, kEmptyValueType, 0} a successful read that brings no block.
  int32_t result = 0;
  uint16_t type = kBlockValueType;
  size_t count = 4;
  int32_t access = 0;  // result of reaching the array's data
};

// The model behind the operations. A test sets the block, the queued answers and the failure
// switches before a call, and compares trace and log after it; assigning Channel{} clears all of
// it.
struct Channel {
  uint8_t block[kBlockSize] = {0, 0, 0, 0};  // what the firmware holds
  std::deque<ReadAnswer> reads;              // then every read succeeds
  std::deque<int32_t> puts;                  // then every write succeeds
  bool arrayFails = false;
  int32_t fillResult = 0;

  Lines trace;
  Lines log;
  // Depth of entered apartments: exactly 1 during a read or write, and 0 again at the end of a
  // test.
  int apartments = 0;
  // Bytes of the pending write, kept apart from block so that a refused write leaves the
  // firmware's block as it was.
  uint8_t filled[kBlockSize] = {};
  // True from a successful Fill until the next Create or ClearWrite; Put demands it.
  bool valueHeld = false;
};

// The operations take no context argument, so they reach the channel through this pointer. It is
// valid only between SetUp and TearDown.
Channel* C = nullptr;

std::string Hex(const uint8_t* b) {
  // Four pairs of digits, three spaces and the terminator need 12 characters.
  char text[16];
  snprintf(text, sizeof text, "%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
  return text;
}

// Hands out the queued answers in order, then good reads. One queued failure therefore hits the
// first read alone, and any later read succeeds.
ReadAnswer NextRead() {
  if (C->reads.empty()) return ReadAnswer{};
  ReadAnswer a = C->reads.front();
  C->reads.pop_front();
  return a;
}

// The answer Get handed out last. Copy needs it, because the access result belongs to the same
// read.
ReadAnswer Current;

void Enter() { ++C->apartments; }
void Leave() {
  --C->apartments;
  EXPECT_GE(C->apartments, 0);
}
int32_t Get(uint16_t* type, size_t* count) {
  EXPECT_EQ(C->apartments, 1) << "a read outside its apartment";
  Current = NextRead();
  *type = Current.type;
  *count = Current.count;
  // Traces the firmware's block even when the answer's type or count is wrong, so a "get" line
  // shows what the firmware held and not what the caller accepted.
  C->trace.push_back(Current.result < 0 ? "get failed" : "get " + Hex(C->block));
  return Current.result;
}
int32_t Copy(uint8_t destination[kBlockSize]) {
  // The caller has to check type and count before it copies; skipping that check fails here.
  EXPECT_TRUE(IsBlockValue(Current.type, Current.count)) << "copy of a value that is no block";
  // Returns before any byte is written, so the destination keeps its old content.
  if (Current.access < 0) return Current.access;
  for (size_t i = 0; i < kBlockSize; ++i) destination[i] = C->block[i];
  return Current.access;
}
// The model has nothing to free here; the apartment test swaps in a version that records the call.
void ClearRead() {}
// Drops the held value first, so bytes filled for an earlier write cannot pass for this one.
bool Create() {
  C->valueHeld = false;
  return !C->arrayFails;
}
// On failure valueHeld stays false, so a caller that goes on to Put regardless is caught there.
int32_t Fill(const uint8_t block[kBlockSize]) {
  if (C->fillResult < 0) return C->fillResult;
  for (size_t i = 0; i < kBlockSize; ++i) C->filled[i] = block[i];
  C->valueHeld = true;
  return 0;
}
// Uses the next queued result, or success when none is left. The block changes only when the write
// is accepted, so a later read after a refusal still finds the old bytes.
int32_t Put() {
  EXPECT_EQ(C->apartments, 1) << "a write outside its apartment";
  EXPECT_TRUE(C->valueHeld) << "a write without a block";
  int32_t rc = 0;
  if (!C->puts.empty()) {
    rc = C->puts.front();
    C->puts.pop_front();
  }
  C->trace.push_back("put " + Hex(C->filled) + (rc < 0 ? " refused" : ""));
  if (rc >= 0) {
    for (size_t i = 0; i < kBlockSize; ++i) C->block[i] = C->filled[i];
  }
  return rc;
}
void ClearWrite() { C->valueHeld = false; }
// Keeps the line with its line break, which is why the expected texts end in one. Anything beyond
// 511 characters would be cut.
int Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  C->log.push_back(line);
  return 1;
}

// Filled by position, so the order must match the members of ThermalOperations. Enter, Leave,
// ClearRead and ClearWrite have the same signature, and swapping them would still compile.
const ThermalOperations kOps = {Enter,  Leave, Get, Copy,       ClearRead,
                                Create, Fill,  Put, ClearWrite, Log};

// Connects a new channel to the operations and resets the state before each test, and checks
// afterwards that no apartment is left open. Tests that loop over a table renew both themselves
// for each row.
class ThermalSequence : public testing::Test {
 protected:
  void SetUp() override {
    C = &channel;
    ResetThermalState(&state);
  }
  void TearDown() override {
    EXPECT_EQ(channel.apartments, 0) << "an apartment left open";
    C = nullptr;
  }
  // Changes the firmware's side alone; the state learns of it at the next good read.
  void Firmware(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    channel.block[0] = b0;
    channel.block[1] = b1;
    channel.block[2] = b2;
    channel.block[3] = b3;
  }

  Channel channel;
  ThermalState state;
};

// Builds the log line expected for a repair. The bytes appear without leading zeros, so 0x01 is
// written 0x1.
std::string Repaired(const char* bytes) {
  return std::string("InitThermalControl(): BIOS returned invalid Ambrisk 2.0 Mode (") + bytes +
         ". Set to default (On) mode.\n";
}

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
  // Each row holds the firmware's block and the channel's answers, then what must come out. An
  // invalid pair is read twice, once to classify it and once as the refresh before the write: 11
  // 01 01 00 is found, then stored as 11 01 00 00.
  struct Case {
    const char* name;
    uint8_t block[4];
    std::vector<ReadAnswer> reads;
    std::vector<int32_t> puts;
    // The result is 1 for on, 0 for off and -1 when the block could not be read. It can differ
    // from the mode: a refused repair returns 1 while mode and known stay 0.
    int32_t result, mode, known, feature;
    Lines trace, log;
  } cases[] = {
      {"on, reserved byte kept",
       {0x01, 0x01, 0x00, 0x5A},
       {},
       {},
       1,
       1,
       1,
       1,
       {"get 01 01 00 5A"},
       {}},
      {"off and unsupported",
       {0x00, 0x00, 0x00, 0x00},
       {},
       {},
       0,
       0,
       1,
       0,
       {"get 00 00 00 00"},
       {}},
      {"off, supported", {0x11, 0x00, 0x00, 0x00}, {}, {}, 0, 0, 1, 1, {"get 11 00 00 00"}, {}},
      {"both pair bytes set",
       {0x11, 0x01, 0x01, 0x00},
       {},
       {},
       1,
       1,
       1,
       1,
       {"get 11 01 01 00", "get 11 01 01 00", "put 11 01 00 00"},
       {Repaired("byte1-0x11, byte2(mobile)-0x1, byte3(stationary)-0x1")}},
      {"mobile byte two",
       {0x01, 0x02, 0x00, 0x00},
       {},
       {},
       1,
       1,
       1,
       1,
       {"get 01 02 00 00", "get 01 02 00 00", "put 01 01 00 00"},
       {Repaired("byte1-0x1, byte2(mobile)-0x2, byte3(stationary)-0x0")}},
      {"all bits set, reserved carried",
       {0xFF, 0xFF, 0xFF, 0xFF},
       {},
       {},
       1,
       1,
       1,
       1,
       {"get FF FF FF FF", "get FF FF FF FF", "put FF 01 00 FF"},
       {Repaired("byte1-0xFF, byte2(mobile)-0xFF, byte3(stationary)-0xFF")}},
      {"repair refused: mode stays unknown",
       {0x01, 0x00, 0x01, 0x00},
       {},
       {kFail},
       1,
       0,
       0,
       1,
       {"get 01 00 01 00", "get 01 00 01 00", "put 01 01 00 00 refused"},
       {Repaired("byte1-0x1, byte2(mobile)-0x0, byte3(stationary)-0x1"),
        "SetThermalControl(): Set Diags.ThermalControl failed 0x80004005\n",
        "SetAmbriskMode(): SetThermalControl() failed 0x80004005\n"}},
      {"read fails",
       {0x01, 0x01, 0x00, 0x00},
       {{kDenied}},
       {},
       -1,
       0,
       0,
       0,
       {"get failed"},
       {"GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x80070005\n"}},
      {"value is empty: the zero block of a new process",
       {0x01, 0x01, 0x00, 0x00},
       {{0, kEmptyValueType, 0}},
       {},
       0,
       0,
       1,
       0,
       {"get 01 01 00 00"},
       {"GetThermalControl(): varOut Variant type is out of spec (varOut.vt = 0x0). Should be "
        "VT_ARRAY | VT_UT1\n"}},
      {"array of three bytes is no block",
       {0x01, 0x01, 0x00, 0x00},
       {{0, kBlockValueType, 3}},
       {},
       0,
       0,
       1,
       0,
       {"get 01 01 00 00"},
       {"GetThermalControl(): varOut Variant type is out of spec (varOut.vt = 0x2011). Should be "
        "VT_ARRAY | VT_UT1\n"}},
      {"array of other elements",
       {0x01, 0x01, 0x00, 0x00},
       {{0, 0x2003, 4}},
       {},
       0,
       0,
       1,
       0,
       {"get 01 01 00 00"},
       {"GetThermalControl(): varOut Variant type is out of spec (varOut.vt = 0x2003). Should be "
        "VT_ARRAY | VT_UT1\n"}},
      {"longer array: its first four bytes",
       {0x01, 0x01, 0x00, 0x07},
       {{0, kBlockValueType, 9}},
       {},
       1,
       1,
       1,
       1,
       {"get 01 01 00 07"},
       {}},
      {"array data out of reach",
       {0x01, 0x01, 0x00, 0x00},
       {{0, kBlockValueType, 4, kLocked}},
       {},
       -1,
       0,
       0,
       0,
       {"get 01 01 00 00"},
       {"GetThermalControl(): Failed in SafeArrayAccessData (0x8002000D)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One fixture serves the whole table, so each row starts from a new channel and a reset state.
    // C stays valid because the object is assigned in place.
    channel = Channel{};
    ResetThermalState(&state);
    Firmware(c.block[0], c.block[1], c.block[2], c.block[3]);
    channel.reads.assign(c.reads.begin(), c.reads.end());
    channel.puts.assign(c.puts.begin(), c.puts.end());
    EXPECT_EQ(InitThermalControl(kOps, &state), c.result);
    EXPECT_EQ(state.currentMode, c.mode);
    EXPECT_EQ(state.currentModeKnown, c.known);
    EXPECT_EQ(state.accelerometerSupported, c.feature);
    EXPECT_EQ(channel.trace, c.trace);
    EXPECT_EQ(channel.log, c.log);
    // Checked for each row, since TearDown sees only the count of the last one.
    EXPECT_EQ(channel.apartments, 0);
  }
}

// A failed or wrong-typed read keeps what the process knew.
TEST_F(ThermalSequence, FailedReadsKeepTheModeAndFeatureOfTheLastGoodOne) {
  Firmware(0x01, 0x01, 0x00, 0x00);
  ASSERT_EQ(InitThermalControl(kOps, &state), 1);
  channel.reads = {{kFail}};
  // The failure is reported as -1, yet the mode and feature from 01 01 00 00 stay.
  EXPECT_EQ(InitThermalControl(kOps, &state), -1);
  EXPECT_EQ(state.currentMode, 1);
  EXPECT_EQ(state.accelerometerSupported, 1);

  channel.reads = {{0, kEmptyValueType, 0}};
  // Taking this block would give 0. The answer carries no block, so the stored 01 01 00 00 is
  // classified again and gives 1.
  Firmware(0x00, 0x00, 0x00, 0x00);
  EXPECT_EQ(InitThermalControl(kOps, &state), 1) << "the block last read still decides";
  EXPECT_EQ(state.accelerometerSupported, 1);
}

// A console connect that finds an invalid pair whose repair is refused: the
// firmware's mode is no longer known, and the mode last known stays.
TEST_F(ThermalSequence, RefusedRepairAfterAKnownModeMakesItUnknown) {
  Firmware(0x01, 0x00, 0x00, 0x00);
  ASSERT_EQ(InitThermalControl(kOps, &state), 0);
  ASSERT_EQ(state.currentModeKnown, 1);
  // The pair 03 00 is invalid, so a write of On is tried and refused. The call still returns 1,
  // while currentMode keeps the 0 of the first read.
  Firmware(0x01, 0x03, 0x00, 0x00);
  channel.puts = {kFail};
  EXPECT_EQ(InitThermalControl(kOps, &state), 1);
  EXPECT_EQ(state.currentModeKnown, 0);
  EXPECT_EQ(state.currentMode, 0);
  channel.puts = {};
  // The 1 says that the write was accepted, not that the mode is on; the mode requested is 0.
  EXPECT_EQ(SetAmbriskMode(kOps, &state, 0), 1);
  EXPECT_EQ(state.currentModeKnown, 1) << "an accepted write settles it";
}

// A mode change after a start-up on 01 01 00 7F: the pair requested, bytes
// 0 and 3 from the refresh just before the write.
TEST_F(ThermalSequence, ModeWritesCarryTheFreshFirmwareBytes) {
  // Example: with later at 11 01 00 33, switching off writes 11 00 00 33. If the refresh fails,
  // the bytes from start-up are used and 01 00 00 7F is written.
  struct Case {
    const char* name;
    int32_t mode;
    uint8_t later[4];  // the firmware's block when the mode is changed
    std::vector<ReadAnswer> refresh;
    std::vector<int32_t> puts;
    // This switch and fill stop the write before it is sent: the trace ends at the "get", and
    // currentMode stays 1.
    bool arrayFails;
    int32_t fill;
    int result;
    int32_t currentMode;
    Lines trace, log;
  } cases[] = {
      {"off",
       0,
       {0x01, 0x01, 0x00, 0x7F},
       {},
       {},
       false,
       0,
       1,
       0,
       {"get 01 01 00 7F", "put 01 00 00 7F"},
       {}},
      {"on again",
       1,
       {0x01, 0x01, 0x00, 0x7F},
       {},
       {},
       false,
       0,
       1,
       1,
       {"get 01 01 00 7F", "put 01 01 00 7F"},
       {}},
      {"any other value is off",
       7,
       {0x01, 0x01, 0x00, 0x7F},
       {},
       {},
       false,
       0,
       1,
       0,
       {"get 01 01 00 7F", "put 01 00 00 7F"},
       {}},
      {"minus one is off",
       -1,
       {0x01, 0x01, 0x00, 0x7F},
       {},
       {},
       false,
       0,
       1,
       0,
       {"get 01 01 00 7F", "put 01 00 00 7F"},
       {}},
      {"firmware changed its bytes since start-up",
       0,
       {0x11, 0x01, 0x00, 0x33},
       {},
       {},
       false,
       0,
       1,
       0,
       {"get 11 01 00 33", "put 11 00 00 33"},
       {}},
      {"firmware changed its pair: only the request counts",
       0,
       {0x01, 0x05, 0x09, 0x7F},
       {},
       {},
       false,
       0,
       1,
       0,
       {"get 01 05 09 7F", "put 01 00 00 7F"},
       {}},
      {"refresh fails: last known bytes",
       0,
       {0x11, 0x01, 0x00, 0x33},
       {{kFail}},
       {},
       false,
       0,
       1,
       0,
       {"get failed", "put 01 00 00 7F"},
       {"GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x80004005\n"}},
      {"refresh is no block: last known bytes",
       0,
       {0x11, 0x01, 0x00, 0x33},
       {{0, kEmptyValueType, 0}},
       {},
       false,
       0,
       1,
       0,
       {"get 11 01 00 33", "put 01 00 00 7F"},
       {"GetThermalControl(): varOut Variant type is out of spec (varOut.vt = 0x0). Should be "
        "VT_ARRAY | VT_UT1\n"}},
      {"write refused",
       0,
       {0x01, 0x01, 0x00, 0x7F},
       {},
       {kUnexpected},
       false,
       0,
       0,
       1,
       {"get 01 01 00 7F", "put 01 00 00 7F refused"},
       {"SetThermalControl(): Set Diags.ThermalControl failed 0x8000FFFF\n",
        "SetAmbriskMode(): SetThermalControl() failed 0x8000FFFF\n"}},
      {"no array: nothing is sent",
       0,
       {0x01, 0x01, 0x00, 0x7F},
       {},
       {},
       true,
       0,
       0,
       1,
       {"get 01 01 00 7F"},
       {"SetThermalControl(): Out of memory. Failed in SafeArrayCreate().\n",
        "SetAmbriskMode(): SetThermalControl() failed 0x8007000E\n"}},
      {"array data out of reach: nothing is sent",
       0,
       {0x01, 0x01, 0x00, 0x7F},
       {},
       {},
       false,
       kLocked,
       0,
       1,
       {"get 01 01 00 7F"},
       {"SetThermalControl(): SafeArrayAccessData() Failed 0x8002000D\n",
        "SetAmbriskMode(): SetThermalControl() failed 0x8002000D\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    channel = Channel{};
    ResetThermalState(&state);
    Firmware(0x01, 0x01, 0x00, 0x7F);
    // Runs before the answers are queued, so these hit the refresh and the write under test and
    // not the start-up read.
    ASSERT_EQ(InitThermalControl(kOps, &state), 1);
    // Removes the start-up read, so the expected traces begin with the refresh.
    channel.trace.clear();
    Firmware(c.later[0], c.later[1], c.later[2], c.later[3]);
    channel.reads.assign(c.refresh.begin(), c.refresh.end());
    channel.puts.assign(c.puts.begin(), c.puts.end());
    channel.arrayFails = c.arrayFails;
    channel.fillResult = c.fill;
    EXPECT_EQ(SetAmbriskMode(kOps, &state, c.mode), c.result);
    EXPECT_EQ(state.currentMode, c.currentMode);
    // Holds for refused and unsent writes too: the mode known from start-up still applies, unlike
    // after a refused repair, where the pair found was invalid.
    EXPECT_EQ(state.currentModeKnown, 1);
    EXPECT_EQ(channel.trace, c.trace);
    EXPECT_EQ(channel.log, c.log);
    EXPECT_EQ(channel.apartments, 0);
  }
}

// The refresh and the write each have an apartment of their own, and the
// value is freed after the apartment is left.
TEST_F(ThermalSequence, EveryReadAndWriteHasItsOwnApartment) {
  Lines order;
  // The replacements below capture nothing, and a static can be used in them without a capture. It
  // points at a local of this test, so they must not run after it ends.
  static Lines* O;
  O = &order;
  ThermalOperations ops = kOps;
  ops.enterApartment = [] { O->push_back("enter"), Enter(); };
  ops.leaveApartment = [] { O->push_back("leave"), Leave(); };
  // The comma operator records the step first and then returns the result of the model's own
  // operation.
  ops.getProperty = [](uint16_t* t, size_t* n) { return O->push_back("get"), Get(t, n); };
  ops.copyBlock = [](uint8_t* d) { return O->push_back("copy"), Copy(d); };
  ops.clearRead = [] { O->push_back("clear read"); };
  ops.createArray = [] { return O->push_back("create"), Create(); };
  ops.fillArray = [](const uint8_t* b) { return O->push_back("fill"), Fill(b); };
  ops.putProperty = [] { return O->push_back("put"), Put(); };
  ops.clearWrite = [] { O->push_back("clear write"), ClearWrite(); };
  Firmware(0x01, 0x00, 0x00, 0x00);
  ASSERT_EQ(SetAmbriskMode(ops, &state, 1), 1);
  // Sharing one apartment for both halves, or clearing a value before leaving, would change this
  // list.
  EXPECT_EQ(order, (Lines{"enter", "get", "copy", "leave", "clear read", "enter", "create", "fill",
                          "put", "leave", "clear write"}));
}

// A new process on a firmware that cannot be read: the mode it writes
// carries the zero bytes it has.
TEST_F(ThermalSequence, WriteBeforeAnyGoodReadCarriesZeroBytes) {
  Firmware(0x01, 0x01, 0x00, 0x5A);
  channel.reads = {{kFail}};
  // The state is still as reset, so the failed refresh leaves bytes 0 and 3 at 00. Only the
  // requested pair 01 00 is added, and the firmware's 01 and 5A do not appear.
  EXPECT_EQ(SetAmbriskMode(kOps, &state, 1), 1);
  EXPECT_EQ(channel.trace, (Lines{"get failed", "put 00 01 00 00"}));
  EXPECT_EQ(state.currentMode, 1);
}
