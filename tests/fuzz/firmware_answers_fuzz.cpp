// The firmware answers every read and every write as the input says: reads
// that fail, values of any type and element count, writes it refuses. The
// program's side is the thermal sequence itself (InitThermalControl and
// SetAmbriskMode) over a channel that hands out those answers. A model of the same rules, kept as
// separate fields, says after every step what the result, the current mode and the feature flag
// must be, and which exact block must have gone to the firmware. Every block sent holds a valid
// pair, and the current mode is only ever 0 or 1.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exact_buffer.h"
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

// ---- the program: the real sequence over a channel that gives the answers --

// The answers a step may use, in the order the sequence asks for them; the
// channel hands them out and records what was written.
struct Channel {
  std::vector<Answer> reads;
  std::vector<bool> refusals;
  size_t readsTaken = 0, refusalsTaken = 0;
  const Answer* current = nullptr;
  std::unique_ptr<uint8_t[]> elements;
  uint8_t filled[kBlockSize] = {};
  std::vector<Bytes> sent;
  int apartments = 0;
};

Channel* C = nullptr;

void Enter() { ++C->apartments; }
void Leave() { FUZZ_CHECK(--C->apartments >= 0); }
int32_t Get(uint16_t* type, size_t* count) {
  FUZZ_CHECK(C->apartments == 1);
  FUZZ_CHECK(C->readsTaken < C->reads.size());
  C->current = &C->reads[C->readsTaken++];
  *type = C->current->type;
  *count = (C->current->type & 0x2000) ? C->current->elements.size() : 0;
  C->elements = ExactBytes(C->current->elements);
  return C->current->fails ? static_cast<int32_t>(0x80004005u) : 0;
}
int32_t Copy(uint8_t destination[kBlockSize]) {
  // Only a value the sequence has checked reaches here; the exact copy of
  // its elements lets ASan see a read beyond them.
  FUZZ_CHECK(DecodeBlockValue(C->current->type, C->elements.get(), C->current->elements.size(),
                              destination));
  return 0;
}
void ClearRead() { C->elements.reset(); }
bool Create() { return true; }
int32_t Fill(const uint8_t block[kBlockSize]) {
  memcpy(C->filled, block, kBlockSize);
  return 0;
}
int32_t Put() {
  FUZZ_CHECK(C->apartments == 1);
  FUZZ_CHECK(C->refusalsTaken < C->refusals.size());
  Bytes b;
  memcpy(b.data(), C->filled, kBlockSize);
  C->sent.push_back(b);
  return C->refusals[C->refusalsTaken++] ? static_cast<int32_t>(0x8000FFFFu) : 0;
}
void ClearWrite() {}
int Log(const char*, ...) { return 1; }

const ThermalOperations kOps = {Enter,  Leave, Get, Copy,       ClearRead,
                                Create, Fill,  Put, ClearWrite, Log};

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
  Channel channel;
  C = &channel;
  ThermalState state;
  ResetThermalState(&state);
  Model model;
  for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
    const uint8_t op = in.Take8();
    channel.reads.clear();
    channel.refusals.clear();
    channel.readsTaken = channel.refusalsTaken = 0;
    size_t readsUsed, refusalsUsed;
    if ((op & 1) == 0) {
      // A read, and the refresh and refusal a repair would use.
      const Answer read = TakeAnswer(&in);
      const Answer refresh = TakeAnswer(&in);
      const bool refused = TakeRefusal(&in);
      channel.reads = {read, refresh};
      channel.refusals = {refused};
      const size_t sentBefore = model.sent.size();
      FUZZ_CHECK(InitThermalControl(kOps, &state) == model.Init(read, refresh, refused));
      const bool repaired = model.sent.size() != sentBefore;
      readsUsed = repaired ? 2 : 1;
      refusalsUsed = repaired ? 1 : 0;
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
      channel.reads = {refresh};
      channel.refusals = {refused};
      FUZZ_CHECK(SetAmbriskMode(kOps, &state, mode) == model.SetMode(mode, refresh, refused));
      readsUsed = refusalsUsed = 1;
    }
    FUZZ_CHECK(channel.readsTaken == readsUsed);
    FUZZ_CHECK(channel.refusalsTaken == refusalsUsed);
    FUZZ_CHECK(channel.apartments == 0);
    FUZZ_CHECK(state.currentMode == model.mode);
    FUZZ_CHECK(state.currentMode == 0 || state.currentMode == 1);
    FUZZ_CHECK(state.currentModeKnown == model.known);
    FUZZ_CHECK(state.accelerometerSupported == model.feature);
    FUZZ_CHECK(channel.sent == model.sent);
    for (const Bytes& b : channel.sent) FUZZ_CHECK(b[2] == 0 && (b[1] == 0 || b[1] == 1));
  }
  C = nullptr;
  return 0;
}
