// The firmware answers every read and every write as the input says: reads
// that fail, values of any type and element count, writes it refuses. The
// program's side is the thermal sequence itself (ValidateThermalBlock and
// WriteAmbriskMode) over the recording firmware fake, which hands out those
// answers. A model of the same rules, kept as separate fields, says after
// every step what the result, the current mode and the feature flag must be,
// and which exact block must have gone to the firmware. Every block sent
// holds a valid pair, and the current mode is only ever 0 or 1.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "firmware_channel_fake.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "thermal_block.h"
#include "thermal_sequence.h"

namespace {

using Bytes = std::array<uint8_t, kBlockSize>;

struct Answer {
  bool fails;
  uint16_t type;
  std::string elements;
};

// One byte: bit 0 the read fails; bits 1-2 the type (byte array, empty,
// any 16-bit code that follows, byte array); bits 3-7 the element count,
// whose bytes follow.
Answer TakeAnswer(ByteReader* in) {
  const uint8_t a = in->Take8();
  Answer answer;
  answer.fails = (a & 1) != 0;
  switch ((a >> 1) & 3) {
    case 1:
      answer.type = kEmptyValueType;
      break;
    case 2:
      answer.type = in->Take16();
      break;
    default:
      answer.type = kBlockValueType;
  }
  answer.elements = in->TakeBytes(a >> 3);
  return answer;
}

bool TakeRefusal(ByteReader* in) { return (in->Take8() & 1) != 0; }

// ---- the program: the real sequence over the recording firmware fake -----

// The fake's answer to a read for one answer of the input: its own elements,
// in a buffer of exactly their size.
FakeReadAnswer FakeAnswer(const Answer& a) {
  FakeReadAnswer fake;
  fake.result = a.fails ? static_cast<int32_t>(0x80004005u) : 0;
  fake.type = a.type;
  fake.ownElements = true;
  fake.elements = a.elements;
  return fake;
}

constexpr int32_t kRefused = static_cast<int32_t>(0x8000FFFFu);

// ---- the model --------------------------------------------------------------

struct Model {
  uint8_t flags = 0, mobile = 0, stationary = 0, reserved = 0;
  int32_t mode = 0;
  int32_t known = 0;  // the firmware's mode is known
  int32_t feature = 0;
  std::vector<Bytes> sent;

  static bool IsBlock(const Answer& a) {
    return !a.fails && a.type == 0x2011 && a.elements.size() >= 4;
  }
  static uint8_t At(const Answer& a, size_t i) { return static_cast<uint8_t>(a.elements[i]); }

  bool Write(const Answer& refresh, bool refused) {
    if (IsBlock(refresh)) {
      flags = At(refresh, 0);
      reserved = At(refresh, 3);
    }
    sent.push_back(Bytes{flags, mobile, stationary, reserved});
    return !refused;
  }

  int SetMode(int32_t requested, const Answer& refresh, bool refused) {
    const bool on = requested == 1;
    mobile = on ? 1 : 0;
    stationary = 0;
    if (!Write(refresh, refused)) return 0;
    mode = on ? 1 : 0;
    known = 1;
    return 1;
  }

  int32_t Init(const Answer& read, const Answer& refresh, bool refused) {
    if (read.fails) return -1;
    if (IsBlock(read)) {
      flags = At(read, 0);
      mobile = At(read, 1);
      stationary = At(read, 2);
      reserved = At(read, 3);
    }
    feature = flags & 1;
    if (mobile == 1 && stationary == 0) {
      mode = 1;
      known = 1;
      return 1;
    }
    if (mobile == 0 && stationary == 0) {
      mode = 0;
      known = 1;
      return 0;
    }
    known = 0;
    SetMode(1, refresh, refused);  // repaired to On, whatever the write gives
    return 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  FirmwareChannelFake fw;
  const FirmwareChannel channel = fw.Channel();
  ThermalState state;
  ResetThermalState(&state);
  Model model;
  for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
    const uint8_t op = in.Take8();
    fw.reads.clear();
    fw.writes.clear();
    fw.readsTaken = fw.writesTaken = 0;
    size_t readsUsed, writesUsed;
    if ((op & 1) == 0) {
      // A read, and the refresh and refusal a repair would use.
      const Answer read = TakeAnswer(&in);
      const Answer refresh = TakeAnswer(&in);
      const bool refused = TakeRefusal(&in);
      fw.reads = {FakeAnswer(read), FakeAnswer(refresh)};
      fw.writes = {refused ? kRefused : 0};
      const size_t sentBefore = model.sent.size();
      FUZZ_CHECK(ValidateThermalBlock(channel, &state) == model.Init(read, refresh, refused));
      const bool repaired = model.sent.size() != sentBefore;
      readsUsed = repaired ? 2 : 1;
      writesUsed = repaired ? 1 : 0;
    } else {
      int32_t mode;
      switch ((op >> 1) & 3) {
        case 0:
          mode = 0;
          break;
        case 1:
          mode = 1;
          break;
        case 2:
          mode = -1;
          break;
        default:
          mode = in.TakeInt32();
      }
      const Answer refresh = TakeAnswer(&in);
      const bool refused = TakeRefusal(&in);
      fw.reads = {FakeAnswer(refresh)};
      fw.writes = {refused ? kRefused : 0};
      FUZZ_CHECK(WriteAmbriskMode(channel, &state, mode) ==
                 (model.SetMode(mode, refresh, refused) == 1));
      readsUsed = writesUsed = 1;
    }
    FUZZ_CHECK(fw.readsTaken == readsUsed);
    FUZZ_CHECK(fw.writesTaken == writesUsed);
    FUZZ_CHECK(state.currentMode == model.mode);
    FUZZ_CHECK(state.currentMode == 0 || state.currentMode == 1);
    FUZZ_CHECK(state.currentModeKnown == model.known);
    FUZZ_CHECK(state.accelerometerSupported == model.feature);
    FUZZ_CHECK(fw.sent.size() == model.sent.size());
    for (size_t i = 0; i < fw.sent.size(); ++i) FUZZ_CHECK(fw.sent[i] == model.sent[i]);
    for (const Bytes& b : fw.sent) FUZZ_CHECK(b[2] == 0 && (b[1] == 0 || b[1] == 1));
  }
  return 0;
}
