// Reading and writing Ambrisk.ini against the recording data-folder fake: the
// file's bytes on disk, the steps taken, and the log.
#include "profile_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_file_fake.h"

namespace {

using Lines = std::vector<std::string>;
using Fake = SettingsFileFake;

// Expected when the file is not writable, when the temporary does not open and when the replace
// fails.
constexpr char kOpenFailed[] =
    "SetProfile(): Could not open Ambrisk.ini with write access. Write access error.\n";
constexpr char kFirstFailed[] = "SetProfile(): Could not write to Ambrisk.ini\n";
// Expected for a failed second line, flush or close, and just once even if several of these fail
// together.
constexpr char kSecondFailed[] = "SetProfile(): Could not write to Ambrisk.ini (fputs() failed).\n";

constexpr char kFormer[] = "autostart=off\r\nmode=off\r\n";
constexpr char kWritten[] = "autostart=on\r\nmode=on\r\n";

}  // namespace

TEST(ProfileSequence, TheModeRecordedIsTheFirmwaresOnceKnown) {
  struct Case {
    bool known;
    int32_t current, stored, recorded;
  };
  // clang-format off
  const Case cases[] = {
      {true, 1, 0, 1},    // known: the firmware's mode, whatever the file held
      {true, 0, 1, 0},
      {true, 0, -1, 0},
      {false, 1, 0, 0},   // unknown (a refused repair): the file keeps its mode
      {false, 0, 1, 1},
      {false, 0, -1, 0},  // unknown and nothing stored: the current mode
      {false, 1, -1, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "known " << c.known << " current " << c.current << " stored " << c.stored);
    EXPECT_EQ(ModeToRecord(c.known, c.current, c.stored), c.recorded);
  }
}

TEST(ProfileSequence, ReadRemovesAStaleTemporaryAndRemembersTheStoredMode) {
  struct Case {
    const char* name;
    bool exists;
    const char* raw;
    bool result;
    ProfileSettings read;
    int32_t stored;
  };
  // clang-format off
  const Case cases[] = {
      {"complete file",                  true,  "autostart=off\r\nmode=on\r\n", true,  {0, 1},   1},
      {"mode only",                      true,  "mode=off\r\n",                 true,  {-1, 0},  0},
      {"empty file",                     true,  "",                             true,  {-1, -1}, -1},
      {"no file: the stored mode stays", false, "autostart=off\r\nmode=on\r\n", false, {-1, -1}, 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake files;
    files.SetFile(c.raw);
    files.fileExists = c.exists;
    files.temporaryExists = true;
    ProfileState state = {0, 5};
    ProfileSettings s = {7, 7};
    EXPECT_EQ(LoadSettings(files.Operations(), &state, &s), c.result);
    EXPECT_EQ(s.autostart, c.read.autostart);
    EXPECT_EQ(s.mode, c.read.mode);
    EXPECT_EQ(state.storedMode, c.stored);
    EXPECT_FALSE(files.temporaryExists);
    EXPECT_EQ(files.trace, (Lines{"read"}));
  }
}

// Starting from a file that holds Off for both: only a complete write changes
// it, and then to exactly the two lines.
TEST(ProfileSequence, OnlyACompleteWriteReplacesTheFile) {
  struct Case {
    const char* name;
    bool exists;
    bool readOnly;
    uint8_t faults;
    int result;
    std::string raw;  // Ambrisk.ini afterwards
    Lines trace, log;
  };
  // clang-format off
  const Case cases[] = {
      {"both lines",                        true,  false, 0,                                           1, kWritten, {"may write?", "open replace", "commit"}, {}},
      {"no file yet",                       false, false, 0,                                           1, kWritten, {"may write?", "open replace", "commit"}, {}},
      {"read-only file stays",              true,  true,  0,                                           0, kFormer,  {"may write?"}, {kOpenFailed}},
      {"no new file: written in place",     true,  false, Fake::kTemporary,                            1, kWritten, {"may write?", "open replace", "open in place", "commit"}, {}},
      {"no new file and no file",           false, false, Fake::kTemporary,                            0, "",       {"may write?", "open replace", "open in place"}, {kOpenFailed}},
      {"neither way opens",                 true,  false, Fake::kTemporary | Fake::kInPlace,           0, kFormer,  {"may write?", "open replace", "open in place"}, {kOpenFailed}},
      {"first line fails: second tried",    true,  false, Fake::kFirstLine,                            1, kFormer,  {"may write?", "open replace", "commit", "discard"}, {kFirstFailed}},
      {"second line fails",                 true,  false, Fake::kSecondLine,                           1, kFormer,  {"may write?", "open replace", "commit", "discard"}, {kSecondFailed}},
      {"close fails",                       true,  false, Fake::kClose,                                1, kFormer,  {"may write?", "open replace", "commit", "discard"}, {kSecondFailed}},
      {"both lines and close fail",         true,  false, Fake::kFirstLine | Fake::kSecondLine | Fake::kClose, 1, kFormer, {"may write?", "open replace", "commit", "discard"}, {kFirstFailed, kSecondFailed}},
      {"first line and close fail",         true,  false, Fake::kFirstLine | Fake::kClose,             1, kFormer,  {"may write?", "open replace", "commit", "discard"}, {kFirstFailed}},
      {"replace fails",                     true,  false, Fake::kPlace,                                0, kFormer,  {"may write?", "open replace", "commit", "discard"}, {kOpenFailed}},
      {"in place, second line fails",       true,  false, Fake::kTemporary | Fake::kSecondLine,        1, kFormer,  {"may write?", "open replace", "open in place", "commit", "discard"}, {kSecondFailed}},
      {"in place, first line fails",        true,  false, Fake::kTemporary | Fake::kFirstLine,         1, kFormer,  {"may write?", "open replace", "open in place", "commit", "discard"}, {kFirstFailed}},
      {"in place, close fails",             true,  false, Fake::kTemporary | Fake::kClose,             1, kFormer,  {"may write?", "open replace", "open in place", "commit", "discard"}, {kSecondFailed}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake files;
    if (c.exists) files.SetFile(kFormer);
    files.readOnly = c.readOnly;
    files.faults = c.faults;
    const ProfileState state = {1, -1};
    EXPECT_EQ(RecordSettings(files.Operations(), state, 1, true), c.result);
    EXPECT_EQ(files.raw, c.raw);
    EXPECT_EQ(files.fileExists, c.exists || c.result == 1);
    EXPECT_FALSE(files.temporaryExists) << "a temporary file left behind";
    EXPECT_EQ(files.trace, c.trace);
    EXPECT_EQ(files.log, c.log);
  }
}

TEST(ProfileSequence, TheLinesFollowTheFlagAndTheModeToRecord) {
  struct Case {
    int32_t autostart;
    bool known;
    int32_t current, stored;
    const char* written;
  };
  // clang-format off
  const Case cases[] = {
      {1, true, 1, -1,  "autostart=on\r\nmode=on\r\n"},
      {0, true, 0, -1,  "autostart=off\r\nmode=off\r\n"},
      {7, true, 0, 1,   "autostart=on\r\nmode=off\r\n"},  // any nonzero flag is on
      {-1, false, 1, 0, "autostart=on\r\nmode=off\r\n"},  // a refused repair keeps the stored Off
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Fake files;
    EXPECT_EQ(
        RecordSettings(files.Operations(), ProfileState{c.autostart, c.stored}, c.current, c.known),
        1);
    EXPECT_EQ(files.raw, c.written);
  }
}

TEST(ProfileSequence, ResetIsTheStateOfANewProcess) {
  // Both fields start away from their reset values, so neither check can pass unless the reset
  // writes it.
  ProfileState state = {1, 0};
  ResetProfileState(&state);
  EXPECT_EQ(state.autostart, 0);
  // With -1 nothing counts as stored, so an unknown firmware mode is recorded as the current one.
  EXPECT_EQ(state.storedMode, -1);
}
