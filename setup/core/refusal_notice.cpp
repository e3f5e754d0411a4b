#include "refusal_notice.h"

#include "ascii_text.h"

namespace {

constexpr int kUiLevelReduced = 4;  // INSTALLUILEVEL_REDUCED: msiexec /qr
constexpr int kUiLevelFull = 5;     // INSTALLUILEVEL_FULL: msiexec /qf, or no /q
// The level is the low four bits; flags such as INSTALLUILEVEL_ENDDIALOG
// (0x80) lie above them.
constexpr int kUiLevelMask = 0x0F;
constexpr wchar_t kLocalSystem[] = L"S-1-5-18";

bool ShowsDialogs(int uiLevel) {
  if (uiLevel == kUiLevelNotGiven) return true;  // run by hand
  const int level = uiLevel & kUiLevelMask;
  return level == kUiLevelReduced || level == kUiLevelFull;
}

bool SameSid(const wchar_t* a, const wchar_t* b) { return EqualIgnoringCase(a, b, kSidTextSize); }

bool IsSomeone(const wchar_t* userSid) {
  return userSid != nullptr && userSid[0] != L'\0' && !SameSid(userSid, kLocalSystem);
}

}  // namespace

RefusalNotice DecideRefusalNotice(bool imagePrepared, int uiLevel, bool serviceSession,
                                  const wchar_t* userSid) {
  if (imagePrepared || !ShowsDialogs(uiLevel)) return RefusalNotice::None;
  if (!serviceSession) return RefusalNotice::MessageBox;
  return IsSomeone(userSid) ? RefusalNotice::SessionMessages : RefusalNotice::None;
}

size_t SelectNoticeSessions(const wchar_t* userSid, const SessionUser* sessions, size_t count,
                            uint32_t* chosen, size_t capacity) {
  if (!IsSomeone(userSid)) return 0;
  size_t found = 0;
  for (size_t i = 0; i < count && found < capacity; ++i) {
    if (sessions[i].active && SameSid(sessions[i].userSid, userSid))
      chosen[found++] = sessions[i].id;
  }
  return found;
}
