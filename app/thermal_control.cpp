#include "thermal_control.h"

#include <oleauto.h>

#include <cstdarg>
#include <cstring>

#include "app_log.h"
#include "automation_channel.h"
#include "com_owners.h"
#include "thermal_block.h"
#include "thermal_sequence.h"

static_assert(kBlockValueType == (VT_ARRAY | VT_UI1), "the block's VARIANT type");
static_assert(kEmptyValueType == VT_EMPTY, "an empty VARIANT");
static_assert(kOutOfMemory == E_OUTOFMEMORY, "a write without its array");

namespace {

ThermalState Thermal = {};

// The single-threaded apartment of one read or one write, left when the
// operation ends; a value declared before it is cleared after that.
class Apartment {
 public:
  Apartment() { CoInitialize(nullptr); }  // its result is not examined
  ~Apartment() { CoUninitialize(); }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

// A null array, or one with more than one dimension, counts as 0 elements.
size_t ElementCount(SAFEARRAY* array) {
  if (array == nullptr || SafeArrayGetDim(array) != 1) return 0;
  return array->rgsabound[0].cElements;
}

BlockRead ReadBlock(void*, uint8_t destination[kBlockSize]) {
  OwnedVariant value;
  Apartment apartment;
  const HRESULT hr = GetThermalProperty(value.Get());
  const VARTYPE type = value.Value().vt;
  if (FAILED(hr)) return {BlockReadStep::PropertyFailed, hr, type};
  SAFEARRAY* array = (type & VT_ARRAY) ? value.Value().parray : nullptr;
  const size_t count = ElementCount(array);
  if (!IsBlockValue(type, count)) return {BlockReadStep::NotABlock, hr, type};

  void* data = nullptr;
  const HRESULT access = SafeArrayAccessData(array, &data);
  if (FAILED(access)) return {BlockReadStep::DataOutOfReach, access, type};
  DecodeBlockValue(type, static_cast<const uint8_t*>(data), count, destination);
  SafeArrayUnaccessData(array);
  return {BlockReadStep::Copied, access, type};
}

BlockWrite WriteBlock(void*, const uint8_t block[kBlockSize]) {
  OwnedVariant value;
  Apartment apartment;
  SAFEARRAYBOUND bounds = {kBlockSize, 0};
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bounds);
  if (array == nullptr) return {BlockWriteStep::NoArray, E_OUTOFMEMORY};
  void* data = nullptr;
  const HRESULT access = SafeArrayAccessData(array, &data);
  if (FAILED(access)) {
    SafeArrayDestroy(array);
    return {BlockWriteStep::DataOutOfReach, access};
  }
  memcpy(data, block, kBlockSize);
  SafeArrayUnaccessData(array);
  value.Get()->vt = VT_ARRAY | VT_UI1;
  value.Get()->parray = array;  // the value owns it now

  const HRESULT hr = PutThermalProperty(value.Value());
  return {FAILED(hr) ? BlockWriteStep::PropertyFailed : BlockWriteStep::Written, hr};
}

int LogLine(void*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = WriteLogV(format, args);
  va_end(args);
  return written;
}

const FirmwareChannel kChannel = {
    .context = nullptr,
    .readBlock = ReadBlock,
    .writeBlock = WriteBlock,
    .writeLogF = LogLine,
};

}  // namespace

// Refers into Thermal, so it follows later reads and resets without being assigned.
const int32_t& AccelerometerSupported = Thermal.accelerometerSupported;

int32_t InitThermalControl() { return ValidateThermalBlock(kChannel, &Thermal); }

HRESULT GetThermalControl(uint8_t* destination) { return ReadThermalBlock(kChannel, destination); }

int SetAmbriskMode(int32_t mode) { return WriteAmbriskMode(kChannel, &Thermal, mode) ? 1 : 0; }

int32_t GetAmbriskMode() { return Thermal.currentMode; }

bool ModeIsKnown() { return Thermal.currentModeKnown != 0; }

void ResetThermalControl() { ResetThermalState(&Thermal); }
