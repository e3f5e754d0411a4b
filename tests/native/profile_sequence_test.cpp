// Reading and writing Ambrisk.ini against a model of the files: a trace of
// every step, the lines that reach the temporary file, and the log.
#include "profile_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The first group of fields scripts how each step turns out, and the second records what happened.
// With the defaults every step succeeds.
struct Files {
  bool fileOpens = true;
  ProfileSettings file = {-1, -1};
  bool writable = true;
  bool opens = true;
  int failingLine = 0;  // 1 or 2: that write fails
  bool flushFails = false;
  bool closeFails = false;
  bool replaceFails = false;
  int32_t mode = 0;
  int known = 1;

  // Line writes, flushes and mode queries leave no entry here; writes show in the text below, and
  // a failed flush shows through the log and the discard.
  Lines trace;
  std::string written;
  Lines log;
  // Counts attempted writes, failed ones included.
  int lines = 0;
};

// Each test that runs the operations sets this first and clears it afterwards, as the operations
// have no context argument.
Files* F = nullptr;

void Ensure() { F->trace.push_back("ensure"); }
void RemoveStale() { F->trace.push_back("remove stale"); }
// Copies only the values the file holds, so an absent one keeps whatever the caller had put in *s
// before the call.
int Parse(ProfileSettings* s) {
  F->trace.push_back("parse");
  if (!F->fileOpens) return 0;
  if (F->file.autostart != -1) s->autostart = F->file.autostart;
  if (F->file.mode != -1) s->mode = F->file.mode;
  return 1;
}
// The comma operator records the step first and then yields the scripted result; the functions
// below use the same form.
bool Writable() { return F->trace.push_back("writable?"), F->writable; }
bool Open() { return F->trace.push_back("open"), F->opens; }
bool Write(const char* line) {
  // The count rises before the comparison, so failingLine 1 hits the first write, and 0 never
  // matches.
  const bool ok = ++F->lines != F->failingLine;
  if (ok) F->written += line;
  return ok;
}
bool Flush() { return !F->flushFails; }
bool Close() { return F->trace.push_back("close"), !F->closeFails; }
bool Replace() { return F->trace.push_back("replace"), !F->replaceFails; }
void Discard() { F->trace.push_back("discard"); }
int32_t Mode() { return F->mode; }
int Known() { return F->known; }
int Log(const char* message) { return F->log.push_back(message), 1; }

// The initialisers go by position, and several operations share the signature bool(), so the
// compiler would not notice two of them swapped.
const ProfileFileOperations kOps = {Ensure, RemoveStale, Parse,   Writable, Open,  Write, Flush,
                                    Close,  Replace,     Discard, Mode,     Known, Log};

// Expected when the file is not writable, when the temporary does not open and when the replace
// fails.
constexpr char kOpenFailed[] =
    "SetProfile(): Could not open Ambrisk.ini with write access. Write access error.\n";
constexpr char kFirstFailed[] = "SetProfile(): Could not write to Ambrisk.ini\n";
// Expected for a failed second line, flush or close, and just once even if several of these fail
// together.
constexpr char kSecondFailed[] = "SetProfile(): Could not write to Ambrisk.ini (fputs() failed).\n";

}  // namespace

// A stored mode of -1 means that none is stored. The stored value counts only while the firmware's
// mode is unknown: with known 0, current 1 and stored 0 the result is 0, but with known 1 it is 1.
TEST(ProfileSequence, TheModeRecordedIsTheFirmwaresOnceKnown) {
  struct Case {
    int known;
    int32_t current, stored, recorded;
  } cases[] = {
      {1, 1, 0, 1},  // known: the firmware's mode, whatever the file held
      {1, 0, 1, 0},  {1, 0, -1, 0},
      {0, 1, 0, 0},                  // unknown (a refused repair): the file keeps its mode
      {0, 0, 1, 1},  {0, 0, -1, 0},  // unknown and nothing stored: the current mode
      {0, 1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "known " << c.known << " current " << c.current << " stored " << c.stored);
    EXPECT_EQ(ModeToRecord(c.known, c.current, c.stored), c.recorded);
  }
}

TEST(ProfileSequence, ReadRemovesAStaleTemporaryAndRemembersTheStoredMode) {
  struct Case {
    const char* name;
    bool opens;
    ProfileSettings file;
    int result;
    ProfileSettings read;
    int32_t stored;
  } cases[] = {
      {"complete file", true, {0, 1}, 1, {0, 1}, 1},
      {"mode only", true, {-1, 0}, 1, {-1, 0}, 0},
      {"empty file", true, {-1, -1}, 1, {-1, -1}, -1},
      {"no file: the stored mode stays", false, {0, 1}, 0, {-1, -1}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files;
    files.fileOpens = c.opens;
    files.file = c.file;
    F = &files;
    // 5 is no mode that the rows store, so it shows whether the stored mode was replaced or left
    // alone.
    ProfileState state = {0, 5};
    // The 7s must be gone afterwards: values that the file lacks, or all of them without a file,
    // have to come back as -1.
    ProfileSettings s = {7, 7};
    EXPECT_EQ(ReadProfile(kOps, &state, &s), c.result);
    EXPECT_EQ(s.autostart, c.read.autostart);
    EXPECT_EQ(s.mode, c.read.mode);
    EXPECT_EQ(state.storedMode, c.stored);
    EXPECT_EQ(files.trace, (Lines{"ensure", "remove stale", "parse"}));
    F = nullptr;
  }
}

// The result is 0 when the temporary could not be opened or could not replace the file. A failed
// line, flush or close still gives 1; there the log and the discard tell of the failure, and the
// missing replace shows that the old file stays.
TEST(ProfileSequence, OnlyACompleteWriteReplacesTheFile) {
  struct Case {
    const char* name;
    Files files;
    int result;
    std::string written;
    Lines trace, log;
  } cases[] = {
      {"both lines",
       {},
       1,
       "autostart=on\nmode=on\n",
       {"ensure", "writable?", "open", "close", "replace"},
       {}},
      {"read-only file stays",
       [] {
         // Each lambda starts from the all-succeeding defaults and changes just what its row is
         // about.
         Files f;
         f.writable = false;
         return f;
       }(),
       0,
       "",
       {"ensure", "writable?"},
       {kOpenFailed}},
      {"temporary does not open",
       [] {
         Files f;
         f.opens = false;
         return f;
       }(),
       0,
       "",
       {"ensure", "writable?", "open"},
       {kOpenFailed}},
      {"first line fails: second still tried",
       [] {
         Files f;
         f.failingLine = 1;
         return f;
       }(),
       1,
       "mode=on\n",
       {"ensure", "writable?", "open", "close", "discard"},
       {kFirstFailed}},
      {"second line fails",
       [] {
         Files f;
         f.failingLine = 2;
         return f;
       }(),
       1,
       "autostart=on\n",
       {"ensure", "writable?", "open", "close", "discard"},
       {kSecondFailed}},
      {"flush fails",
       [] {
         Files f;
         f.flushFails = true;
         return f;
       }(),
       1,
       "autostart=on\nmode=on\n",
       {"ensure", "writable?", "open", "close", "discard"},
       {kSecondFailed}},
      {"close fails",
       [] {
         Files f;
         f.closeFails = true;
         return f;
       }(),
       1,
       "autostart=on\nmode=on\n",
       {"ensure", "writable?", "open", "close", "discard"},
       {kSecondFailed}},
      {"both lines fail, close too: one line each",
       [] {
         Files f;
         // The first line has a message of its own, while flush and close share the second, so
         // three failures give two log lines. The close is still made after the failed flush.
         f.failingLine = 1;
         f.flushFails = true;
         f.closeFails = true;
         return f;
       }(),
       1,
       "mode=on\n",
       {"ensure", "writable?", "open", "close", "discard"},
       {kFirstFailed, kSecondFailed}},
      {"replace fails",
       [] {
         Files f;
         // Both lines were written and closed by now, so the temporary exists and has to be
         // discarded.
         f.replaceFails = true;
         return f;
       }(),
       0,
       "autostart=on\nmode=on\n",
       {"ensure", "writable?", "open", "close", "replace", "discard"},
       {kOpenFailed}},
  };
  // Not const, because the run records its trace, text and log in the row's own Files.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With known left at 1, this mode is the one recorded, hence mode=on in the rows that write
    // it.
    c.files.mode = 1;
    F = &c.files;
    const ProfileState state = {1, -1};
    EXPECT_EQ(SetProfile(kOps, state), c.result);
    EXPECT_EQ(c.files.written, c.written);
    EXPECT_EQ(c.files.trace, c.trace);
    EXPECT_EQ(c.files.log, c.log);
    F = nullptr;
  }
}

// Covers the text alone, with every step succeeding. The autostart line depends on zero or
// nonzero, and the mode line follows the same choice as ModeToRecord.
TEST(ProfileSequence, TheLinesFollowTheFlagAndTheModeToRecord) {
  struct Case {
    int32_t autostart;
    int known;
    int32_t current, stored;
    const char* written;
  } cases[] = {
      {1, 1, 1, -1, "autostart=on\nmode=on\n"},
      {0, 1, 0, -1, "autostart=off\nmode=off\n"},
      {7, 1, 0, 1, "autostart=on\nmode=off\n"},   // any nonzero flag is on
      {-1, 0, 1, 0, "autostart=on\nmode=off\n"},  // a refused repair keeps the stored Off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Files files;
    files.known = c.known;
    files.mode = c.current;
    F = &files;
    EXPECT_EQ(SetProfile(kOps, ProfileState{c.autostart, c.stored}), 1);
    EXPECT_EQ(files.written, c.written);
    F = nullptr;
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
