// The thermal-control core against the simulated firmware. The core keeps its
// block and mode for the life of the process; they are reset before every
// test, and every row of a table, which is a case of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "import_hook.h"
#include "test_support.h"
#include "thermal_control.h"

namespace {

// GoogleTest builds a new fixture for each test, so fw is new each time and is ready before SetUp
// runs. The core's state lives outside the fixture.
class Thermal : public testing::Test {
 protected:
  // A failed ASSERT here also makes GoogleTest skip the test body, so stale state is reported as
  // such and not as a puzzling failure later.
  void SetUp() override {
    // What the core exposes of its state must be as a new process has it;
    // otherwise an earlier test's mode would hide this one's.
    ASSERT_EQ(GetAmbriskMode(), 0) << "the core's state is not fresh: run one test per process";
    ASSERT_EQ(AccelerometerSupported, 0)
        << "the core's state is not fresh: run one test per process";
    ResetUserData();
  }

  SimulatedFirmware fw;
};

using Lines = std::vector<std::string>;

}  // namespace

// The hex bytes are, in order, the flags, the mobile value, the stationary value and a reserved
// byte. The pair 01 00 means on. A valid block causes one get and no put.
TEST_F(Thermal, ValidOnBlockIsTakenAsItIs) {
  fw.SetBlock("01 01 00 5A");
  EXPECT_EQ(InitThermalControl(), 1);
  EXPECT_EQ(GetAmbriskMode(), 1);
  EXPECT_EQ(AccelerometerSupported, 1);
  EXPECT_EQ(fw.Transfers(), (Lines{"get 01 01 00 5A"}));
  EXPECT_EQ(LogText(), "");
}

TEST_F(Thermal, ZeroBlockIsOffAndUnsupported) {
  fw.SetBlock("00 00 00 00");
  EXPECT_EQ(InitThermalControl(), 0);
  EXPECT_EQ(GetAmbriskMode(), 0);
  EXPECT_EQ(AccelerometerSupported, 0);
  EXPECT_EQ(fw.Transfers(), (Lines{"get 00 00 00 00"}));
}

// The repair's decisions (which pair, the logged bytes) are the core's and
// have their table in the native tests; here the repaired block crosses the
// channel, reserved byte included.
TEST_F(Thermal, InvalidPairIsRepairedToOn) {
  fw.SetBlock("01 FF 0A 7F");
  EXPECT_EQ(InitThermalControl(), 1);
  EXPECT_EQ(GetAmbriskMode(), 1);
  // The log counts bytes from one and does not pad the hex, so the block's 0A appears as 0xA.
  EXPECT_EQ(LogLines(), (Lines{"InitThermalControl(): BIOS returned invalid Ambrisk 2.0 Mode "
                               "(byte1-0x1, byte2(mobile)-0xFF, byte3(stationary)-0xA. Set to "
                               "default (On) mode."}));
  // The first get is the start-up read. The repair then goes through the normal write path, which
  // reads again before it puts, and replaces just the two middle bytes.
  EXPECT_EQ(fw.Transfers(), (Lines{"get 01 FF 0A 7F", "get 01 FF 0A 7F", "put 01 01 00 7F"}));
  EXPECT_EQ(fw.Block(), "01 01 00 7F");
}

// Each read and each write enters its own single-threaded apartment and
// leaves it again: a mode change enters two, one after the other.
namespace {

// The replacements are bare function pointers with no context argument, so their counts must be
// globals. Nothing sets them back to zero.
int ApartmentsOpen = 0;
int ApartmentsEntered = 0;
// The high-water mark tells nesting from sequence: enter, enter, leave, leave would give 2, while
// enter, leave, enter, leave gives 1.
int MostOpen = 0;
void* RealInitialize = nullptr;
void* RealUninitialize = nullptr;

HRESULT WINAPI CountedInitialize(void* reserved) {
  ++ApartmentsEntered;
  if (++ApartmentsOpen > MostOpen) MostOpen = ApartmentsOpen;
  return reinterpret_cast<HRESULT(WINAPI*)(void*)>(RealInitialize)(reserved);
}

void WINAPI CountedUninitialize() {
  --ApartmentsOpen;
  reinterpret_cast<void(WINAPI*)()>(RealUninitialize)();
}

}  // namespace

TEST_F(Thermal, EveryReadAndWriteHasItsOwnApartment) {
  fw.SetBlock("01 00 00 00");
  ImportHook enter("ole32.dll", "CoInitialize", reinterpret_cast<void*>(&CountedInitialize));
  ImportHook leave("ole32.dll", "CoUninitialize", reinterpret_cast<void*>(&CountedUninitialize));
  ASSERT_TRUE(enter.Installed());
  ASSERT_TRUE(leave.Installed());
  // The replacements call through these pointers, so both must be filled before the core makes its
  // first COM call below.
  RealInitialize = enter.Original();
  RealUninitialize = leave.Original();
  ASSERT_EQ(InitThermalControl(), 0);
  EXPECT_EQ(ApartmentsEntered, 1);
  EXPECT_EQ(SetAmbriskMode(1), 1);
  // One apartment from the start-up read, plus one for the refresh and one for the write inside
  // SetAmbriskMode, makes 3.
  EXPECT_EQ(ApartmentsEntered, 3);
  EXPECT_EQ(ApartmentsOpen, 0);
  EXPECT_EQ(MostOpen, 1);
  EXPECT_EQ(fw.Block(), "01 01 00 00");
}

// Return value and mode part ways here: the call gives 1 for the intended default, but the mode
// stays 0 because the put failed.
TEST_F(Thermal, FailedRepairAtFirstStartKeepsOffAndStillGivesOne) {
  fw.SetBlock("01 02 00 00");
  fw.AddFault("put 0x80004005");
  EXPECT_EQ(InitThermalControl(), 1);
  EXPECT_EQ(GetAmbriskMode(), 0);
  Lines log = LogLines();
  // This has to be an ASSERT, since the lines below index into the log.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "SetThermalControl(): Set Diags.ThermalControl failed 0x80004005");
  EXPECT_EQ(log[2], "SetAmbriskMode(): SetThermalControl() failed 0x80004005");
  EXPECT_EQ(fw.Block(), "01 02 00 00");
}

// The result -1 keeps a failed read apart from 0, which means the block was read and the mode is
// off.
TEST_F(Thermal, UnreadableBlockGivesMinusOneAndChangesNothing) {
  fw.SetBlock("01 01 00 00");
  fw.AddFault("get 0x80070005");
  EXPECT_EQ(InitThermalControl(), -1);
  EXPECT_EQ(GetAmbriskMode(), 0);
  EXPECT_EQ(AccelerometerSupported, 0);
  EXPECT_EQ(LogLines(),
            (Lines{"GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x80070005"}));
}

struct NotABlockCase {
  const char* name;
  const char* fault;
  const char* type;
};

// The type column is what the log must show. 0x2011 is VT_ARRAY (0x2000) with VT_UI1 (0x11), so
// the last two rows have the right type and are turned down for their length alone.
const NotABlockCase kNotABlocks[] = {
    {"Integer", "get-vt 3", "0x3"},
    {"Empty", "get-vt 0", "0x0"},
    {"ObjectWithoutTheInterface", "nointerface", "0x0"},
    {"ThreeBytes", "get-length 3", "0x2011"},  // too short to hold a block
    {"NoBytes", "get-length 0", "0x2011"},
};

// WithParamInterface is used because Thermal already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class ThermalNotABlock : public Thermal, public testing::WithParamInterface<NotABlockCase> {};

TEST_P(ThermalNotABlock, ValueThatIsNotABlockLeavesTheDestinationAndSucceeds) {
  const NotABlockCase& c = GetParam();
  fw.SetBlock("01 01 00 00");
  fw.AddFault(c.fault);
  // Nonzero marker bytes show that the buffer was left alone; zeros could not be told from a
  // cleared buffer. The caller gets S_OK all the same.
  uint8_t dest[4] = {9, 8, 7, 6};
  EXPECT_EQ(GetThermalControl(dest), S_OK);
  EXPECT_EQ(dest[0], 9);
  EXPECT_EQ(dest[3], 6);
  EXPECT_EQ(LogLines(),
            (Lines{std::string("GetThermalControl(): varOut Variant type is out of spec "
                               "(varOut.vt = ") +
                   c.type + "). Should be VT_ARRAY | VT_UT1"}));
}

INSTANTIATE_TEST_SUITE_P(Thermal, ThermalNotABlock, testing::ValuesIn(kNotABlocks), RowName());

// The read succeeds without filling anything in, so the core goes by its initial zero block and
// returns 0, not -1.
TEST_F(Thermal, NotABlockAtFirstStartReadsAsZeros) {
  fw.SetBlock("01 01 00 00");
  fw.AddFault("nointerface");
  EXPECT_EQ(InitThermalControl(), 0);
  EXPECT_EQ(AccelerometerSupported, 0);
  EXPECT_EQ(GetAmbriskMode(), 0);
}

TEST_F(Thermal, LongerArrayGivesItsFirstFourBytes) {
  fw.SetBlock("01 01 00 33");
  fw.AddFault("get-length 6");
  // The destination holds four bytes, so copying all six of the array would write past its end.
  uint8_t dest[4] = {0, 0, 0, 0};
  EXPECT_EQ(GetThermalControl(dest), S_OK);
  EXPECT_EQ(dest[0], 0x01);
  EXPECT_EQ(dest[3], 0x33);
}

TEST_F(Thermal, OffIsWrittenWithTheFirmwaresOwnBytes) {
  fw.SetBlock("01 01 00 7F");
  ASSERT_EQ(InitThermalControl(), 1);
  // The 1 returned here means that the write succeeded; it is not the new mode, which is 0.
  EXPECT_EQ(SetAmbriskMode(0), 1);
  EXPECT_EQ(GetAmbriskMode(), 0);
  EXPECT_EQ(fw.Transfers(), (Lines{"get 01 01 00 7F", "get 01 01 00 7F", "put 01 00 00 7F"}));
  EXPECT_EQ(fw.Block(), "01 00 00 7F");
  EXPECT_EQ(LogText(), "");
}

TEST_F(Thermal, WriteCarriesFlagsTheFirmwareChangedSinceStartUp) {
  fw.SetBlock("01 00 00 00");
  ASSERT_EQ(InitThermalControl(), 0);
  // The firmware changes its block behind the core's back. Writing from the start-up copy would
  // give 01 01 00 00; the refresh before the write keeps 03 and 44.
  fw.SetBlock("03 00 00 44");
  EXPECT_EQ(SetAmbriskMode(1), 1);
  EXPECT_EQ(fw.Block(), "03 01 00 44");
}

TEST_F(Thermal, FailedRefreshWritesTheLastKnownBytes) {
  fw.SetBlock("05 01 00 21");
  ASSERT_EQ(InitThermalControl(), 1);
  fw.SetBlock("07 01 00 99");
  // With count=1 just the refresh fails. The write goes ahead from the copy read at start-up, so
  // 05 and 21 come back in place of 07 and 99.
  fw.AddFault("get 0x80004005 count=1");
  EXPECT_EQ(SetAmbriskMode(0), 1);
  EXPECT_EQ(fw.Block(), "05 00 00 21");
  EXPECT_EQ(LogLines(),
            (Lines{"GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x80004005"}));
}

// The mode changes after a successful put, not before, so a failure leaves it in step with the
// firmware's block.
TEST_F(Thermal, FailedWriteLogsTwoLinesAndKeepsTheMode) {
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  fw.AddFault("put 0x8000FFFF");
  EXPECT_EQ(SetAmbriskMode(0), 0);
  EXPECT_EQ(GetAmbriskMode(), 1);
  EXPECT_EQ(LogLines(), (Lines{"SetThermalControl(): Set Diags.ThermalControl failed 0x8000FFFF",
                               "SetAmbriskMode(): SetThermalControl() failed 0x8000FFFF"}));
  EXPECT_EQ(fw.Block(), "01 01 00 00");
}

TEST_F(Thermal, WriteToAnObjectWithoutTheInterfaceFails) {
  fw.SetBlock("01 01 00 00");
  ASSERT_EQ(InitThermalControl(), 1);
  fw.AddFault("nointerface");
  EXPECT_EQ(SetAmbriskMode(0), 0);
  EXPECT_EQ(GetAmbriskMode(), 1);
  // The refresh logs its own complaint about the missing interface first, so the check looks at
  // the last line. 0x80004002 is E_NOINTERFACE.
  Lines log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "SetAmbriskMode(): SetThermalControl() failed 0x80004002");
  EXPECT_EQ(fw.Block(), "01 01 00 00");
}

// A failed start is not remembered: each call reads again, so the third succeeds once the two
// faults are used up.
TEST_F(Thermal, WritesAfterRetriesOfTheSameObjectSucceedOnceItAnswers) {
  fw.SetBlock("01 01 00 00");
  fw.AddFault("get 0x80004005 count=2");
  EXPECT_EQ(InitThermalControl(), -1);
  EXPECT_EQ(InitThermalControl(), -1);
  EXPECT_EQ(InitThermalControl(), 1);
  EXPECT_EQ(LogLines().size(), 2u);
}
