#include "thermal_sequence.h"

#include <cstring>

namespace {

// Logs a line with an HRESULT, printed as an unsigned 32-bit number.
void LogResult(const ThermalOperations& ops, const char* format, int32_t result) {
  ops.writeLogF(format, static_cast<unsigned long>(static_cast<uint32_t>(result)));
}

}  // namespace

void ResetThermalState(ThermalState* state) { memset(state, 0, sizeof *state); }

int32_t GetThermalControl(const ThermalOperations& ops, uint8_t destination[kBlockSize]) {
  ops.enterApartment();
  uint16_t type = kEmptyValueType;
  size_t count = 0;
  int32_t hr = ops.getProperty(&type, &count);
  if (hr < 0) {
    LogResult(ops, "GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x%08lX\n", hr);
  } else if (!IsBlockValue(type, count)) {
    // Also an array too short to hold a block: nothing beyond it is read.
    ops.writeLogF(
        "GetThermalControl(): varOut Variant type is out of spec (varOut.vt = 0x%X). "
        "Should be VT_ARRAY | VT_UT1\n",
        static_cast<unsigned>(type));
  } else {
    hr = ops.copyBlock(destination);
    if (hr < 0) {
      LogResult(ops, "GetThermalControl(): Failed in SafeArrayAccessData (0x%08lX)\n", hr);
    }
  }
  ops.leaveApartment();
  ops.clearRead();
  return hr;
}

int32_t SetThermalControl(const ThermalOperations& ops, ThermalState* state, int32_t mode) {
  StoreModePair(state->shared, mode);

  uint8_t fresh[kBlockSize];
  memcpy(fresh, state->shared, kBlockSize);
  GetThermalControl(ops, fresh);  // logs its own failure; the last known bytes stay
  TakeFirmwareBytes(state->shared, fresh);

  ops.enterApartment();
  // Without a complete array nothing is sent: an empty value would reach the
  // firmware as a write of no block at all.
  int32_t rc;
  if (!ops.createArray()) {
    ops.writeLogF("SetThermalControl(): Out of memory. Failed in SafeArrayCreate().\n");
    rc = kOutOfMemory;
  } else {
    rc = ops.fillArray(state->shared);
    if (rc < 0) {
      LogResult(ops, "SetThermalControl(): SafeArrayAccessData() Failed 0x%08lX\n", rc);
    } else {
      rc = ops.putProperty();
      if (rc < 0) {
        LogResult(ops, "SetThermalControl(): Set Diags.ThermalControl failed 0x%08lX\n", rc);
      }
    }
  }
  ops.leaveApartment();
  ops.clearWrite();
  return rc;
}

int SetAmbriskMode(const ThermalOperations& ops, ThermalState* state, int32_t mode) {
  const int32_t rc = SetThermalControl(ops, state, mode);
  if (rc >= 0) {
    state->currentMode = mode == 1 ? 1 : 0;  // what was written, whatever the caller passed
    state->currentModeKnown = 1;
    return 1;
  }
  LogResult(ops, "SetAmbriskMode(): SetThermalControl() failed 0x%08lX\n", rc);
  return 0;
}

int32_t InitThermalControl(const ThermalOperations& ops, ThermalState* state) {
  if (GetThermalControl(ops, state->shared) < 0) return -1;
  state->accelerometerSupported = FeatureSupported(state->shared);

  switch (ClassifyModePair(state->shared)) {
    case ModePair::On:
      state->currentMode = 1;
      state->currentModeKnown = 1;
      return 1;
    case ModePair::Off:
      state->currentMode = 0;
      state->currentModeKnown = 1;
      return 0;
    case ModePair::Invalid:
      break;
  }

  ops.writeLogF(
      "InitThermalControl(): BIOS returned invalid Ambrisk 2.0 Mode (byte1-0x%X, "
      "byte2(mobile)-0x%X, byte3(stationary)-0x%X. Set to default (On) mode.\n",
      static_cast<unsigned>(state->shared[0]), static_cast<unsigned>(state->shared[1]),
      static_cast<unsigned>(state->shared[2]));
  // Until the repair is accepted, the firmware's mode is not known.
  state->currentModeKnown = 0;
  SetAmbriskMode(ops, state, 1);
  return 1;
}
