#include "thermal_sequence.h"

#include <cstring>

namespace {

// Logs a line with an HRESULT, printed as an unsigned 32-bit number.
void LogResult(const FirmwareChannel& channel, const char* format, int32_t result) {
  channel.writeLogF(channel.context, format,
                    static_cast<unsigned long>(static_cast<uint32_t>(result)));
}

}  // namespace

void ResetThermalState(ThermalState* state) { memset(state, 0, sizeof *state); }

int32_t ReadThermalBlock(const FirmwareChannel& channel, uint8_t destination[kBlockSize]) {
  const BlockRead read = channel.readBlock(channel.context, destination);
  switch (read.step) {
    case BlockReadStep::Copied:
      break;
    case BlockReadStep::PropertyFailed:
      LogResult(channel, "GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x%08lX\n",
                read.result);
      break;
    case BlockReadStep::NotABlock:
      // Also an array too short to hold a block: nothing beyond it is read.
      channel.writeLogF(channel.context,
                        "GetThermalControl(): varOut Variant type is out of spec (varOut.vt = "
                        "0x%X). Should be VT_ARRAY | VT_UT1\n",
                        static_cast<unsigned>(read.valueType));
      break;
    case BlockReadStep::DataOutOfReach:
      LogResult(channel, "GetThermalControl(): Failed in SafeArrayAccessData (0x%08lX)\n",
                read.result);
      break;
  }
  return read.result;
}

int32_t WriteThermalBlock(const FirmwareChannel& channel, ThermalState* state, int32_t mode) {
  StoreModePair(state->shared, mode);

  uint8_t fresh[kBlockSize];
  memcpy(fresh, state->shared, kBlockSize);
  ReadThermalBlock(channel, fresh);  // logs its own failure; the last known bytes stay
  TakeFirmwareBytes(state->shared, fresh);

  // Without a complete array nothing is sent: an empty value would reach the
  // firmware as a write of no block at all.
  const BlockWrite write = channel.writeBlock(channel.context, state->shared);
  switch (write.step) {
    case BlockWriteStep::Written:
      return write.result;
    case BlockWriteStep::NoArray:
      channel.writeLogF(channel.context,
                        "SetThermalControl(): Out of memory. Failed in SafeArrayCreate().\n");
      return kOutOfMemory;
    case BlockWriteStep::DataOutOfReach:
      LogResult(channel, "SetThermalControl(): SafeArrayAccessData() Failed 0x%08lX\n",
                write.result);
      return write.result;
    case BlockWriteStep::PropertyFailed:
      LogResult(channel, "SetThermalControl(): Set Diags.ThermalControl failed 0x%08lX\n",
                write.result);
      return write.result;
  }
  return write.result;
}

bool WriteAmbriskMode(const FirmwareChannel& channel, ThermalState* state, int32_t mode) {
  const int32_t rc = WriteThermalBlock(channel, state, mode);
  if (rc >= 0) {
    state->currentMode = mode == 1 ? 1 : 0;  // what was written, whatever the caller passed
    state->currentModeKnown = 1;
    return true;
  }
  LogResult(channel, "SetAmbriskMode(): SetThermalControl() failed 0x%08lX\n", rc);
  return false;
}

int32_t ValidateThermalBlock(const FirmwareChannel& channel, ThermalState* state) {
  if (ReadThermalBlock(channel, state->shared) < 0) return -1;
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

  channel.writeLogF(channel.context,
                    "InitThermalControl(): BIOS returned invalid Ambrisk 2.0 Mode (byte1-0x%X, "
                    "byte2(mobile)-0x%X, byte3(stationary)-0x%X. Set to default (On) mode.\n",
                    static_cast<unsigned>(state->shared[0]),
                    static_cast<unsigned>(state->shared[1]),
                    static_cast<unsigned>(state->shared[2]));
  // Until the repair is accepted, the firmware's mode is not known.
  state->currentModeKnown = 0;
  WriteAmbriskMode(channel, state, 1);
  return 1;
}
