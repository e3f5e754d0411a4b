// The argument text of the tray application, any UTF-16 units. The parsed
// switches must equal a reference written from the rules: the opt-out switch
// is "-" or "/" and then "nosystray" in any ASCII letter case, the logon
// switch the same with "byrunkey", each standing first; nothing but ASCII
// letters folds.
#include <cstdint>
#include <string>

#include "exact_buffer.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "startup_switches.h"

namespace {

bool SameLetter(wchar_t c, char lower) {
  return c == static_cast<wchar_t>(lower) ||
         (lower >= 'a' && lower <= 'z' && c == static_cast<wchar_t>(lower - 'a' + 'A'));
}

bool ReferenceSwitch(const std::wstring& args, const char* word) {
  const std::string w(word);
  if (args.size() < w.size() + 1) return false;
  if (args[0] != L'-' && args[0] != L'/') return false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (!SameLetter(args[i + 1], w[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  in.TakeInt32();  // the seeds begin with four bytes the switches do not use
  std::wstring args = WcharFromBytes(in.Rest());
  // The program sees the text up to its first terminator.
  args = args.substr(0, args.find(L'\0'));
  auto exact = ExactString(args);

  const StartupSwitches s = ParseStartupSwitches(exact.get());
  FUZZ_CHECK(s.optOut == ReferenceSwitch(args, "nosystray"));
  FUZZ_CHECK(s.byLogon == ReferenceSwitch(args, "byrunkey"));
  return 0;
}
