// The firmware answers every read and every write as the input says: reads
// that fail, values of any type and element count, writes it refuses. The
// program's side is the block rules called in the order the thermal control
// calls them: read and validate (start-up, console connect), and for a mode
// change or a repair, store the pair, refresh bytes 0 and 3 from a new read,
// write. A model of the same rules, kept as separate fields, says after every
// step what the result, the current mode and the feature flag must be, and
// which exact block must have gone to the firmware. Every block sent holds a
// valid pair, and the current mode is only ever 0 or 1.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exact_buffer.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "thermal_block.h"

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

// ---- the program, through the block rules ---------------------------------

struct Program {
  std::unique_ptr<uint8_t[]> shared = ExactArray<uint8_t>(kBlockSize);
  int32_t current = 0;
  int32_t feature = 0;
  std::vector<Bytes> sent;

  Program() { memset(shared.get(), 0, kBlockSize); }

  // false when the read failed; a value that is no block leaves destination.
  bool Read(const Answer& a, uint8_t* destination) {
    if (a.fails) return false;
    if (!IsBlockValue(a.type, a.elements.size())) return true;
    auto elements = ExactBytes(a.elements);
    FUZZ_CHECK(DecodeBlockValue(a.type, elements.get(), a.elements.size(), destination));
    return true;
  }

  bool Write(const Answer& refresh, bool refused) {
    auto fresh = ExactArray<uint8_t>(kBlockSize);
    memcpy(fresh.get(), shared.get(), kBlockSize);
    Read(refresh, fresh.get());  // a failed refresh keeps the last known bytes
    TakeFirmwareBytes(shared.get(), fresh.get());
    Bytes b;
    memcpy(b.data(), shared.get(), kBlockSize);
    sent.push_back(b);
    return !refused;
  }

  int SetMode(int32_t mode, const Answer& refresh, bool refused) {
    StoreModePair(shared.get(), mode);
    if (!Write(refresh, refused)) return 0;
    current = mode == 1 ? 1 : 0;
    return 1;
  }

  int32_t Init(const Answer& read, ByteReader* in) {
    if (!Read(read, shared.get())) return -1;
    feature = FeatureSupported(shared.get());
    switch (ClassifyModePair(shared.get())) {
      case ModePair::On:
        current = 1;
        return 1;
      case ModePair::Off:
        current = 0;
        return 0;
      case ModePair::Invalid:
        break;
    }
    const Answer refresh = TakeAnswer(in);
    SetMode(1, refresh, TakeRefusal(in));
    return 1;
  }
};

// ---- the model --------------------------------------------------------------

struct Model {
  uint8_t flags = 0, mobile = 0, stationary = 0, reserved = 0;
  int32_t mode = 0;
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
      return 1;
    }
    if (mobile == 0 && stationary == 0) {
      mode = 0;
      return 0;
    }
    SetMode(1, refresh, refused);  // repaired to On, whatever the write gives
    return 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  Program program;
  Model model;
  for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
    const uint8_t op = in.Take8();
    if ((op & 1) == 0) {
      const Answer read = TakeAnswer(&in);
      // The program takes the repair's answers from the input only when it
      // repairs; the model is handed the same ones.
      ByteReader repair = in;
      const int32_t got = program.Init(read, &in);
      const Answer refresh = TakeAnswer(&repair);
      const bool refused = TakeRefusal(&repair);
      FUZZ_CHECK(got == model.Init(read, refresh, refused));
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
      FUZZ_CHECK(program.SetMode(mode, refresh, refused) == model.SetMode(mode, refresh, refused));
    }
    FUZZ_CHECK(program.current == model.mode);
    FUZZ_CHECK(program.current == 0 || program.current == 1);
    FUZZ_CHECK(program.feature == model.feature);
    FUZZ_CHECK(program.sent == model.sent);
    for (const Bytes& b : program.sent) FUZZ_CHECK(b[2] == 0 && (b[1] == 0 || b[1] == 1));
  }
  return 0;
}
