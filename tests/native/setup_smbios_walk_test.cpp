/*
 * Builds SMBIOS tables byte by byte and checks the verdict of the walk over them. A system counts
 * as fanless when a recent build identifier is found in the OEM strings and neither an older one
 * nor a cooling device turns up before the walk ends. Structure and Table assemble the bytes, and
 * WalkTable runs the walk on a heap copy of exact size, so a read past the end shows up under
 * ASan. Check applies this to lists of cases; the last tests look at the single verdict fields and
 * the other entry points.
 */
#include "smbios_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One structure: type, formatted length, a handle, padding up to the
// formatted length, then the string-set (two NULs when there are no strings).
Bytes Structure(uint8_t type, std::initializer_list<std::string> strings, uint8_t formatted = 4) {
  // The two bytes after the length are the handle 0x1234 in little-endian order; no verdict here
  // depends on it.
  Bytes b = {type, formatted, 0x34, 0x12};
  // The length byte keeps the value passed in, but the bytes written never fall below the four
  // that every structure header has.
  b.resize(formatted < 4 ? 4 : formatted, 0);
  for (const std::string& s : strings) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  // Each string brings its own NUL and the set adds one more. Without strings this extra byte
  // makes up the pair, so the next structure starts at the right place.
  if (strings.size() == 0) b.push_back(0);
  b.push_back(0);
  return b;
}

// OEM Strings carry their string count in the formatted area.
Bytes Oem(std::initializer_list<std::string> strings) {
  // Five formatted bytes: the four of the header and the count at offset 4, which the next line
  // fills in.
  Bytes b = Structure(11, strings, 5);
  b[4] = static_cast<uint8_t>(strings.size());
  return b;
}
Bytes Cooling() { return Structure(27, {}, 12); }
Bytes System() { return Structure(1, {"Maker", "Model"}, 27); }
Bytes End() { return Structure(127, {}); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The provider's form: the 8-byte header with Length, then the structures.
Bytes Table(const Bytes& structures, long declared = -1) {
  // A negative value means the true size; other values let a test declare a Length that disagrees
  // with the bytes that follow.
  uint32_t length = declared < 0 ? static_cast<uint32_t>(structures.size()) : uint32_t(declared);
  // Length stands in bytes 4 to 7, lowest byte first: 4096 is stored as 00 10 00 00.
  Bytes t = {0,
             3,
             4,
             0,
             uint8_t(length),
             uint8_t(length >> 8),
             uint8_t(length >> 16),
             uint8_t(length >> 24)};
  t.insert(t.end(), structures.begin(), structures.end());
  return t;
}

struct Walked {
  SmbiosVerdict verdict;
  std::string buildId;  // copied out of the table; "<none>" when none was seen
};

// Walks a copy placed exactly at the end of its own heap block, so that ASan
// reports any read behind the bytes delivered.
Walked WalkTable(const Bytes& table) {
  // An empty table still gets a block of one byte, so the walk receives a valid pointer together
  // with size 0.
  auto block = std::make_unique<uint8_t[]>(table.size() ? table.size() : 1);
  if (!table.empty()) memcpy(block.get(), table.data(), table.size());
  SmbiosVerdict v = WalkSmbiosTable(block.get(), table.size());
  // The identifier points into the block, which is freed on return. It is copied here, and the
  // verdict's own pointer must not be followed by callers.
  std::string id =
      v.buildId ? std::string(reinterpret_cast<const char*>(v.buildId), v.buildIdLength) : "<none>";
  if (v.buildId) {
    // The identifier must lie wholly between the header and the end of the bytes delivered.
    EXPECT_GE(v.buildId, block.get() + kSmbiosHeaderSize);
    EXPECT_LE(v.buildId + v.buildIdLength, block.get() + table.size());
  }
  return {v, id};
}

struct Case {
  const char* name;
  Bytes table;
  bool fanless;
};

void Check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Walked w = WalkTable(c.table);
    EXPECT_EQ(w.verdict.fanless, c.fanless)
        << "build identifier " << w.buildId << ", cooling device " << w.verdict.coolingDevice;
  }
}

}  // namespace

TEST(SmbiosWalk, BuildIdentifierAndCoolingDevice) {
  // The position of the cooling device does not matter as long as it comes before the end-of-table
  // structure; behind that it is not seen. The prefix is case-sensitive and counts only in OEM
  // strings, so BUILDID#15 in a system structure does not spoil the BUILDID#18 after it.
  Check({
      {"Length 0", Table({}), false},
      {"no OEM strings, no cooling device", Table(Join({System(), End()})), false},
      {"OEM strings without a build identifier", Table(Join({Oem({"Maker", "ABC"}), End()})),
       false},
      {"BUILDID#18, no cooling device", Table(Join({System(), Oem({"x", "BUILDID#18ABC"}), End()})),
       true},
      {"BUILDID#99", Table(Join({Oem({"BUILDID#99"}), End()})), true},
      {"cooling device before the OEM strings",
       Table(Join({Cooling(), Oem({"BUILDID#18"}), End()})), false},
      {"cooling device after the OEM strings",
       Table(Join({Oem({"BUILDID#18"}), System(), Cooling(), End()})), false},
      {"cooling device behind the end of table is never seen",
       Table(Join({Oem({"BUILDID#18"}), End(), Cooling()})), true},
      {"no end of table: the data's end ends the walk", Table(Join({Oem({"BUILDID#18"})})), true},
      {"prefix in lower case", Table(Join({Oem({"buildid#18"}), End()})), false},
      {"BUILDID# in another structure type", Table(Join({Structure(2, {"BUILDID#18"}), End()})),
       false},
      {"BUILDID# in the system structure besides a real one",
       Table(Join({Structure(1, {"BUILDID#15"}, 27), Oem({"BUILDID#18"}), End()})), true},
  });
}

TEST(SmbiosWalk, OlderBuildsEndTheWalkAtOnce) {
  // An older build decides at once, even after a recent one. Identifiers compare byte by byte:
  // "BUILDID#1" and the bare prefix sort below "BUILDID#17" and count as old. Above that, only
  // those starting with "BUILDID#17WW1" are still old, so 17WW0, 17WW2 and the shorter 17WW count
  // as recent. The bytes 0xFF must compare as unsigned; as negative characters they would sort
  // below the digits and turn the result to false.
  Check({
      {"BUILDID#16", Table(Join({Oem({"BUILDID#16"}), End()})), false},
      {"BUILDID#16, then BUILDID#18 in a later string",
       Table(Join({Oem({"BUILDID#16", "BUILDID#18"}), End()})), false},
      {"BUILDID#18, then BUILDID#15 in a later string",
       Table(Join({Oem({"BUILDID#18", "BUILDID#15"}), End()})), false},
      {"BUILDID#18, then BUILDID#15 in a later structure",
       Table(Join({Oem({"BUILDID#18"}), Oem({"BUILDID#15"}), End()})), false},
      {"BUILDID#17WW1 followed by anything", Table(Join({Oem({"BUILDID#17WW1-X"}), End()})), false},
      {"BUILDID#17WW1 exactly", Table(Join({Oem({"BUILDID#17WW1"}), End()})), false},
      {"BUILDID#17WW2", Table(Join({Oem({"BUILDID#17WW2"}), End()})), true},
      {"BUILDID#17WW0", Table(Join({Oem({"BUILDID#17WW0"}), End()})), true},
      {"BUILDID#17 alone", Table(Join({Oem({"BUILDID#17"}), End()})), true},
      {"BUILDID#17WW (cut short)", Table(Join({Oem({"BUILDID#17WW"}), End()})), true},
      {"BUILDID#17ww1 (lower case)", Table(Join({Oem({"BUILDID#17ww1"}), End()})), true},
      {"exactly BUILDID#", Table(Join({Oem({"BUILDID#"}), End()})), false},
      {"BUILDID#1", Table(Join({Oem({"BUILDID#1"}), End()})), false},
      {"characters above 0x7F count as their byte values",
       Table(Join({Oem({"BUILDID#\xff\xff"}), End()})), true},
      {"an older build after a cooling device",
       Table(Join({Cooling(), Oem({"BUILDID#16"}), End()})), false},
  });
}

TEST(SmbiosWalk, StructuresWithoutStrings) {
  Bytes singleNul = {1, 4, 0, 0, 0};  // closed by one NUL only: the next one starts right after it
  // If the walk always skipped two NULs, it would swallow the type byte of the next structure and
  // miss the OEM strings in one case, the cooling device in the other.
  Check({
      {"empty string-sets before the OEM strings",
       Table(Join({Structure(4, {}, 20), Structure(0, {}), Oem({"BUILDID#20"}), End()})), true},
      {"a set closed by one NUL", Table(Join({singleNul, Oem({"BUILDID#20"}), End()})), true},
      {"a set closed by one NUL before a cooling device",
       Table(Join({Oem({"BUILDID#20"}), singleNul, Cooling(), End()})), false},
  });
}

TEST(SmbiosWalk, MalformedTablesEndTheWalkAndAreNeverReadPastTheirEnd) {
  Bytes oem = Oem({"BUILDID#18"});
  // A length below 4 cannot even cover the header, and a step of 0 would never move forward, so
  // the walk has to stop there.
  Bytes lengthZero = {0, 0, 0, 0, 0, 0};
  Bytes lengthThree = {0, 3, 0, 0, 0, 0};
  // Declares 40 formatted bytes but supplies 6. The cooling device still counts, because its type
  // byte alone is enough.
  Bytes runsPast = {27, 40, 0, 0, 0, 0};  // formatted area beyond the end
  // For OEM strings the same overrun ends the walk with nothing found, since the strings would
  // start beyond the end.
  Bytes oemRunsPast = {11, 40, 0, 0, 1, 0, 0};
  // The data stops right after the 8, so the identifier has no NUL and is not compared.
  Bytes unterminated = {11, 5, 0, 0, 1, 'B', 'U', 'I', 'L', 'D', 'I', 'D', '#', '1', '8'};
  // Here the string has its NUL and only the one closing the set is absent, so the identifier
  // counts.
  Bytes setNotClosed = {11, 5, 0, 0, 1, 'B', 'U', 'I', 'L', 'D', 'I', 'D', '#', '1', '8', 0};
  // The first string is complete and recent; the second would be an older build but lacks its NUL.
  // Testing it anyway would turn the expected true into false.
  Bytes twoStringsSecondCut = {11,  5,   0, 0,   2,   'B', 'U', 'I', 'L', 'D', 'I', 'D', '#',
                               '1', '8', 0, 'B', 'U', 'I', 'L', 'D', 'I', 'D', '#', '1', '5'};
  // The walk ends at the smaller of the declared Length and the bytes delivered. Dropping the last
  // four bytes of the OEM structure removes "18" and both NULs, so only an unfinished "BUILDID#"
  // is left, which is not tested. A declared Length of 3 cuts into the first header, so nothing is
  // recognised although all the bytes are there.
  Check({
      {"a length byte of 0 ends the walk before the OEM strings",
       Table(Join({lengthZero, oem, End()})), false},
      {"a length byte of 3 ends the walk before the OEM strings",
       Table(Join({lengthThree, oem, End()})), false},
      {"a length byte below 4 after a new build", Table(Join({oem, lengthZero, Cooling()})), true},
      {"only a type byte at the end", Table(Join({oem, Bytes{5}})), true},
      {"a cooling device cut off after its type byte", Table(Join({oem, Bytes{27}})), false},
      {"a cooling device whose formatted area runs past the end", Table(Join({oem, runsPast})),
       false},
      {"OEM strings whose formatted area runs past the end", Table(oemRunsPast), false},
      {"formatted area ending exactly at the end", Table(Join({oem, Bytes{1, 4, 0, 0}})), true},
      {"a build identifier without its NUL at the end is not tested", Table(unterminated), false},
      {"a string-set without its closing NUL: its strings count", Table(setNotClosed), true},
      {"an older build cut off at the end is not tested", Table(twoStringsSecondCut), true},
      {"Length larger than the bytes delivered", Table(Join({oem}), 4096), true},
      {"Length larger, the data cut inside a string",
       Table(Bytes(oem.begin(), oem.end() - 4), 4096), false},
      {"Length smaller: OEM strings behind it are not seen",
       Table(Join({System(), oem, End()}), static_cast<long>(System().size())), false},
      {"Length smaller: a cooling device behind it is not seen",
       Table(Join({oem, Cooling(), End()}), static_cast<long>(oem.size())), true},
      {"Length cuts the OEM strings' formatted area", Table(Join({oem, End()}), 3), false},
      {"zero bytes only", Table(Bytes(64, 0)), false},
  });
}

TEST(SmbiosWalk, EveryStepAdvances) {
  // Thousands of the smallest structures, each of them four bytes and two
  // NULs, then the OEM strings: the walk gets there and stops at the end.
  Bytes many;
  for (int i = 0; i < 5000; ++i) {
    // The types run from 0x80 to 0xE3 and so avoid 11, 27 and 127, which would affect the walk.
    Bytes s = Structure(static_cast<uint8_t>(0x80 + i % 100), {});  // no type that matters
    many.insert(many.end(), s.begin(), s.end());
  }
  Bytes all = Join({many, Oem({"BUILDID#21"}), End()});
  // The identifier lies behind 30000 bytes of filler, so the result is true only if every step
  // landed on the next structure.
  EXPECT_TRUE(WalkTable(Table(all)).verdict.fanless);
}

TEST(SmbiosWalk, TablesShorterThanTheHeader) {
  // All three sizes are below the eight header bytes, so there is no complete Length to read.
  for (size_t size : {0, 1, 7}) {
    EXPECT_FALSE(WalkTable(Bytes(size, 0)).verdict.fanless) << size << " bytes";
  }
  EXPECT_FALSE(WalkSmbiosTable(nullptr, 0).fanless);
  // The null pointer comes with a size of 100, so a check of the size alone would not be enough.
  EXPECT_FALSE(WalkSmbiosStructures(nullptr, 100).fanless);
}

TEST(SmbiosWalk, TellsWhatDecided) {
  // Two recent identifiers follow a string that is none; the later and higher one must not replace
  // the first.
  Walked w = WalkTable(Table(Join({Oem({"x", "BUILDID#19A", "BUILDID#20"}), End()})));
  EXPECT_TRUE(w.verdict.fanless);
  EXPECT_TRUE(w.verdict.newBuild);
  EXPECT_FALSE(w.verdict.oldBuild);
  EXPECT_FALSE(w.verdict.coolingDevice);
  EXPECT_EQ(w.buildId, "BUILDID#19A");  // the first recent one

  // The older build replaces BUILDID#18 as the reported identifier. The cooling device seen before
  // it stays recorded, so both reasons can be read from the verdict.
  w = WalkTable(Table(Join({Cooling(), Oem({"BUILDID#18", "BUILDID#16X"}), End()})));
  EXPECT_FALSE(w.verdict.fanless);
  EXPECT_TRUE(w.verdict.oldBuild);
  EXPECT_TRUE(w.verdict.coolingDevice);
  EXPECT_EQ(w.buildId, "BUILDID#16X");  // the older one that ended the walk

  // A cooling device without any identifier leaves both build flags clear and no text to report.
  w = WalkTable(Table(Join({System(), Cooling(), End()})));
  EXPECT_FALSE(w.verdict.newBuild);
  EXPECT_FALSE(w.verdict.oldBuild);
  EXPECT_TRUE(w.verdict.coolingDevice);
  EXPECT_EQ(w.buildId, "<none>");
}

TEST(SmbiosWalk, BareStructuresAsLinuxExposesThem) {
  // The system structure comes first because its bytes 4 to 7 are zero padding. Read as a provider
  // header they give a Length of 0, so that walk finds nothing in the same bytes.
  Bytes area = Join({System(), Oem({"BUILDID#18"}), End()});
  auto block = std::make_unique<uint8_t[]>(area.size());
  memcpy(block.get(), area.data(), area.size());
  EXPECT_TRUE(WalkSmbiosStructures(block.get(), area.size()).fanless);
  // The same bytes read as a provider table lose their first eight bytes.
  EXPECT_FALSE(WalkSmbiosTable(block.get(), area.size()).fanless);
}

TEST(SmbiosWalk, IsFanlessSystemWalksTheBytesDelivered) {
  // The declared Length is far larger than the data, so the size field of the table has to limit
  // the walk.
  Bytes table = Table(Join({Oem({"BUILDID#18"}), End()}), 100000);
  SmbiosTable t = {};
  t.data = table.data();
  t.size = static_cast<uint32_t>(table.size());
  EXPECT_TRUE(IsFanlessSystem(&t));
  // Ten bytes leave the header and the first two bytes of the OEM structure: its type and length,
  // but none of its strings.
  t.size = 10;  // fewer bytes delivered than the structures need
  EXPECT_FALSE(IsFanlessSystem(&t));
}
