// The setup action's command-line text, any UTF-16 units, up to its first
// terminator and in a copy that ends there. The command chosen must equal a
// reference written from the rules: the first 8 characters are "-install" or
// else "/install", otherwise the first 10 are "-uninstall" or else
// "/uninstall", each compared without regard to the case of ASCII letters
// (nothing else folds); a shorter text matches neither, and what follows is
// ignored; then "-rollback", "-restore" and "-commit" likewise. A whole run over a table of
// operations that records what is called then does nothing at all for no command, installs (it
// logs, removes nothing) for install, and uninstalls (it removes, logs nothing, exit code 0) for
// uninstall.
#include <cstdint>
#include <string>
#include <vector>

#include "exact_buffer.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "setup_command.h"
#include "setup_flow.h"
#include "setup_world_fake.h"

namespace {

// The first n characters of text with ASCII capitals made small, or nothing
// when the text is shorter.
bool FirstFolded(const std::wstring& text, size_t n, std::wstring* folded) {
  if (text.size() < n) return false;
  folded->clear();
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = text[i];
    if (L'A' <= c && c <= L'Z') c = static_cast<wchar_t>(c + (L'a' - L'A'));
    folded->push_back(c);
  }
  return true;
}

SetupAction Reference(const std::wstring& text) {
  std::wstring first;
  if (FirstFolded(text, 8, &first) && (first == L"-install" || first == L"/install")) {
    return SetupAction::Install;
  }
  if (FirstFolded(text, 10, &first) && (first == L"-uninstall" || first == L"/uninstall")) {
    return SetupAction::Uninstall;
  }
  if (FirstFolded(text, 9, &first) && (first == L"-rollback" || first == L"/rollback")) {
    return SetupAction::Rollback;
  }
  if (FirstFolded(text, 8, &first) && (first == L"-restore" || first == L"/restore")) {
    return SetupAction::Restore;
  }
  if (FirstFolded(text, 7, &first) && (first == L"-commit" || first == L"/commit")) {
    return SetupAction::Commit;
  }
  if (FirstFolded(text, 8, &first) && (first == L"-endapps" || first == L"/endapps")) {
    return SetupAction::EndApps;
  }
  if (FirstFolded(text, 12, &first) && (first == L"-restartapps" || first == L"/restartapps")) {
    return SetupAction::RestartApps;
  }
  return SetupAction::None;
}

// What a run called, by kind, as the recording world traced it.
struct Record {
  int calls = 0;
  int logs = 0;
  int removals = 0;
  int firmwareCalls = 0;
  int trayEnds = 0;
  int registrations = 0;
  int blocksTaken = 0;
};

bool Starts(const std::string& call, const char* prefix) { return call.rfind(prefix, 0) == 0; }

Record Tally(const std::vector<std::string>& calls) {
  Record r;
  for (const std::string& call : calls) {
    ++r.calls;
    if (Starts(call, "log ")) ++r.logs;
    if (call == "control panel delete" || call == "user data remove") ++r.removals;
    if (Starts(call, "read ") || Starts(call, "write ") || Starts(call, "command? "))
      ++r.firmwareCalls;
    if (call == "end tray applications" || call == "end tray applications for upgrade")
      ++r.trayEnds;
    if (call == "control panel set") ++r.registrations;
    if (call == "take block") ++r.blocksTaken;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text = WcharFromBytes(std::string(reinterpret_cast<const char*>(data), size));
  // The program sees the text up to its first terminator.
  text = text.substr(0, text.find(L'\0'));
  auto exact = ExactString(text);

  const SetupAction want = Reference(text);
  FUZZ_CHECK(ParseSetupCommand(exact.get()).action == want);
  FUZZ_CHECK(ParseSetupCommand(nullptr).action == SetupAction::None);

  // A supported machine in mode On whose SMBIOS read fails without a block
  // (installed as with a fan); every other call succeeds.
  SetupWorldFake world;
  world.smbiosFails = true;
  world.smbiosBlock = false;
  world.smbiosMessage.clear();
  const int exitCode = world.Run(exact.get());
  const Record record = Tally(world.calls);
  switch (want) {
    case SetupAction::None:
      FUZZ_CHECK(exitCode == kExitSuccess && record.calls == 0);
      break;
    case SetupAction::Install:
      FUZZ_CHECK(exitCode == kExitSuccess && record.logs > 0 && record.removals == 0 &&
                 record.trayEnds == 0);
      break;
    case SetupAction::Uninstall:
      FUZZ_CHECK(exitCode == kExitSuccess && record.logs == 0 && record.removals == 2 &&
                 record.trayEnds == 1);
      break;
    case SetupAction::Rollback:  // the item and the task only: no firmware, no user data
      FUZZ_CHECK(exitCode == kExitSuccess && record.logs == 0 && record.removals == 1 &&
                 record.firmwareCalls == 0 && record.trayEnds == 0);
      break;
    case SetupAction::Restore:  // the item and the task back; no block was kept
      FUZZ_CHECK(exitCode == kExitSuccess && record.registrations == 1 && record.removals == 0 &&
                 record.blocksTaken == 1 && record.firmwareCalls == 0 && record.trayEnds == 0);
      break;
    case SetupAction::Commit:
      FUZZ_CHECK(exitCode == kExitSuccess && record.calls == 1 && record.blocksTaken == 1);
      break;
    case SetupAction::EndApps:  // the copies only: no firmware, no removal, no log
      FUZZ_CHECK(exitCode == kExitSuccess && record.calls == 1 && record.trayEnds == 1);
      break;
    case SetupAction::RestartApps:  // the copies started again, nothing else
      FUZZ_CHECK(exitCode == kExitSuccess && record.calls == 1 && record.trayEnds == 0);
      break;
  }
  return 0;
}
