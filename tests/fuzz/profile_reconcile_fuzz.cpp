// Bringing firmware, start-at-logon flag and Ambrisk.ini into agreement, over
// a fuzzed settings file, a fuzzed former installation's file and a model
// firmware that may refuse On, Off or both: the recording world fake. The
// files are read through the real parser (text mode as on
// Windows) and written as the program writes them. Afterwards:
//   - the file on disk reads back as exactly the flag in memory and the mode
//     the firmware has: it never records a mode the firmware refused;
//   - the file was rewritten exactly when it was missing, a key was missing,
//     or the firmware refused the stored mode, and at most once;
//   - the firmware was asked at most once, with the stored mode only when it
//     differed, with On when the mode was missing, with the former
//     installation's mode (start-up) or On (console connect) without a file;
//   - the flag is the stored one, or 1 when absent, or the former
//     installation's one at start-up without a file.
//
// Input: one byte of switches (bit 0 the file exists, bit 1 start-up rather
// than console connect, bit 2 the firmware starts On, bit 3 it refuses On,
// bit 4 it refuses Off, bit 5 a former installation's file exists), then the
// raw file, a NUL, and the raw former installation's file.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "profile_reconcile.h"
#include "profile_world_fake.h"
#include "settings_stream.h"
#include "windows_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const uint8_t switches = in.Take8();
  const std::string rest = in.Rest();
  const size_t split = rest.find('\0');

  ProfileWorldFake w;
  w.fileExists = (switches & 1) != 0;
  w.fileRaw = rest.substr(0, split);
  w.legacyExists = (switches & 32) != 0;
  w.legacyRaw = split == std::string::npos ? std::string() : rest.substr(split + 1);
  w.firmware = (switches & 4) != 0 ? 1 : 0;
  w.refusesOn = (switches & 8) != 0;
  w.refusesOff = (switches & 16) != 0;
  const bool startUp = (switches & 2) != 0;

  // What the rules expect, from the inputs alone.
  const bool hadFile = w.fileExists;
  const ProfileSettings stored = ParseSettingsFile(w.fileRaw, ProfileSettings{-1, -1});
  const ProfileSettings legacy = w.legacyExists
                                     ? ParseSettingsFile(w.legacyRaw, ProfileSettings{1, 1})
                                     : ProfileSettings{1, 1};
  const int32_t firmwareBefore = w.firmware;

  ReconcileProfile(w.Operations(), startUp);

  FUZZ_CHECK(w.reads == 1);
  FUZZ_CHECK(w.imports == (!hadFile && startUp ? 1 : 0));
  FUZZ_CHECK(w.setModes <= 1);
  FUZZ_CHECK(w.writes <= 1);

  // The file now says what is true.
  FUZZ_CHECK(w.fileExists);
  const ProfileSettings after = ParseSettingsFile(w.fileRaw, ProfileSettings{-1, -1});
  FUZZ_CHECK(after.autostart == w.autostart);
  FUZZ_CHECK(after.mode == w.firmware);

  if (!hadFile) {
    const int32_t wanted = startUp ? legacy.mode : 1;
    FUZZ_CHECK(w.setModes == 1 && w.modeAsked == wanted);
    FUZZ_CHECK(w.autostart == (startUp ? legacy.autostart : 1));
    FUZZ_CHECK(w.writes == 1);
    return 0;
  }

  FUZZ_CHECK(w.autostart == (stored.autostart == -1 ? 1 : stored.autostart));
  if (stored.mode == -1) {
    FUZZ_CHECK(w.setModes == 1 && w.modeAsked == 1);
    FUZZ_CHECK(w.writes == 1);
    return 0;
  }
  const bool asked = stored.mode != firmwareBefore;
  FUZZ_CHECK(w.setModes == (asked ? 1 : 0));
  if (asked) FUZZ_CHECK(w.modeAsked == stored.mode);
  const bool refused = asked && !w.lastSetTaken;
  const bool rewrite = stored.autostart == -1 || refused;
  FUZZ_CHECK(w.writes == (rewrite ? 1 : 0));
  if (!rewrite) FUZZ_CHECK(w.firmware == stored.mode);
  return 0;
}
