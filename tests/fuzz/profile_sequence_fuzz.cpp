// Reading and writing Ambrisk.ini through the real sequence (ReadProfile,
// SetProfile, ModeToRecord) over a model of the data folder: the settings
// file as raw bytes on disk, its temporary file, a read-only attribute, and
// faults at every step of a write. The fuzzer plays a run of reads, writes,
// firmware changes and flag changes. After every step:
//   - a read gives the parse of the file on disk (text mode as on Windows),
//     or -1 for both values when it cannot be opened; only a read that opened
//     the file changes the stored mode; no temporary file survives it;
//   - the mode a write records is the firmware's, except while that is not
//     known and the last read found a mode, which is then kept;
//   - a write replaces the file exactly when it could open its temporary
//     file, wrote both lines, flushed and closed it, and the replace worked,
//     and the file then holds exactly the two lines in CR LF; otherwise the
//     file keeps every byte it had;
//   - the log has exactly the lines of the faults met, and the result is 0
//     exactly when the file could not be opened or replaced;
//   - no file is touched before the data folder exists, nothing is written
//     outside an open temporary file, and no temporary file is left behind.
//
// Input: one byte of switches (bit 0 the file exists, bit 1 it is read-only,
// bit 2 a stale temporary file exists, bit 3 the data folder exists), a
// length byte and that many bytes of the file, then steps of two bytes: the
// step (its value modulo 5: 0 read, 1 write, 2 firmware, 3 flag, 4 an edit
// from outside) and its argument.
// A read's argument bit 0 makes the open fail. A write's bits 0 to 5 make the
// open, the first line, the second line, the flush, the close and the
// replace fail, bit 6 toggles the read-only attribute first. The firmware's
// bits 0 and 1 are its mode (3 reads as -1), bit 2 says it is known. The
// flag's argument is the start-at-logon value, as a signed byte. An edit's
// argument is the length of the bytes that follow and become the file; 255
// deletes it.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "profile_sequence.h"
#include "settings_stream.h"
#include "windows_text.h"

namespace {

constexpr char kOpenFailed[] =
    "SetProfile(): Could not open Ambrisk.ini with write access. Write access error.\n";
constexpr char kFirstLineFailed[] = "SetProfile(): Could not write to Ambrisk.ini\n";
constexpr char kSecondLineFailed[] =
    "SetProfile(): Could not write to Ambrisk.ini (fputs() failed).\n";

enum Fault : uint8_t {
  kOpen = 1,
  kFirstLine = 2,
  kSecondLine = 4,
  kFlush = 8,
  kClose = 16,
  kReplace = 32,
};

struct World {
  bool folder = false;
  bool fileExists = false;
  bool readOnly = false;
  std::string raw;  // the bytes of Ambrisk.ini on disk

  bool temporaryExists = false;
  bool temporaryOpen = false;
  std::string temporaryText;  // what was written into it, before text mode

  bool parseFails = false;
  uint8_t faults = 0;
  int linesWritten = 0;

  int32_t mode = 0;
  int known = 1;

  std::vector<std::string> log;
};

World* TheWorld = nullptr;

void EnsureFolder() { TheWorld->folder = true; }

void RemoveStaleTemporary() {
  World& w = *TheWorld;
  FUZZ_CHECK(w.folder);
  FUZZ_CHECK(!w.temporaryOpen);
  w.temporaryExists = false;
}

int ParseFile(ProfileSettings* s) {
  World& w = *TheWorld;
  FUZZ_CHECK(w.folder);
  if (!w.fileExists || w.parseFails) return 0;
  *s = ParseSettingsFile(w.raw, *s);
  return 1;
}

bool FileWritable() {
  FUZZ_CHECK(TheWorld->folder);
  return !(TheWorld->fileExists && TheWorld->readOnly);
}

bool OpenTemporary() {
  World& w = *TheWorld;
  FUZZ_CHECK(w.folder);
  FUZZ_CHECK(!w.temporaryOpen);
  if (w.faults & kOpen) return false;
  w.temporaryExists = true;
  w.temporaryOpen = true;
  w.temporaryText.clear();
  return true;
}

bool WriteLine(const char* line) {
  World& w = *TheWorld;
  FUZZ_CHECK(w.temporaryOpen);
  ++w.linesWritten;
  FUZZ_CHECK(w.linesWritten <= 2);
  const uint8_t fault = w.linesWritten == 1 ? kFirstLine : kSecondLine;
  if (w.faults & fault) return false;
  w.temporaryText += line;
  return true;
}

bool FlushTemporary() {
  FUZZ_CHECK(TheWorld->temporaryOpen);
  return (TheWorld->faults & kFlush) == 0;
}

bool CloseTemporary() {
  World& w = *TheWorld;
  FUZZ_CHECK(w.temporaryOpen);
  w.temporaryOpen = false;
  return (w.faults & kClose) == 0;
}

bool ReplaceFile() {
  World& w = *TheWorld;
  FUZZ_CHECK(w.temporaryExists && !w.temporaryOpen);
  FUZZ_CHECK(!(w.fileExists && w.readOnly));
  if (w.faults & kReplace) return false;
  w.raw = WriteAsWindowsText(w.temporaryText);
  w.fileExists = true;
  w.temporaryExists = false;
  return true;
}

void DiscardTemporary() {
  FUZZ_CHECK(!TheWorld->temporaryOpen);
  TheWorld->temporaryExists = false;
}

int32_t CurrentMode() { return TheWorld->mode; }
int ModeKnown() { return TheWorld->known; }

int WriteLog(const char* message) {
  TheWorld->log.emplace_back(message);
  return 1;
}

const ProfileFileOperations kOps = {
    EnsureFolder,   RemoveStaleTemporary, ParseFile,   FileWritable,     OpenTemporary, WriteLine,
    FlushTemporary, CloseTemporary,       ReplaceFile, DiscardTemporary, CurrentMode,   ModeKnown,
    WriteLog,
};

void Read(World& w, ProfileState* state, uint8_t argument) {
  w.parseFails = (argument & 1) != 0;
  const bool opens = w.fileExists && !w.parseFails;
  const ProfileSettings expected =
      opens ? ParseSettingsFile(w.raw, ProfileSettings{-1, -1}) : ProfileSettings{-1, -1};
  const ProfileState before = *state;
  const std::string rawBefore = w.raw;
  w.log.clear();

  ProfileSettings s = {7, 7};
  FUZZ_CHECK(ReadProfile(kOps, state, &s) == (opens ? 1 : 0));
  FUZZ_CHECK(s.autostart == expected.autostart && s.mode == expected.mode);
  FUZZ_CHECK(state->storedMode == (opens ? expected.mode : before.storedMode));
  FUZZ_CHECK(state->autostart == before.autostart);
  FUZZ_CHECK(!w.temporaryExists);
  FUZZ_CHECK(w.raw == rawBefore);
  FUZZ_CHECK(w.log.empty());
  w.parseFails = false;
}

void Write(World& w, const ProfileState& state, uint8_t argument) {
  if (argument & 64) w.readOnly = !w.readOnly;
  w.faults = argument & 63;
  w.linesWritten = 0;
  w.log.clear();
  const bool hadTemporary = w.temporaryExists;
  const std::string rawBefore = w.raw;
  const bool existedBefore = w.fileExists;

  // The rule, as the settings keep it: the firmware's mode once it is known,
  // the mode the file held while it is not (when the file held one).
  const int32_t recorded = w.known == 0 && state.storedMode != -1 ? state.storedMode : w.mode;
  FUZZ_CHECK(ModeToRecord(w.known, w.mode, state.storedMode) == recorded);

  const bool opens = !(w.fileExists && w.readOnly) && (w.faults & kOpen) == 0;
  const bool first = (w.faults & kFirstLine) == 0;
  const bool second = (w.faults & (kSecondLine | kFlush)) == 0;
  const bool closes = (w.faults & kClose) == 0;
  const bool complete = first && second && closes;
  const bool replaced = opens && complete && (w.faults & kReplace) == 0;

  std::vector<std::string> log;
  if (!opens) {
    log.emplace_back(kOpenFailed);
  } else {
    if (!first) log.emplace_back(kFirstLineFailed);
    if (!second || (!closes && first)) log.emplace_back(kSecondLineFailed);
    if (complete && !replaced) log.emplace_back(kOpenFailed);
  }
  const int result = !opens || (complete && !replaced) ? 0 : 1;

  const ProfileState copy = state;
  FUZZ_CHECK(SetProfile(kOps, copy) == result);
  FUZZ_CHECK(w.log == log);
  FUZZ_CHECK(!w.temporaryOpen);
  FUZZ_CHECK(w.temporaryExists == (!opens && hadTemporary));
  FUZZ_CHECK(w.linesWritten == (opens ? 2 : 0));
  if (replaced) {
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
  World w;
  const uint8_t switches = in.Take8();
  w.fileExists = (switches & 1) != 0;
  w.readOnly = (switches & 2) != 0;
  w.temporaryExists = (switches & 4) != 0;
  w.folder = (switches & 8) != 0;
  w.raw = in.TakeBytes(in.Take8());
  TheWorld = &w;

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
        Write(w, state, argument);
        break;
      case 2:
        w.mode = (argument & 3) == 3 ? -1 : argument & 1;
        w.known = (argument & 4) != 0;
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
  TheWorld = nullptr;
  return 0;
}
