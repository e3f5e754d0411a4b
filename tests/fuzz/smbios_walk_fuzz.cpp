// The SMBIOS walk over any bytes, in both forms the core takes: as a table
// the firmware table provider delivers (the 8-byte header, its Length, then
// the structures) and as bare structures. Each walk reads an exact-size heap
// copy; in the table form the bytes behind the header's Length are poisoned
// as well, so ASan reports a read beyond the end of the structure area, not
// only beyond the block. IsFanlessSystem over the same block agrees with the
// table walk. Every verdict must equal a reference walk written from the
// rules, index by index, with every read through one bounded accessor:
//   - a structure is its type, its formatted length (the 4-byte header
//     included), the formatted area, then the string-set: NUL-terminated
//     strings closed by one more NUL, or two NULs when there are none (one
//     NUL alone is taken as an empty set, the next structure right behind);
//   - End-of-Table (127) ends the walk; a Cooling Device (27) is noted as
//     soon as its type byte is seen;
//   - in OEM Strings (11) a string that begins with "BUILDID#" gives
//     N = 10 c1 + c2 - 528 from its 9th and 10th bytes (0 behind its end);
//     N < 17, or N = 17 with "WW1" behind, is an older build and ends the
//     walk at once; anything else is a recent build;
//   - a type, length byte, formatted area or string-set that would lie past
//     the end, a string without its NUL, and a formatted length below the
//     4-byte header end the walk as the end of the data does;
//   - every step moves forward;
//   - fanless = a recent build, no cooling device and no older build; the
//     build identifier reported is the older one that ended the walk, else
//     the first recent one, and it lies inside the structure area.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "exact_buffer.h"
#include "fuzz_check.h"
#include "smbios_walk.h"

namespace {

class Area {
 public:
  Area(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
  // The byte at i, or -1 at and behind the end.
  int At(size_t i) const { return i < length_ ? bytes_[i] : -1; }
  size_t Length() const { return length_; }

 private:
  const uint8_t* bytes_;
  size_t length_;
};

struct Reference {
  bool fanless = false;
  bool coolingDevice = false;
  bool newBuild = false;
  bool oldBuild = false;
  bool hasBuildId = false;
  size_t buildIdOffset = 0;
  size_t buildIdLength = 0;
};

enum class Build { None, Recent, Older };

Build TestString(const std::string& s) {
  if (s.size() < 8 || s.compare(0, 8, "BUILDID#") != 0) return Build::None;
  const int c1 = s.size() > 8 ? static_cast<uint8_t>(s[8]) : 0;
  const int c2 = s.size() > 9 ? static_cast<uint8_t>(s[9]) : 0;
  const int n = 10 * c1 + c2 - 528;
  if (n < 17) return Build::Older;
  if (n == 17 && s.size() >= 13 && s.substr(10, 3) == "WW1") return Build::Older;
  return Build::Recent;
}

Reference ReferenceWalk(const Area& a) {
  Reference r;
  size_t p = 0;
  bool walking = true;
  while (walking && a.At(p) >= 0) {
    const int type = a.At(p);
    if (type == 127) break;
    if (type == 27) r.coolingDevice = true;
    const int formatted = a.At(p + 1);
    if (formatted < 4) break;  // beyond the end (-1), or shorter than the header
    const size_t s = p + static_cast<size_t>(formatted);
    if (a.At(s) < 0) break;
    size_t next = 0;
    if (a.At(s) == 0) {
      next = a.At(s + 1) == 0 ? s + 2 : s + 1;
    } else {
      size_t q = s;
      for (;;) {
        size_t e = q;
        while (a.At(e) > 0) ++e;
        if (a.At(e) < 0) {  // no NUL before the end: the string is not tested
          walking = false;
          break;
        }
        if (type == 11) {
          std::string text;
          for (size_t i = q; i < e; ++i) text.push_back(static_cast<char>(a.At(i)));
          const Build b = TestString(text);
          if (b == Build::Older) {
            r.oldBuild = true;
            r.hasBuildId = true;
            r.buildIdOffset = q;
            r.buildIdLength = e - q;
            walking = false;
            break;
          }
          if (b == Build::Recent && !r.newBuild) {
            r.newBuild = true;
            r.hasBuildId = true;
            r.buildIdOffset = q;
            r.buildIdLength = e - q;
          }
        }
        q = e + 1;
        if (a.At(q) < 0) {  // the set is not closed before the end
          walking = false;
          break;
        }
        if (a.At(q) == 0) {
          next = q + 1;
          break;
        }
      }
    }
    if (!walking) break;
    FUZZ_CHECK(next > p);
    p = next;
  }
  r.fanless = r.newBuild && !r.coolingDevice && !r.oldBuild;
  return r;
}

void CheckVerdict(const SmbiosVerdict& v, const uint8_t* area, size_t length) {
  const Reference r = ReferenceWalk(Area(area, length));
  FUZZ_CHECK(v.fanless == r.fanless);
  FUZZ_CHECK(v.coolingDevice == r.coolingDevice);
  FUZZ_CHECK(v.newBuild == r.newBuild);
  FUZZ_CHECK(v.oldBuild == r.oldBuild);
  FUZZ_CHECK((v.buildId != nullptr) == r.hasBuildId);
  if (v.buildId != nullptr) {
    FUZZ_CHECK(v.buildId == area + r.buildIdOffset);
    FUZZ_CHECK(v.buildIdLength == r.buildIdLength);
    FUZZ_CHECK(r.buildIdOffset + r.buildIdLength < length &&
               area[r.buildIdOffset + r.buildIdLength] == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // Bare structures: the whole input is the structure area.
  {
    auto block = ExactBytes(bytes);
    CheckVerdict(WalkSmbiosStructures(block.get(), size), block.get(), size);
  }

  // The provider's table: the header's Length bounds the area, and so does
  // the size delivered.
  auto block = ExactBytes(bytes);
  size_t length = 0;
  if (size >= kSmbiosHeaderSize) {
    const uint32_t declared = uint32_t{data[4]} | uint32_t{data[5]} << 8 | uint32_t{data[6]} << 16 |
                              uint32_t{data[7]} << 24;
    length = size - kSmbiosHeaderSize;
    if (declared < length) length = declared;
  }
  const size_t used = size < kSmbiosHeaderSize ? size : kSmbiosHeaderSize + length;
  ASAN_POISON_MEMORY_REGION(block.get() + used, size - used);
  const SmbiosVerdict v = WalkSmbiosTable(block.get(), size);
  if (size < kSmbiosHeaderSize) {
    FUZZ_CHECK(!v.fanless && !v.coolingDevice && !v.newBuild && !v.oldBuild &&
               v.buildId == nullptr);
  } else {
    CheckVerdict(v, block.get() + kSmbiosHeaderSize, length);
  }

  SmbiosTable table = {};
  table.data = block.get();
  table.size = static_cast<uint32_t>(size);
  FUZZ_CHECK(IsFanlessSystem(&table) == v.fanless);
  ASAN_UNPOISON_MEMORY_REGION(block.get() + used, size - used);
  return 0;
}
