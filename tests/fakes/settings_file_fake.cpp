/*
 * Keeps a settings file and its temporary file in memory and checks that a write runs in order:
 * the folder exists, open, commit, then discard if wanted. The way chosen at open decides what the
 * later steps touch. A replace builds the temporary file and moves it over, while an in-place
 * write changes raw itself and saves the former bytes for an undo.
 */
#include "settings_file_fake.h"

#include "fuzz_check.h"
#include "settings_stream.h"
#include "windows_text.h"

namespace {

SettingsFileFake& Fake(void* context) { return *static_cast<SettingsFileFake*>(context); }

bool Read(void* context, ProfileSettings* s) {
  SettingsFileFake& f = Fake(context);
  FUZZ_CHECK(!f.open);
  f.trace.emplace_back("read");
  f.folder = true;
  f.temporaryExists = false;  // a stale temporary file goes
  // On failure the caller's settings stay as they were passed in, but the folder is already made.
  if (!f.fileExists || f.readFails) return false;
  *s = ParseSettingsFile(f.raw, *s);
  return true;
}

bool MayWrite(void* context) {
  SettingsFileFake& f = Fake(context);
  f.trace.emplace_back("may write?");
  f.folder = true;
  // The attribute counts only while the file exists, so a missing file may be written even with
  // readOnly set.
  return !(f.fileExists && f.readOnly);
}

bool Open(void* context, SettingsWriteWay way) {
  SettingsFileFake& f = Fake(context);
  FUZZ_CHECK(f.folder && !f.open);
  FUZZ_CHECK(!(f.fileExists && f.readOnly));
  f.way = way;
  if (way == SettingsWriteWay::Replace) {
    f.trace.emplace_back("open replace");
    if (f.faults & SettingsFileFake::kTemporary) return false;
    f.temporaryExists = true;
    f.temporaryRaw.clear();
  } else {
    f.trace.emplace_back("open in place");
    if (!f.fileExists || (f.faults & SettingsFileFake::kInPlace)) return false;
    f.former = f.raw;
  }
  f.open = true;
  return true;
}

SettingsCommit Commit(void* context, const char* firstLine, const char* secondLine) {
  SettingsFileFake& f = Fake(context);
  FUZZ_CHECK(f.open);
  f.trace.emplace_back("commit");
  ++f.commits;
  SettingsCommit c = {};
  c.firstLine = (f.faults & SettingsFileFake::kFirstLine) == 0;
  c.secondLine = (f.faults & SettingsFileFake::kSecondLine) == 0;
  c.closed = (f.faults & SettingsFileFake::kClose) == 0;
  std::string text;
  if (c.firstLine) text += firstLine;
  if (c.secondLine) text += secondLine;
  // The write ends whatever the faults, because Discard may follow and requires it closed.
  f.open = false;
  if (f.way == SettingsWriteWay::InPlace) {
    f.raw = WriteAsWindowsText(text);  // what the lines written left, also half of it
    c.placed = c.firstLine && c.secondLine && c.closed;
    return c;
  }
  f.temporaryRaw = WriteAsWindowsText(text);
  // After a failed line or close, raw keeps its old bytes and the temporary file stays until a
  // discard, a read or a later successful replace.
  if (!c.firstLine || !c.secondLine || !c.closed) return c;
  c.placed = (f.faults & SettingsFileFake::kPlace) == 0;
  if (c.placed) {
    f.raw = f.temporaryRaw;
    f.fileExists = true;
    f.temporaryExists = false;
  }
  return c;
}

void Discard(void* context) {
  SettingsFileFake& f = Fake(context);
  FUZZ_CHECK(!f.open);
  f.trace.emplace_back("discard");
  if (f.way == SettingsWriteWay::InPlace) {
    // Undoes a partial write: with kSecondLine set, raw held just the first line until now.
    f.raw = f.former;
  } else {
    f.temporaryExists = false;
  }
}

int Log(void* context, const char* message) {
  Fake(context).log.emplace_back(message);
  return 1;
}

}  // namespace

SettingsFileOperations SettingsFileFake::Operations() {
  return {
      .context = this,
      .read = Read,
      .mayWrite = MayWrite,
      .open = Open,
      .commit = Commit,
      .discard = Discard,
      .writeLog = Log,
  };
}
