// The automation channel against the simulated platform object.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include "automation_channel.h"
#include "test_support.h"

namespace {

// Calls GetThermalProperty and PutThermalProperty and checks the HRESULT, the VARIANT, the stored
// block and the simulator's call log. The fixture starts COM and loads the block 01 01 00 5A, so a
// test in which nothing may be written compares against those bytes. Tests with a table of faults
// open another simulator for each case, which answers in place of the fixture's until it goes out
// of scope. BlockValue and Bytes carry byte lists into and out of SAFEARRAY values, and each value
// made here is cleared by the test that made it.
class Channel : public testing::Test {
 protected:
  // The firmware member is constructed before SetUp and destroyed after TearDown, so the simulator
  // is there for the whole time COM is in use.
  void SetUp() override {
    CoInitialize(nullptr);
    fw.SetBlock("01 01 00 5A");
  }
  void TearDown() override { CoUninitialize(); }

  // A VT_ARRAY | VT_UI1 value of the given bytes.
  static VARIANT BlockValue(std::initializer_list<BYTE> bytes) {
    // Element count first, then the lower bound: four bytes give the indexes 0 to 3.
    SAFEARRAYBOUND bounds = {static_cast<ULONG>(bytes.size()), 0};
    VARIANT v;
    VariantInit(&v);
    // VariantClear goes by this tag to destroy the array, so a wrong or missing one would leak it.
    // The caller owns the returned value and has to clear it.
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreate(VT_UI1, 1, &bounds);
    BYTE* data = nullptr;
    SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
    std::copy(bytes.begin(), bytes.end(), data);
    // Ends the access lock. An array still locked cannot be destroyed, and the caller's
    // VariantClear would fail.
    SafeArrayUnaccessData(v.parray);
    return v;
  }

  // Copies the elements out, so the result stays valid after the value is cleared. The type is not
  // checked here: the value must already hold a one-dimensional byte array.
  static std::vector<BYTE> Bytes(const VARIANT& v) {
    BYTE* data = nullptr;
    SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
    std::vector<BYTE> bytes(data, data + v.parray->rgsabound[0].cElements);
    SafeArrayUnaccessData(v.parray);
    return bytes;
  }

  SimulatedFirmware fw;
};

// Hides the ProgID from the registry for the life of the object.
class ProgIdHidden {
 public:
  // The key is renamed, not deleted, so its contents survive and the destructor can put them back.
  ProgIdHidden() {
    RegRenameKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\quillonutils.QuillonCommand",
                 L"quillonutils.QuillonCommand.hidden");
  }
  // Runs on a failed assertion too, since ASSERT returns from the test body; otherwise later tests
  // would not find the ProgID.
  ~ProgIdHidden() {
    RegRenameKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\quillonutils.QuillonCommand.hidden",
                 L"quillonutils.QuillonCommand");
  }

 private:
  // RegRenameKey is exported by advapi32 but not declared by every SDK.
  static LONG RegRenameKey(HKEY root, const wchar_t* from, const wchar_t* to) {
    using Fn = LONG(WINAPI*)(HKEY, LPCWSTR, LPCWSTR);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegRenameKey")));
    // Where the export is absent the caller gets an error code and the key keeps its name.
    return fn ? fn(root, from, to) : ERROR_CALL_NOT_IMPLEMENTED;
  }
};

}  // namespace

TEST_F(Channel, ReadGivesTheBlockAsAByteArray) {
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(GetThermalProperty(&v), S_OK);
  // Must stop the test on a mismatch, because Bytes follows the array pointer without looking at
  // the type.
  ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(Bytes(v), (std::vector<BYTE>{0x01, 0x01, 0x00, 0x5A}));
  VariantClear(&v);
}

TEST_F(Channel, WriteStoresTheBlockAndLeavesTheCallersValue) {
  // Differs from the fixture's block in the second byte only, so a write that did nothing would
  // show.
  VARIANT v = BlockValue({0x01, 0x00, 0x00, 0x5A});
  ASSERT_EQ(PutThermalProperty(v), S_OK);
  EXPECT_EQ(fw.Block(), "01 00 00 5A");
  EXPECT_EQ(Bytes(v), (std::vector<BYTE>{0x01, 0x00, 0x00, 0x5A}));  // the object got a copy
  VariantClear(&v);
}

TEST_F(Channel, EachCallCreatesTheObjectAfresh) {
  VARIANT v;
  VariantInit(&v);
  GetThermalProperty(&v);
  VariantClear(&v);
  GetThermalProperty(&v);
  VariantClear(&v);
  std::vector<std::string> calls = fw.Calls();
  // Two reads must log two creations; an object kept between calls would log one.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "create"), 2);
}

// A test may open a second simulated machine inside the fixture's; when it
// ends, the fixture's firmware answers again.
TEST_F(Channel, NestedSimulatorHandsTheFirmwareBackToTheOuterOne) {
  VARIANT v;
  VariantInit(&v);
  {
    // From here to the closing brace this simulator answers, with a block unlike the outer one, so
    // the bytes show who replied.
    SimulatedFirmware inner;
    inner.SetBlock("01 00 00 00");
    ASSERT_EQ(GetThermalProperty(&v), S_OK);
    EXPECT_EQ(Bytes(v), (std::vector<BYTE>{0x01, 0x00, 0x00, 0x00}));
    VariantClear(&v);
    EXPECT_EQ(inner.Calls(), (std::vector<std::string>{"create", "get 01 00 00 00"}));
  }
  ASSERT_EQ(GetThermalProperty(&v), S_OK);
  EXPECT_EQ(Bytes(v), (std::vector<BYTE>{0x01, 0x01, 0x00, 0x5A}));
  VariantClear(&v);
  // Just one create and one get: the read made inside the braces went to the inner log alone.
  EXPECT_EQ(fw.Calls(), (std::vector<std::string>{"create", "get 01 01 00 5A"}));
}

TEST_F(Channel, UnregisteredIdentifierGivesTheLookupFailureWithoutCreation) {
  ProgIdHidden hidden;
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = GetThermalProperty(&v);
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  // The lookup's own error reaches the caller unchanged, and the write below must give the same
  // one.
  EXPECT_EQ(hr, CO_E_CLASSSTRING);
  EXPECT_EQ(v.vt, VT_EMPTY);
  VARIANT w = BlockValue({1, 0, 0, 0});
  EXPECT_EQ(PutThermalProperty(w), hr);
  VariantClear(&w);
  EXPECT_TRUE(fw.Calls().empty());
  EXPECT_EQ(fw.Block(), "01 01 00 5A");
}

TEST_F(Channel, CreationAndRunFailuresAreGiven) {
  struct Case {
    const char* fault;
    HRESULT expected;
  } cases[] = {
      {"create 0x80040154", static_cast<HRESULT>(0x80040154)},
      {"create 0x8007000E", E_OUTOFMEMORY},
      {"run 0x80004005", E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    SimulatedFirmware local;
    local.SetBlock("01 01 00 00");
    // One fault has to hit both the read and the write below, as both are expected to give its
    // result.
    local.AddFault(c.fault);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(GetThermalProperty(&v), c.expected);
    EXPECT_EQ(v.vt, VT_EMPTY);
    VARIANT w = BlockValue({1, 0, 0, 0});
    EXPECT_EQ(PutThermalProperty(w), c.expected);
    VariantClear(&w);
    EXPECT_EQ(local.Block(), "01 01 00 00");
  }
}

// The two directions differ here: a read gives S_OK with VT_EMPTY, so a caller must look at the
// type as well as the HRESULT, while a write gives an error.
TEST_F(Channel, ObjectWithoutTheInterface) {
  fw.AddFault("nointerface");
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(GetThermalProperty(&v), S_OK);  // a read succeeds with no value
  EXPECT_EQ(v.vt, VT_EMPTY);

  // A write that never reached the firmware is a failure.
  VARIANT w = BlockValue({1, 0, 0, 0});
  EXPECT_EQ(PutThermalProperty(w), E_NOINTERFACE);
  VariantClear(&w);
  EXPECT_EQ(fw.Block(), "01 01 00 5A");
}

TEST_F(Channel, FailedCallsGiveOnlyTheHresultAndConsumeTheErrorInformation) {
  struct Case {
    const char* fault;
    bool put;
  } cases[] = {
      {"get 0x80004005 errorinfo", false},
      {"get 0x80004005", false},
      {"put 0x80004005 errorinfo", true},
      {"put 0x80004005", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    SimulatedFirmware local;
    local.SetBlock("01 01 00 00");
    local.AddFault(c.fault);
    HRESULT hr;
    if (c.put) {
      VARIANT w = BlockValue({1, 0, 0, 0});
      hr = PutThermalProperty(w);
      VariantClear(&w);
    } else {
      VARIANT v;
      VariantInit(&v);
      hr = GetThermalProperty(&v);
      VariantClear(&v);
    }
    EXPECT_EQ(hr, E_FAIL);
    IErrorInfo* left = nullptr;
    // GetErrorInfo gives S_FALSE when the thread has no error object. One left behind could be
    // taken for the cause of a later, unrelated failure.
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "error information left on the thread";
    // GetErrorInfo hands over a reference, which has to be released even though the check has
    // failed.
    if (left) left->Release();
  }
}

TEST_F(Channel, EmptyValueIsPassedToTheObjectAndItsResultGiven) {
  VARIANT empty;
  VariantInit(&empty);
  HRESULT hr = PutThermalProperty(empty);
  EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
  std::vector<std::string> calls = fw.Calls();
  // VT_EMPTY is 0, so this line shows that the value reached the object and was refused there, not
  // by the channel.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "put vt=0x0"), calls.end());
  EXPECT_EQ(fw.Block(), "01 01 00 5A");
}

// A resident program makes these calls for its whole life: each one ends the
// object it created, whatever the call's outcome.
TEST_F(Channel, EveryCallEndsTheObjectItCreated) {
  struct Case {
    const char* fault;  // "" for none; a fault is used up by the first call
    bool put;
    int created;  // objects the first call makes
  } cases[] = {
      {"", false, 1},
      {"", true, 1},
      {"get 0x80004005", false, 1},
      {"get 0x80004005 errorinfo", false, 1},
      {"put 0x80004005", true, 1},
      {"put 0x80004005 errorinfo", true, 1},
      {"get-vt 0x3", false, 1},
      {"get-length 2", false, 1},
      {"nointerface", false, 1},
      {"nointerface", true, 1},
      {"run 0x80004005", false, 1},
      {"run 0x80004005", true, 1},
      {"create 0x80040154 count=1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.put ? " on a write" : " on a read"));
    SimulatedFirmware local;
    local.SetBlock("01 01 00 00");
    if (*c.fault) local.AddFault(c.fault);
    // Grows with the calls: an ordinary case expects 2, 4 and 6 lines, the failed creation 0, 2
    // and 4.
    std::vector<std::string> expected;
    for (int call = 0; call < 3; ++call) {
      if (c.put) {
        VARIANT w = BlockValue({1, 0, 0, 0});
        PutThermalProperty(w);
        VariantClear(&w);
      } else {
        VARIANT v;
        VariantInit(&v);
        GetThermalProperty(&v);
        VariantClear(&v);
      }
      // Only the first call can lack an object; the creation fault counts once, so the second and
      // third calls make theirs.
      if (call > 0 || c.created == 1) {
        expected.push_back("create");
        expected.push_back("release");
      }
      // Compared after each call, so an object released late, by the next call or at the end,
      // fails as well.
      EXPECT_EQ(local.Objects(), expected) << "after call " << call + 1;
    }
  }
}
