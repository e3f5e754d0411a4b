/*
 * Carries out reads and writes of the thermal block through COM automation. The public functions
 * hand kOperations to the sequences, with the one Thermal state where the mode is involved.
 * GetProperty, CopyBlock and ClearRead share ReadValue; CreateArray, FillArray, PutProperty and
 * ClearWrite share WriteValue and WriteArray, so each group depends on that order and serves one
 * operation at a time. GetAmbriskMode and ModeIsKnown answer from Thermal without a new read.
 */
#include "thermal_control.h"

#include <oleauto.h>

#include <cstring>

#include "app_log.h"
#include "automation_channel.h"
#include "thermal_block.h"
#include "thermal_sequence.h"

static_assert(kBlockValueType == (VT_ARRAY | VT_UI1), "the block's VARIANT type");
static_assert(kEmptyValueType == VT_EMPTY, "an empty VARIANT");
static_assert(kOutOfMemory == E_OUTOFMEMORY, "a write without its array");

namespace {

ThermalState Thermal = {};

// The values of the read and of the write in progress. Each operation begins
// with them empty and leaves them empty.
VARIANT ReadValue = {};
VARIANT WriteValue = {};
SAFEARRAY* WriteArray = nullptr;

// A null array, or one with more than one dimension, counts as 0 elements.
size_t ElementCount(SAFEARRAY* array) {
  if (array == nullptr || SafeArrayGetDim(array) != 1) return 0;
  return array->rgsabound[0].cElements;
}

void EnterApartment() { CoInitialize(nullptr); }
void LeaveApartment() { CoUninitialize(); }

int32_t GetProperty(uint16_t* type, size_t* count) {
  // Starts as VT_EMPTY, so type and count are defined even when the call fails without storing a
  // value.
  VariantInit(&ReadValue);
  const HRESULT hr = GetThermalProperty(&ReadValue);
  *type = ReadValue.vt;
  *count = (ReadValue.vt & VT_ARRAY) ? ElementCount(ReadValue.parray) : 0;
  return hr;
}

int32_t CopyBlock(uint8_t destination[kBlockSize]) {
  void* data = nullptr;
  const HRESULT hr = SafeArrayAccessData(ReadValue.parray, &data);
  if (FAILED(hr)) return hr;
  DecodeBlockValue(ReadValue.vt, static_cast<const uint8_t*>(data), ElementCount(ReadValue.parray),
                   destination);
  SafeArrayUnaccessData(ReadValue.parray);
  return hr;
}

void ClearRead() { VariantClear(&ReadValue); }

bool CreateArray() {
  VariantInit(&WriteValue);
  SAFEARRAYBOUND bounds = {kBlockSize, 0};
  WriteArray = SafeArrayCreate(VT_UI1, 1, &bounds);
  return WriteArray != nullptr;
}

int32_t FillArray(const uint8_t block[kBlockSize]) {
  void* data = nullptr;
  const HRESULT hr = SafeArrayAccessData(WriteArray, &data);
  if (FAILED(hr)) {
    // WriteValue is still VT_EMPTY here, so ClearWrite would not free the array; it has to be
    // destroyed now.
    SafeArrayDestroy(WriteArray);
    WriteArray = nullptr;
    return hr;
  }
  memcpy(data, block, kBlockSize);
  SafeArrayUnaccessData(WriteArray);
  WriteValue.vt = VT_ARRAY | VT_UI1;
  WriteValue.parray = WriteArray;
  WriteArray = nullptr;  // the value owns it now
  return S_OK;
}

int32_t PutProperty() { return PutThermalProperty(WriteValue); }

void ClearWrite() { VariantClear(&WriteValue); }

const ThermalOperations kOperations = {
    EnterApartment, LeaveApartment, GetProperty, CopyBlock,  ClearRead,
    CreateArray,    FillArray,      PutProperty, ClearWrite, WriteLogF,
};

}  // namespace

// Refers into Thermal, so it follows later reads and resets without being assigned.
const int32_t& AccelerometerSupported = Thermal.accelerometerSupported;

int32_t InitThermalControl() { return InitThermalControl(kOperations, &Thermal); }

HRESULT GetThermalControl(uint8_t* destination) {
  return GetThermalControl(kOperations, destination);
}

int SetAmbriskMode(int32_t mode) { return SetAmbriskMode(kOperations, &Thermal, mode); }

int32_t GetAmbriskMode() { return Thermal.currentMode; }

int ModeIsKnown() { return Thermal.currentModeKnown; }

void ResetThermalControl() { ResetThermalState(&Thermal); }
