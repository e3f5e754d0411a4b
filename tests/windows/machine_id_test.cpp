// Machine identification against the simulated WMI baseboard.
#include <gtest/gtest.h>

#include "app_log.h"
#include "machine_id.h"
#include "test_support.h"

namespace {

// Drives GetMachineID and IsKelvaneSystem against a simulated baseboard, checking the return
// value, the caller's buffer and the log. The tests set products or a fault before making the
// calls.
class MachineId : public testing::Test {
 protected:
  void SetUp() override { ResetUserData(); }
  SimulatedFirmware fw;
};

}  // namespace

TEST_F(MachineId, BaseboardProductsDecide) {
  struct Case {
    const char* name;
    std::vector<std::string> products;
    std::wstring id;
    int kelvane;
  } cases[] = {
      {"no instance", {}, L"", 0},
      {"one model", {"9D41"}, L"9D41", 1},
      {"lower case", {"9e5c"}, L"9e5c", 1},
      {"third model", {"9E07"}, L"9E07", 1},
      {"other board", {"8A12"}, L"8A12", 0},
      {"trailing character", {"9D41X"}, L"9D41X", 0},
      {"leading blank", {" 9D41"}, L" 9D41", 0},
      {"nine characters", {"123456789"}, L"123456789", 0},
      {"twelve characters", {"9D41-REV-B00"}, L"", 0},
      {"last instance wins", {"9D41", "8A12"}, L"8A12", 0},
      {"last instance wins, model", {"8A12", "9E07"}, L"9E07", 1},
      {"not a string", {"<null>"}, L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedFirmware local;
    local.SetBaseboard(c.products);
    wchar_t id[10] = L"";
    EXPECT_EQ(GetMachineID(id, WriteLog), 1);
    EXPECT_EQ(std::wstring(id), c.id);
    EXPECT_EQ(IsKelvaneSystem(WriteLog), c.kelvane);
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(MachineId, NoInstanceLeavesTheBufferUnchanged) {
  fw.SetBaseboard({});
  wchar_t id[10] = L"keep";
  EXPECT_EQ(GetMachineID(id, WriteLog), 1);
  EXPECT_EQ(std::wstring(id), L"keep");
}

TEST_F(MachineId, WmiFailuresLogOneLineAndAreNotASiblingModel) {
  struct Case {
    const char* fault;
    const char* line;
  } cases[] = {
      {"wmi-create 0x80040154", "GetMachineID(): CoCreateInstance failed (80040154)"},
      {"wmi-connect 0x8004100e", "GetMachineID(): IWbemLocator::ConnectServer failed (8004100e)"},
      {"wmi-blanket 0x80070005", "GetMachineID(): CoSetProxyBlanket failed (80070005)"},
      {"wmi-query 0x80041017", "GetMachineID(): IWbemServices::ExecQuery failed (80041017)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ResetUserData();
    SimulatedFirmware local;
    local.SetBaseboard({"9D41"});
    local.AddFault(c.fault);
    wchar_t id[10] = L"keep";
    EXPECT_EQ(GetMachineID(id, WriteLog), 0);
    EXPECT_EQ(std::wstring(id), L"keep");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{c.line}));
    EXPECT_EQ(IsKelvaneSystem(WriteLog), 0);
  }
}
