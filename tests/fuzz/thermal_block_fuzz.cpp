// The rules of the four-byte thermal-control record on any bytes, against a
// model written from them: (byte 1, byte 2) = (1, 0) is On, (0, 0) Off, every
// other pair invalid, bytes 0 and 3 taking no part; the feature bit is bit 0
// of byte 0; a stored mode sets bytes 1 and 2 only; a write takes bytes 0 and
// 3 from the fresh read and nothing else; a property value carries a block
// only as a byte array (0x2011) of at least four elements, and nothing beyond
// its elements is read. Every block lives in a heap array of exactly four
// bytes, every property value in one of exactly its element count.
#include <cstdint>
#include <cstring>

#include "exact_buffer.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "thermal_block.h"

namespace {

using Block = std::unique_ptr<uint8_t[]>;

Block MakeBlock(ByteReader* in) {
  Block b = ExactArray<uint8_t>(kBlockSize);
  for (size_t i = 0; i < kBlockSize; ++i) b[i] = in->Take8();
  return b;
}

bool Same(const uint8_t* a, const uint8_t* b) { return memcmp(a, b, kBlockSize) == 0; }

ModePair ModelPair(uint8_t mobile, uint8_t stationary) {
  if (mobile == 1 && stationary == 0) return ModePair::On;
  if (mobile == 0 && stationary == 0) return ModePair::Off;
  return ModePair::Invalid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  Block block = MakeBlock(&in);
  Block fresh = MakeBlock(&in);
  const int32_t mode = in.TakeInt32();
  const uint16_t type = in.Take16();
  const std::string value = in.Rest();

  // Classification and the feature bit.
  const ModePair pair = ClassifyModePair(block.get());
  FUZZ_CHECK(pair == ModelPair(block[1], block[2]));
  Block other = ExactArray<uint8_t>(kBlockSize);
  memcpy(other.get(), block.get(), kBlockSize);
  other[0] = static_cast<uint8_t>(~block[0]);
  other[3] = static_cast<uint8_t>(block[3] + 1);
  FUZZ_CHECK(ClassifyModePair(other.get()) == pair);
  FUZZ_CHECK(FeatureSupported(block.get()) == (block[0] & 1));

  // Storing a mode: 1 is On, every other value Off; bytes 0 and 3 stay.
  Block stored = ExactArray<uint8_t>(kBlockSize);
  memcpy(stored.get(), block.get(), kBlockSize);
  StoreModePair(stored.get(), mode);
  FUZZ_CHECK(stored[0] == block[0] && stored[3] == block[3]);
  FUZZ_CHECK(stored[2] == 0);
  FUZZ_CHECK(stored[1] == (mode == 1 ? 1 : 0));
  FUZZ_CHECK(ClassifyModePair(stored.get()) == (mode == 1 ? ModePair::On : ModePair::Off));

  // A write carries the firmware's own bytes and the requested pair.
  Block sent = ExactArray<uint8_t>(kBlockSize);
  memcpy(sent.get(), stored.get(), kBlockSize);
  TakeFirmwareBytes(sent.get(), fresh.get());
  FUZZ_CHECK(sent[0] == fresh[0] && sent[3] == fresh[3]);
  FUZZ_CHECK(sent[1] == stored[1] && sent[2] == stored[2]);

  // Decoding a property value of the given type with the rest as elements.
  const bool carries = type == kBlockValueType && value.size() >= kBlockSize;
  FUZZ_CHECK(IsBlockValue(type, value.size()) == carries);
  auto elements = ExactBytes(value);
  Block destination = ExactArray<uint8_t>(kBlockSize);
  memcpy(destination.get(), block.get(), kBlockSize);
  const bool decoded = DecodeBlockValue(type, elements.get(), value.size(), destination.get());
  FUZZ_CHECK(decoded == carries);
  if (decoded) {
    FUZZ_CHECK(memcmp(destination.get(), value.data(), kBlockSize) == 0);
  } else {
    FUZZ_CHECK(Same(destination.get(), block.get()));
  }
  // No elements at all: never a block, whatever the count says.
  memcpy(destination.get(), block.get(), kBlockSize);
  FUZZ_CHECK(!DecodeBlockValue(type, nullptr, value.size(), destination.get()));
  FUZZ_CHECK(Same(destination.get(), block.get()));
  return 0;
}
