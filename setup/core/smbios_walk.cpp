#include "smbios_walk.h"

#include <cstring>

namespace {

constexpr uint8_t kOemStrings = 11;
constexpr uint8_t kCoolingDevice = 27;
constexpr uint8_t kEndOfTable = 127;

// Every structure starts with type, length and a 16-bit handle; its
// formatted area is never shorter.
constexpr size_t kStructureHeaderSize = 4;

constexpr char kBuildIdPrefix[] = "BUILDID#";
constexpr size_t kBuildIdPrefixLength = sizeof kBuildIdPrefix - 1;

enum class BuildTest { NotABuildId, NewBuild, OldBuild };

// The string's character at index, or 0 behind its end.
int CharAt(const uint8_t* text, size_t length, size_t index) {
  return index < length ? text[index] : 0;
}

// "BUILDID#" then two characters c1 c2 that spell the year YY as
// 10 * c1 + c2 - 528. Up to 16, and 17 followed by "WW1", are older builds.
BuildTest TestBuildId(const uint8_t* text, size_t length) {
  if (length < kBuildIdPrefixLength || memcmp(text, kBuildIdPrefix, kBuildIdPrefixLength) != 0) {
    return BuildTest::NotABuildId;
  }
  int year = 10 * CharAt(text, length, 8) + CharAt(text, length, 9) - 528;
  if (year < 17) return BuildTest::OldBuild;
  if (year == 17 && CharAt(text, length, 10) == 'W' && CharAt(text, length, 11) == 'W' &&
      CharAt(text, length, 12) == '1') {
    return BuildTest::OldBuild;
  }
  return BuildTest::NewBuild;
}

// Tests the strings of one structure's string-set, which starts at s with a
// non-empty string. Gives the offset of the next structure, or 0 when the walk
// ends here: at an older build, or where a string or the set's closing NUL
// would lie beyond the end.
size_t WalkStrings(const uint8_t* area, size_t length, size_t s, uint8_t type, SmbiosVerdict* v) {
  size_t q = s;
  for (;;) {
    const void* nul = memchr(area + q, 0, length - q);
    if (nul == nullptr) return 0;
    size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - area);
    if (type == kOemStrings) {
      BuildTest test = TestBuildId(area + q, end - q);
      if (test == BuildTest::OldBuild) {
        v->oldBuild = true;
        v->buildId = area + q;
        v->buildIdLength = end - q;
        return 0;
      }
      if (test == BuildTest::NewBuild && !v->newBuild) {
        v->newBuild = true;
        v->buildId = area + q;
        v->buildIdLength = end - q;
      }
    }
    q = end + 1;
    if (q >= length) return 0;
    if (area[q] == 0) return q + 1;
  }
}

}  // namespace

SmbiosVerdict WalkSmbiosStructures(const uint8_t* area, size_t length) {
  SmbiosVerdict v = {false, false, false, false, nullptr, 0};
  if (area == nullptr) length = 0;
  size_t p = 0;
  while (p < length) {
    uint8_t type = area[p];
    if (type == kEndOfTable) break;
    if (type == kCoolingDevice) v.coolingDevice = true;
    if (length - p < 2) break;  // the length byte lies beyond the end
    size_t formatted = area[p + 1];
    // A formatted area shorter than the structure header is malformed; one
    // that runs past the end is cut off. Either ends the walk.
    if (formatted < kStructureHeaderSize || formatted > length - p) break;

    size_t s = p + formatted;
    if (s >= length) break;  // the string-set lies beyond the end
    if (area[s] == 0) {
      // No strings: the set is closed by a second NUL, where there is one.
      p = (s + 1 < length && area[s + 1] == 0) ? s + 2 : s + 1;
      continue;
    }
    // Each step moves past at least the formatted area and one string.
    p = WalkStrings(area, length, s, type, &v);
    if (p == 0) break;
  }
  v.fanless = !v.oldBuild && v.newBuild && !v.coolingDevice;
  return v;
}

SmbiosVerdict WalkSmbiosTable(const uint8_t* table, size_t size) {
  if (table == nullptr || size < kSmbiosHeaderSize) return WalkSmbiosStructures(nullptr, 0);
  uint32_t declared = uint32_t(table[4]) | uint32_t(table[5]) << 8 | uint32_t(table[6]) << 16 |
                      uint32_t(table[7]) << 24;
  size_t available = size - kSmbiosHeaderSize;
  size_t length = declared < available ? declared : available;
  return WalkSmbiosStructures(table + kSmbiosHeaderSize, length);
}

bool IsFanlessSystem(const SmbiosTable* table) {
  return WalkSmbiosTable(table->data, table->size).fanless;
}
