/*
 * Reads the installer's interface level from the command line, and combines it with the image
 * state and the session to choose how a refusal is shown.
 */
#include "refusal_notice.h"

#include "ascii_text.h"

namespace {

constexpr int kUiLevelNone = 2;  // INSTALLUILEVEL_NONE: msiexec /qn
// The level is the low four bits; flags such as INSTALLUILEVEL_ENDDIALOG
// (0x80) lie above them.
constexpr int kUiLevelMask = 0x0F;
constexpr int kUiLevelLargest = 0xFFFF;

}  // namespace

int UiLevelFromCommand(const wchar_t* commandLine) {
  if (commandLine == nullptr) return kUiLevelNotGiven;
  for (const wchar_t* at = commandLine; *at != L'\0'; ++at) {
    // The first "/ui=" found anywhere in the text decides; later ones are not looked at.
    if (!BeginsWithIgnoringCase(at, L"/ui=")) continue;
    const wchar_t* digit = at + 4;
    int level = 0;
    for (; *digit >= L'0' && *digit <= L'9'; ++digit) {
      // Testing after each digit keeps level at 655359 or less, so it cannot overflow.
      level = level * 10 + (*digit - L'0');
      if (level > kUiLevelLargest) return 0;
    }
    return digit == at + 4 ? 0 : level;
  }
  return kUiLevelNotGiven;
}

RefusalNotice DecideRefusalNotice(bool imagePrepared, int uiLevel, bool serviceSession) {
  if (imagePrepared) return RefusalNotice::None;
  // Level 0x85 masks to 5 and gives a notice; 0x82 masks to 2 and stays silent, as does the 0 of
  // an unreadable number.
  if (uiLevel != kUiLevelNotGiven && (uiLevel & kUiLevelMask) <= kUiLevelNone)
    return RefusalNotice::None;
  return serviceSession ? RefusalNotice::SessionMessage : RefusalNotice::MessageBox;
}
