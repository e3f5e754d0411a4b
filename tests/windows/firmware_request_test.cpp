// The setup action's firmware request against the simulated root\wmi
// namespace: what reaches the firmware (the simulator's call log and block
// file), what comes back, and what every failing step leaves behind.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "firmware_request.h"
#include "import_hook.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Sends requests through CallFirmwareInterface to a simulated WMI namespace and checks the
// HRESULT, the reply bytes, the call log and the block left in the firmware. Small helpers turn
// bytes and results into text in the log's own form, so they can be compared directly. Import
// hooks stand in for CoInitializeSecurity and two SafeArray functions; their counters and original
// pointers are file-level variables that a test sets before its call. A failure before the method
// succeeds leaves the caller's reply alone, while a successful method with no usable block gives
// four zero bytes.
std::string Hex(const unsigned char* bytes, size_t count) {
  std::string text;
  // Room for a space, two digits and the terminator.
  char digits[4];
  for (size_t i = 0; i < count; ++i) {
    // Only the first byte goes without the space: 0x01, 0x5A gives "01" and then " 5A", so "01
    // 5A", the form SetBlock and Block use.
    snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += digits;
  }
  return text;
}

// Zero-padded upper-case digits, as in the fault and log lines: E_OUTOFMEMORY gives "0x8007000E".
std::string HexResult(HRESULT hr) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// Compares whole lines, so a prefix such as "wmi create" does not match "wmi create
// administrative".
bool Contains(const Lines& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// Whether the method reached the simulated namespace at all.
bool MethodCalled(const Lines& calls) {
  for (const std::string& l : calls) {
    // rfind from position 0 can match only at the start, which makes it a prefix test. "wmi method
    // wrzBIOSInt4 failed 0x80041003" counts as called; "wmi get-method" does not.
    if (l.rfind("wmi method", 0) == 0) return true;
  }
  return false;
}

// Narrower than MethodCalled: a method that fails in the namespace is logged as called but adds no
// "fw read" or "fw write" line.
bool FirmwareSawRequest(const Lines& calls) {
  for (const std::string& l : calls) {
    if (l.rfind("fw ", 0) == 0) return true;
  }
  return false;
}

void ExpectNothingHeld(const FirmwareCallContext& c) {
  EXPECT_EQ(c.locator.Get(), nullptr);
  EXPECT_EQ(c.services.Get(), nullptr);
  EXPECT_EQ(c.inParams.Get(), nullptr);
  EXPECT_EQ(c.outParams.Get(), nullptr);
  EXPECT_EQ(c.methodClass.Get(), nullptr);
  EXPECT_EQ(c.inParamsClass.Get(), nullptr);
  EXPECT_EQ(c.dataIn.Get(), nullptr);
  EXPECT_EQ(c.dataInClass.Get(), nullptr);
}

// CoInitializeSecurity of the code under test, observed: Wine's own always
// succeeds and keeps no record, so the tests count the calls and can make
// them fail.
struct SecurityCall {
  LONG authServices;
  DWORD authnLevel;
  DWORD impLevel;
  DWORD capabilities;
  bool allNull;  // descriptor, service list, both reserved and the authentication list
};
std::vector<SecurityCall> securityCalls;
// A failure code here is returned without calling the real function; a success code lets the call
// through.
HRESULT securityFailure = S_OK;
// Must be filled from the hook before the code under test runs, because the replacement calls
// through it.
void* realSecurity = nullptr;

HRESULT WINAPI ObservedSecurity(PSECURITY_DESCRIPTOR descriptor, LONG authServices,
                                SOLE_AUTHENTICATION_SERVICE* services, void* reserved1,
                                DWORD authnLevel, DWORD impLevel, void* authList,
                                DWORD capabilities, void* reserved3) {
  // Recorded before the failure is decided, so refused attempts are counted too.
  securityCalls.push_back({authServices, authnLevel, impLevel, capabilities,
                           descriptor == nullptr && services == nullptr && reserved1 == nullptr &&
                               authList == nullptr && reserved3 == nullptr});
  if (FAILED(securityFailure)) return securityFailure;
  using Security = HRESULT(WINAPI*)(PSECURITY_DESCRIPTOR, LONG, SOLE_AUTHENTICATION_SERVICE*, void*,
                                    DWORD, DWORD, void*, DWORD, void*);
  return reinterpret_cast<Security>(realSecurity)(descriptor, authServices, services, reserved1,
                                                  authnLevel, impLevel, authList, capabilities,
                                                  reserved3);
}

// SafeArrayCreateVector or SafeArrayPutElement of the code under test, made
// to fail at their Nth call from now.
int vectorCallsLeft = 0;
void* realCreateVector = nullptr;
SAFEARRAY* WINAPI FailingCreateVector(VARTYPE type, LONG lower, ULONG count) {
  // Counts down first: 1 fails the next call and 2 the one after it. Starting from 0 it goes
  // straight to -1, so the calls pass through.
  if (--vectorCallsLeft == 0) return nullptr;
  using Create = SAFEARRAY*(WINAPI*)(VARTYPE, LONG, ULONG);
  return reinterpret_cast<Create>(realCreateVector)(type, lower, count);
}

// Works as vectorCallsLeft does, but counts stored elements, so a failure can fall in the middle
// of an array.
int putCallsLeft = 0;
void* realPutElement = nullptr;
HRESULT WINAPI FailingPutElement(SAFEARRAY* array, LONG* index, void* value) {
  if (--putCallsLeft == 0) return E_OUTOFMEMORY;
  using Put = HRESULT(WINAPI*)(SAFEARRAY*, LONG*, void*);
  return reinterpret_cast<Put>(realPutElement)(array, index, value);
}

class FirmwareRequest : public testing::Test {
 protected:
  void SetUp() override {
    // S_FALSE, for a thread already initialised, passes as well; it too needs a matching
    // CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    fw.SetBlock("01 01 00 00");
  }
  void TearDown() override {
    // Anything a test left in the context has to be released while COM is still running, so this
    // comes before CoUninitialize.
    ReleaseFirmwareCallContext(&context);
    CoUninitialize();
  }

  // Uses the fixture's context and reply, so a second call in one test sees what the first left in
  // them. Only the pointer is passed on, so the request must hold all four bytes.
  HRESULT Call(long command, const std::vector<unsigned char>& request) {
    return CallFirmwareInterface(&context, command, request.data(), reply);
  }
  std::string Reply() const { return Hex(reply, 4); }

  SimulatedFirmware fw;
  // Starts with null pointers and securityDone 0, the state in which the call has to obtain
  // everything itself.
  FirmwareCallContext context = {};
  unsigned char reply[4] = {0xA5, 0x5A, 0xA5, 0x5A};  // what the call must not keep
};

// A read carries a data block as well; these zeros appear in the log as wrzBData.
const std::vector<unsigned char> kZeros = {0, 0, 0, 0};

}  // namespace

TEST_F(FirmwareRequest, ReadSendsTheWholeRequestAndGivesTheBlock) {
  HRESULT hr = Call(1, kZeros);
  // Any success code will do, not just S_OK.
  EXPECT_GE(hr, 0) << HexResult(hr);
  EXPECT_EQ(Reply(), "01 01 00 00");
  // The whole log in order, so an added, dropped or moved step fails. Type 0xD is VT_UNKNOWN, 0x3
  // is VT_I4 and 0x2011 is VT_ARRAY | VT_UI1. The backslashes of the instance name are doubled
  // inside the quoted part of the object path.
  EXPECT_EQ(
      fw.Calls(),
      (Lines{"wmi create administrative", "wmi connect root\\wmi", "wmi get-object wrzBIntM",
             "wmi get-method wrzBIOSInt4", "wmi spawn __PARAMETERS", "wmi get-object wrzBDataIn",
             "wmi spawn wrzBDataIn", "wmi instances wrzBIntM",
             "wmi next InstanceName=ACPI\\PNP0C14\\0_0 Active=true",
             "wmi method wrzBIOSInt4 path=\\\\FWSIM\\root\\wmi:wrzBIntM.InstanceName="
             "\"ACPI\\\\PNP0C14\\\\0_0\"",
             "wmi method in InData vt=0xD class=wrzBDataIn",
             "wmi method in InData.Sign vt=0x2011 [4E 56 46 57]",
             "wmi method in InData.Command vt=0x3 1", "wmi method in InData.CommandType vt=0x3 44",
             "wmi method in InData.Size vt=0x3 4",
             "wmi method in InData.wrzBData vt=0x2011 [00 00 00 00]", "fw read 01 01 00 00",
             "wmi method reply rwReturnCode=0 Data=[01 01 00 00]"}));
  EXPECT_EQ(fw.Block(), "01 01 00 00");
  EXPECT_EQ(context.securityDone, 1);
  ExpectNothingHeld(context);
}

TEST_F(FirmwareRequest, WriteStoresTheGivenBytes) {
  HRESULT hr = Call(2, {0x01, 0x00, 0x00, 0x5A});
  EXPECT_GE(hr, 0) << HexResult(hr);
  EXPECT_EQ(fw.Block(), "01 00 00 5A");
  // The reply to a write is the block as it now stands, so a caller can see what was stored
  // without a second read.
  EXPECT_EQ(Reply(), "01 00 00 5A");
  Lines calls = fw.Calls();
  EXPECT_TRUE(Contains(calls, "wmi method in InData.Command vt=0x3 2"));
  EXPECT_TRUE(Contains(calls, "wmi method in InData.wrzBData vt=0x2011 [01 00 00 5A]"));
  EXPECT_TRUE(Contains(calls, "fw write 01 00 00 5A"));
  ExpectNothingHeld(context);
}

TEST_F(FirmwareRequest, EachFailingStepEndsTheCallWithItsResult) {
  struct Case {
    const char* fault;
    HRESULT result;
    // The last line of the log must be the failing step itself, which shows that nothing was tried
    // after it.
    const char* lastCall;
    // True only for the last case, where the method is reached and fails; the other steps fail
    // before it.
    bool methodCalled;
  } cases[] = {
      {"wmi-create 0x80040154 administrative", static_cast<HRESULT>(0x80040154),
       "wmi create administrative failed 0x80040154", false},
      {"wmi-connect 0x8004100E root\\wmi", static_cast<HRESULT>(0x8004100E),
       "wmi connect failed 0x8004100E", false},
      {"wmi-get-object 0x80041002 wrzBIntM", static_cast<HRESULT>(0x80041002),
       "wmi get-object wrzBIntM failed 0x80041002", false},
      {"wmi-get-method 0x80041055 wrzBIOSInt4", static_cast<HRESULT>(0x80041055),
       "wmi get-method wrzBIOSInt4 failed 0x80041055", false},
      {"wmi-spawn 0x80041006 __PARAMETERS", static_cast<HRESULT>(0x80041006),
       "wmi spawn __PARAMETERS failed 0x80041006", false},
      {"wmi-get-object 0x80041002 wrzBDataIn", static_cast<HRESULT>(0x80041002),
       "wmi get-object wrzBDataIn failed 0x80041002", false},
      {"wmi-spawn 0x80041006 wrzBDataIn", static_cast<HRESULT>(0x80041006),
       "wmi spawn wrzBDataIn failed 0x80041006", false},
      {"wmi-instances 0x80041010 wrzBIntM", static_cast<HRESULT>(0x80041010),
       "wmi instances wrzBIntM failed 0x80041010", false},
      {"wmi-method 0x80041003 wrzBIOSInt4", static_cast<HRESULT>(0x80041003),
       "wmi method wrzBIOSInt4 failed 0x80041003", true},
  };
  // Reads and writes go through the same steps, so each fault must end both in the same way.
  for (long command : {1L, 2L}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.fault) + (command == 1 ? ", read" : ", write"));
      SimulatedFirmware local;
      local.SetBlock("01 01 00 00");
      local.AddFault(c.fault);
      // A new context for each case, so no pointer or flag from an earlier one can hide a step.
      FirmwareCallContext fresh = {};
      unsigned char out[4] = {0xA5, 0x5A, 0xA5, 0x5A};
      const unsigned char request[4] = {0x01, 0x00, 0x00, 0x5A};
      HRESULT hr = CallFirmwareInterface(&fresh, command, request, out);
      EXPECT_EQ(HexResult(hr), HexResult(c.result));
      EXPECT_EQ(Hex(out, 4), "A5 5A A5 5A");  // left as the caller prepared it
      EXPECT_EQ(local.Block(), "01 01 00 00");
      Lines calls = local.Calls();
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back(), c.lastCall);
      EXPECT_EQ(MethodCalled(calls), c.methodCalled);
      // Holds for the failed method too: the namespace refused it before the firmware was asked.
      EXPECT_FALSE(FirmwareSawRequest(calls));
      ExpectNothingHeld(fresh);
      // The context is already empty here, so this also shows that releasing one that holds
      // nothing works.
      ReleaseFirmwareCallContext(&fresh);
    }
  }
}

TEST_F(FirmwareRequest, MissingMethodClassLeavesTheCallersReply) {
  fw.AddFault("wmi-get-object 0x80041002 wrzBIntM");
  EXPECT_EQ(HexResult(Call(1, kZeros)), "0x80041002");
  EXPECT_EQ(Reply(), "A5 5A A5 5A");
}

TEST_F(FirmwareRequest, ReplyRecordsThatCarryNoBlock) {
  struct Case {
    const char* fault;
    // S_OK stands for any success code, as the comparison below shows; other values must match
    // exactly.
    HRESULT result;  // S_OK: the call succeeds with four zero bytes
  } cases[] = {
      {"fw-no-outdata", static_cast<HRESULT>(WBEM_E_NOT_FOUND)},
      {"fw-data-length 8", S_OK},
      {"fw-data-length 3", S_OK},
      {"fw-data-length 0", S_OK},
      {"fw-refuse", S_OK},  // rwReturnCode 1 is not looked at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    SimulatedFirmware local;
    // The block is not zero, so the four zero bytes expected below cannot have come from it.
    local.SetBlock("01 01 00 7F");
    local.AddFault(c.fault);
    FirmwareCallContext fresh = {};
    // Guard bytes behind the four reply bytes: only those four are written.
    unsigned char out[8] = {0xA5, 0x5A, 0xA5, 0x5A, 0xEE, 0xEE, 0xEE, 0xEE};
    HRESULT hr = CallFirmwareInterface(&fresh, 1, kZeros.data(), out);
    if (c.result == S_OK) {
      EXPECT_GE(hr, 0) << HexResult(hr);
    } else {
      EXPECT_EQ(HexResult(hr), HexResult(c.result));
    }
    // Once the method has succeeded, the prepared A5 5A bytes are gone even when no block follows.
    // A length of 8 must not be copied in part, and 3 must not leave a mixture of old and new
    // bytes.
    EXPECT_EQ(Hex(out, 8), "00 00 00 00 EE EE EE EE");
    EXPECT_TRUE(MethodCalled(local.Calls()));
    ExpectNothingHeld(fresh);
  }
}

TEST_F(FirmwareRequest, NoInstanceMeansNoMethodCall) {
  for (long command : {1L, 2L}) {
    SCOPED_TRACE(command);
    SimulatedFirmware local;
    local.SetBlock("01 01 00 00");
    local.AddFault("fw-no-instance");
    FirmwareCallContext fresh = {};
    unsigned char out[4] = {0xA5, 0x5A, 0xA5, 0x5A};
    const unsigned char request[4] = {0x01, 0x00, 0x00, 0x00};
    // The enumeration itself succeeds but is empty, so the call has to supply the error.
    EXPECT_EQ(HexResult(CallFirmwareInterface(&fresh, command, request, out)),
              HexResult(WBEM_E_NOT_FOUND));
    // Unlike an empty reply record, this ends before the method runs, so the reply keeps the
    // caller's bytes.
    EXPECT_EQ(Hex(out, 4), "A5 5A A5 5A");
    Lines calls = local.Calls();
    EXPECT_TRUE(Contains(calls, "wmi instances wrzBIntM none"));
    EXPECT_FALSE(MethodCalled(calls));
    EXPECT_EQ(local.Block(), "01 01 00 00");
    ExpectNothingHeld(fresh);
  }
}

TEST_F(FirmwareRequest, MethodWithoutOutputObject) {
  // The method succeeds but hands out no output parameters: the call fails
  // and the reply is four zero bytes; no null object is used.
  fw.SetBlock("01 01 00 7F");
  fw.AddFault("fw-no-outparams");
  FirmwareCallContext fresh = {};
  unsigned char out[8] = {0xA5, 0x5A, 0xA5, 0x5A, 0xEE, 0xEE, 0xEE, 0xEE};
  // The same code and zero reply as for a record without its data, so the two cases look alike to
  // the caller.
  EXPECT_EQ(HexResult(CallFirmwareInterface(&fresh, 1, kZeros.data(), out)),
            HexResult(WBEM_E_NOT_FOUND));
  EXPECT_EQ(Hex(out, 8), "00 00 00 00 EE EE EE EE");
  Lines calls = fw.Calls();
  EXPECT_TRUE(MethodCalled(calls));
  EXPECT_TRUE(Contains(calls, "wmi method reply no output parameters"));
  ExpectNothingHeld(fresh);
}

TEST_F(FirmwareRequest, FailedFillingIsNotExecutedAndTheNextRequestIsFilledAfresh) {
  struct Case {
    const char* name;
    bool putElement;  // else the vector cannot be made
    // Elements are counted across both arrays: the four signature bytes are calls 1 to 4 and the
    // data bytes 5 to 8, so 6 fails on the second data byte, with the array partly filled.
    int failingCall;  // 1: the signature's, 2: the data's
  } cases[] = {
      {"signature vector cannot be made", false, 1},
      {"data vector cannot be made", false, 2},
      {"signature byte cannot be stored", true, 1},
      {"data byte cannot be stored", true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedFirmware local;
    local.SetBlock("01 01 00 00");
    // Used for the failing request and the one after it, so anything half filled and kept would
    // show up in the second.
    FirmwareCallContext shared = {};
    unsigned char out[4] = {0xA5, 0x5A, 0xA5, 0x5A};
    const unsigned char request[4] = {0x01, 0x00, 0x00, 0x5A};
    {
      // The hooks belong to this inner scope and are gone before the second request is sent.
      ImportHook create("oleaut32.dll", "SafeArrayCreateVector",
                        reinterpret_cast<void*>(&FailingCreateVector));
      ImportHook put("oleaut32.dll", "SafeArrayPutElement",
                     reinterpret_cast<void*>(&FailingPutElement));
      ASSERT_TRUE(create.Installed() && put.Installed());
      // Both originals have to be in place before the call, since each replacement passes on the
      // calls it does not fail.
      realCreateVector = create.Original();
      realPutElement = put.Original();
      // One counter is armed for each case; the other is left at 0, which disables it.
      vectorCallsLeft = c.putElement ? 0 : c.failingCall;
      putCallsLeft = c.putElement ? c.failingCall : 0;
      EXPECT_EQ(HexResult(CallFirmwareInterface(&shared, 2, request, out)),
                HexResult(E_OUTOFMEMORY));
    }
    EXPECT_EQ(Hex(out, 4), "A5 5A A5 5A");
    EXPECT_FALSE(MethodCalled(local.Calls()));
    EXPECT_EQ(local.Block(), "01 01 00 00");
    ExpectNothingHeld(shared);

    // The failure belonged to that request only.
    local.ClearCalls();
    // The same context and request now succeed, with the full signature and all four data bytes
    // sent again.
    EXPECT_GE(CallFirmwareInterface(&shared, 2, request, out), 0);
    EXPECT_EQ(local.Block(), "01 00 00 5A");
    EXPECT_EQ(Hex(out, 4), "01 00 00 5A");
    EXPECT_TRUE(Contains(local.Calls(), "wmi method in InData.Sign vt=0x2011 [4E 56 46 57]"));
    ReleaseFirmwareCallContext(&shared);
  }
}

TEST_F(FirmwareRequest, SecurityIsSetOnceThroughTheContext) {
  ImportHook hook("ole32.dll", "CoInitializeSecurity", reinterpret_cast<void*>(&ObservedSecurity));
  ASSERT_TRUE(hook.Installed());
  realSecurity = hook.Original();
  // The record is shared by the tests in this file, so calls left from another one would spoil the
  // count.
  securityCalls.clear();
  securityFailure = S_OK;

  EXPECT_GE(Call(1, kZeros), 0);
  ASSERT_EQ(securityCalls.size(), 1u);
  EXPECT_EQ(context.securityDone, 1);
  const SecurityCall& call = securityCalls[0];
  EXPECT_TRUE(call.allNull);
  // With -1, COM chooses the authentication services itself, and the service list stays null.
  EXPECT_EQ(call.authServices, -1);
  EXPECT_EQ(call.authnLevel, static_cast<DWORD>(RPC_C_AUTHN_LEVEL_CONNECT));
  EXPECT_EQ(call.impLevel, static_cast<DWORD>(RPC_C_IMP_LEVEL_IMPERSONATE));
  EXPECT_EQ(call.capabilities, static_cast<DWORD>(EOAC_NONE));

  // A different block, so the second reply cannot be mistaken for bytes kept from the first call.
  fw.SetBlock("01 00 00 00");
  EXPECT_GE(Call(1, kZeros), 0);
  EXPECT_EQ(securityCalls.size(), 1u);  // no second security call
  EXPECT_EQ(Reply(), "01 00 00 00");
}

TEST_F(FirmwareRequest, FailedSecurityDoesNotStopTheCallAndIsTriedAgain) {
  ImportHook hook("ole32.dll", "CoInitializeSecurity", reinterpret_cast<void*>(&ObservedSecurity));
  ASSERT_TRUE(hook.Installed());
  realSecurity = hook.Original();
  securityCalls.clear();
  // The code COM gives when the process already has its security settings, which can happen in a
  // host that set them earlier.
  securityFailure = RPC_E_TOO_LATE;

  EXPECT_GE(Call(1, kZeros), 0);
  EXPECT_EQ(Reply(), "01 01 00 00");
  // Set only on success; this is what makes the next call try again.
  EXPECT_EQ(context.securityDone, 0);

  securityFailure = S_OK;
  EXPECT_GE(Call(1, kZeros), 0);
  // The refused attempt and the one that succeeded.
  EXPECT_EQ(securityCalls.size(), 2u);
  EXPECT_EQ(context.securityDone, 1);

  EXPECT_GE(Call(1, kZeros), 0);
  // Still two: after a success the flag stops further attempts.
  EXPECT_EQ(securityCalls.size(), 2u);
}

TEST_F(FirmwareRequest, HeldLocatorIsUsedAndEverythingHeldIsReleased) {
  // {CB8555CC-9128-11D1-AD9B-00C04FD8FDFF}
  const CLSID administrative = {
      0xCB8555CC, 0x9128, 0x11D1, {0xAD, 0x9B, 0x00, 0xC0, 0x4F, 0xD8, 0xFD, 0xFF}};
  IWbemLocator* locator = nullptr;
  ASSERT_EQ(CoCreateInstance(administrative, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                             reinterpret_cast<void**>(&locator)),
            S_OK);
  fw.ClearCalls();

  locator->AddRef();  // one reference for the context, one kept here
  *context.locator.Out() = locator;
  EXPECT_GE(Call(1, kZeros), 0);
  EXPECT_FALSE(Contains(fw.Calls(), "wmi create administrative"));
  EXPECT_EQ(context.locator.Get(), nullptr);
  EXPECT_EQ(Reply(), "01 01 00 00");

  locator->AddRef();
  *context.locator.Out() = locator;
  context.securityDone = 1;
  ReleaseFirmwareCallContext(&context);
  EXPECT_EQ(context.locator.Get(), nullptr);
  EXPECT_EQ(context.securityDone, 1);
  EXPECT_EQ(locator->Release(), 0u);  // the context gave back both of its references
}
