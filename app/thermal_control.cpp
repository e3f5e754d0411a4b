#include "thermal_control.h"

#include <oleauto.h>

#include "app_log.h"
#include "automation_channel.h"
#include "thermal_block.h"

int32_t AccelerometerSupported = 0;

static_assert(kBlockValueType == (VT_ARRAY | VT_UI1), "the block's VARIANT type");
static_assert(kEmptyValueType == VT_EMPTY, "an empty VARIANT");

namespace {

// The block as last read; bytes 1 and 2 hold the pair last requested.
uint8_t SharedBlock[kBlockSize] = {0, 0, 0, 0};
int32_t CurrentMode = 0;
int CurrentModeKnown = 0;

size_t ElementCount(SAFEARRAY* array) {
  if (array == nullptr || SafeArrayGetDim(array) != 1) return 0;
  return array->rgsabound[0].cElements;
}

// Builds the byte array for a write. Gives S_OK with value holding the array,
// or the failure (logged) with value left empty.
HRESULT MakeBlockValue(VARIANT* value) {
  SAFEARRAYBOUND bounds = {kBlockSize, 0};
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bounds);
  if (array == nullptr) {
    WriteLog("SetThermalControl(): Out of memory. Failed in SafeArrayCreate().\n");
    return E_OUTOFMEMORY;
  }
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(array, &data);
  if (FAILED(hr)) {
    WriteLogF("SetThermalControl(): SafeArrayAccessData() Failed 0x%08lX\n",
              static_cast<unsigned long>(hr));
    SafeArrayDestroy(array);
    return hr;
  }
  memcpy(data, SharedBlock, kBlockSize);
  SafeArrayUnaccessData(array);
  value->vt = VT_ARRAY | VT_UI1;
  value->parray = array;
  return S_OK;
}

}  // namespace

HRESULT GetThermalControl(uint8_t* destination) {
  CoInitialize(nullptr);
  VARIANT value;
  VariantInit(&value);

  HRESULT hr = GetThermalProperty(&value);
  if (FAILED(hr)) {
    WriteLogF("GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x%08lX\n",
              static_cast<unsigned long>(hr));
  } else if (!IsBlockValue(value.vt, (value.vt & VT_ARRAY) ? ElementCount(value.parray) : 0)) {
    // Also an array too short to hold a block: nothing beyond it is read.
    WriteLogF("GetThermalControl(): varOut Variant type is out of spec (varOut.vt = 0x%X). "
              "Should be VT_ARRAY | VT_UT1\n",
              static_cast<unsigned>(value.vt));
  } else {
    void* data = nullptr;
    hr = SafeArrayAccessData(value.parray, &data);
    if (FAILED(hr)) {
      WriteLogF("GetThermalControl(): Failed in SafeArrayAccessData (0x%08lX)\n",
                static_cast<unsigned long>(hr));
    } else {
      DecodeBlockValue(value.vt, static_cast<const uint8_t*>(data), ElementCount(value.parray),
                       destination);
      SafeArrayUnaccessData(value.parray);
    }
  }

  CoUninitialize();
  VariantClear(&value);
  return hr;
}

HRESULT SetThermalControl() {
  VARIANT value;
  VariantInit(&value);

  uint8_t fresh[kBlockSize];
  memcpy(fresh, SharedBlock, kBlockSize);
  GetThermalControl(fresh);  // logs its own failure; the last known bytes stay
  TakeFirmwareBytes(SharedBlock, fresh);

  CoInitialize(nullptr);
  // Without a complete array nothing is sent: an empty value would reach the
  // firmware as a write of no block at all.
  HRESULT rc = MakeBlockValue(&value);
  if (SUCCEEDED(rc)) {
    rc = PutThermalProperty(value);
    if (FAILED(rc)) {
      WriteLogF("SetThermalControl(): Set Diags.ThermalControl failed 0x%08lX\n",
                static_cast<unsigned long>(rc));
    }
  }
  CoUninitialize();
  VariantClear(&value);
  return rc;
}

int SetAmbriskMode(int32_t mode) {
  StoreModePair(SharedBlock, mode);
  HRESULT rc = SetThermalControl();
  if (SUCCEEDED(rc)) {
    CurrentMode = mode == 1 ? 1 : 0;  // what was written, whatever the caller passed
    CurrentModeKnown = 1;
    return 1;
  }
  WriteLogF("SetAmbriskMode(): SetThermalControl() failed 0x%08lX\n", static_cast<unsigned long>(rc));
  return 0;
}

int32_t InitThermalControl() {
  if (FAILED(GetThermalControl(SharedBlock))) return -1;
  AccelerometerSupported = FeatureSupported(SharedBlock);

  switch (ClassifyModePair(SharedBlock)) {
    case ModePair::On:
      CurrentMode = 1;
      CurrentModeKnown = 1;
      return 1;
    case ModePair::Off:
      CurrentMode = 0;
      CurrentModeKnown = 1;
      return 0;
    case ModePair::Invalid:
      break;
  }

  WriteLogF("InitThermalControl(): BIOS returned invalid Ambrisk 2.0 Mode (byte1-0x%X, "
            "byte2(mobile)-0x%X, byte3(stationary)-0x%X. Set to default (On) mode.\n",
            static_cast<unsigned>(SharedBlock[0]), static_cast<unsigned>(SharedBlock[1]),
            static_cast<unsigned>(SharedBlock[2]));
  // Until the repair is accepted, the firmware's mode is not known.
  CurrentModeKnown = 0;
  SetAmbriskMode(1);
  return 1;
}

int32_t GetAmbriskMode() { return CurrentMode; }

int ModeIsKnown() { return CurrentModeKnown; }
