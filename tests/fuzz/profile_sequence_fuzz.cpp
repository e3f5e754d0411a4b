// Reading and writing Ambrisk.ini through the real sequence (LoadSettings,
// RecordSettings, ModeToRecord) over the recording data-folder fake: the
// settings file as raw bytes on disk, its temporary file, a read-only
// attribute, a folder that refuses new files, and faults at every step of a
// write. The fuzzer plays a run of reads, writes, firmware changes and flag
// changes. After every step:
//   - a read gives the parse of the file on disk (text mode as on Windows),
//     or -1 for both values when it cannot be opened; only a read that opened
//     the file changes the stored mode; no temporary file survives it;
//   - the mode a write records is the firmware's, except while that is not
//     known and the last read found a mode, which is then kept;
//   - a write goes through a temporary file when one can be made, else in
//     place when Ambrisk.ini exists; it changes the file exactly when it
//     opened, wrote both lines and closed, and (through a temporary file) the
//     replace worked, and the file then holds exactly the two lines in CR LF;
//     otherwise the file keeps every byte it had;
//   - the log has exactly the lines of the faults met, and the result is 0
//     exactly when the file could not be opened or replaced;
//   - no file is written before the data folder exists, and no temporary
//     file is left behind by a write that made one.
//
// Input: one byte of switches (bit 0 the file exists, bit 1 it is read-only,
// bit 2 a stale temporary file exists, bit 3 the data folder exists), a
// length byte and that many bytes of the file, then steps of two bytes: the
// step (its value modulo 5: 0 read, 1 write, 2 firmware, 3 flag, 4 an edit
// from outside) and its argument.
// A read's argument bit 0 makes the open fail. A write's bits 0 to 5 make the
// temporary file's creation, the first line, the second line, the in-place
// open, the close and the replace fail, bit 6 toggles the read-only
// attribute first. The firmware's bits 0 and 1 are its mode (3 reads as -1),
// bit 2 says it is known. The flag's argument is the start-at-logon value, as
// a signed byte. An edit's argument is the length of the bytes that follow
// and become the file; 255 deletes it.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "profile_sequence.h"
#include "settings_file_fake.h"
#include "settings_stream.h"
#include "windows_text.h"

namespace {

constexpr char kOpenFailed[] =
    "SetProfile(): Could not open Ambrisk.ini with write access. Write access error.\n";
constexpr char kFirstLineFailed[] = "SetProfile(): Could not write to Ambrisk.ini\n";
constexpr char kSecondLineFailed[] =
    "SetProfile(): Could not write to Ambrisk.ini (fputs() failed).\n";

using Fake = SettingsFileFake;

// The firmware's side, which the write is given.
struct Firmware {
  int32_t mode = 0;
  bool known = true;
};

// The input's fault bits, in the fake's terms.
uint8_t Faults(uint8_t argument) {
  uint8_t faults = 0;
  if (argument & 1) faults |= Fake::kTemporary;
  if (argument & 2) faults |= Fake::kFirstLine;
  if (argument & 4) faults |= Fake::kSecondLine;
  if (argument & 8) faults |= Fake::kInPlace;
  if (argument & 16) faults |= Fake::kClose;
  if (argument & 32) faults |= Fake::kPlace;
  return faults;
}

void Read(Fake& w, ProfileState* state, uint8_t argument) {
  w.readFails = (argument & 1) != 0;
  const bool opens = w.fileExists && !w.readFails;
  const ProfileSettings expected =
      opens ? ParseSettingsFile(w.raw, ProfileSettings{-1, -1}) : ProfileSettings{-1, -1};
  const ProfileState before = *state;
  const std::string rawBefore = w.raw;
  w.log.clear();

  ProfileSettings s = {7, 7};
  FUZZ_CHECK(LoadSettings(w.Operations(), state, &s) == opens);
  FUZZ_CHECK(s.autostart == expected.autostart && s.mode == expected.mode);
  FUZZ_CHECK(state->storedMode == (opens ? expected.mode : before.storedMode));
  FUZZ_CHECK(state->autostart == before.autostart);
  FUZZ_CHECK(!w.temporaryExists);
  FUZZ_CHECK(w.raw == rawBefore);
  FUZZ_CHECK(w.log.empty());
  w.readFails = false;
}

void Write(Fake& w, const ProfileState& state, const Firmware& fw, uint8_t argument) {
  if (argument & 64) w.readOnly = !w.readOnly;
  w.faults = Faults(argument);
  w.commits = 0;
  w.log.clear();
  const bool hadTemporary = w.temporaryExists;
  const std::string rawBefore = w.raw;
  const bool existedBefore = w.fileExists;

  // The rule, as the settings keep it: the firmware's mode once it is known,
  // the mode the file held while it is not (when the file held one).
  const int32_t recorded = !fw.known && state.storedMode != -1 ? state.storedMode : fw.mode;
  FUZZ_CHECK(ModeToRecord(fw.known, fw.mode, state.storedMode) == recorded);

  const bool mayWrite = !(w.fileExists && w.readOnly);
  const bool replaceWay = (w.faults & Fake::kTemporary) == 0;
  const bool opens = mayWrite && (replaceWay || (w.fileExists && !(w.faults & Fake::kInPlace)));
  const bool first = (w.faults & Fake::kFirstLine) == 0;
  const bool second = (w.faults & Fake::kSecondLine) == 0;
  const bool closes = (w.faults & Fake::kClose) == 0;
  const bool complete = first && second && closes;
  const bool placed = opens && complete && (!replaceWay || (w.faults & Fake::kPlace) == 0);

  std::vector<std::string> log;
  if (!opens) {
    log.emplace_back(kOpenFailed);
  } else {
    if (!first) log.emplace_back(kFirstLineFailed);
    if (!second || (!closes && first)) log.emplace_back(kSecondLineFailed);
    if (complete && !placed) log.emplace_back(kOpenFailed);
  }
  const int result = !opens || (complete && !placed) ? 0 : 1;

  FUZZ_CHECK(RecordSettings(w.Operations(), state, fw.mode, fw.known) == result);
  FUZZ_CHECK(w.log == log);
  FUZZ_CHECK(!w.open);
  FUZZ_CHECK(w.temporaryExists == (hadTemporary && !(mayWrite && replaceWay)));
  FUZZ_CHECK(w.commits == (opens ? 1 : 0));
  if (placed) {
    const std::string expected = std::string("autostart=") + (state.autostart != 0 ? "on" : "off") +
                                 "\r\nmode=" + (recorded == 1 ? "on" : "off") + "\r\n";
    FUZZ_CHECK(w.fileExists && w.raw == expected);
  } else {
    FUZZ_CHECK(w.fileExists == existedBefore && w.raw == rawBefore);
  }
  w.faults = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  Fake w;
  Firmware fw;
  const uint8_t switches = in.Take8();
  w.fileExists = (switches & 1) != 0;
  w.readOnly = (switches & 2) != 0;
  w.temporaryExists = (switches & 4) != 0;
  w.folder = (switches & 8) != 0;
  w.raw = in.TakeBytes(in.Take8());

  ProfileState state = {5, 5};
  ResetProfileState(&state);
  FUZZ_CHECK(state.autostart == 0 && state.storedMode == -1);

  while (!in.AtEnd()) {
    const uint8_t step = in.Take8();
    const uint8_t argument = in.Take8();
    switch (step % 5) {
      case 0:
        Read(w, &state, argument);
        break;
      case 1:
        Write(w, state, fw, argument);
        break;
      case 2:
        fw.mode = (argument & 3) == 3 ? -1 : argument & 1;
        fw.known = (argument & 4) != 0;
        break;
      case 3:
        state.autostart = static_cast<int8_t>(argument);
        break;
      default:
        w.fileExists = argument != 255;
        w.raw = w.fileExists ? in.TakeBytes(argument) : std::string();
        break;
    }
  }
  return 0;
}
