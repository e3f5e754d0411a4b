/*
 * Checks the two decisions behind telling a user about a refusal, with plain values and no fake
 * machine. DecideRefusalNotice picks the way: a box, messages to sessions, or nothing.
 * SelectNoticeSessions then picks the sessions that such messages go to.
 */
#include "refusal_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
// Differs from kUser in the last digit only, so a comparison that stops early would mix up the
// two.
const wchar_t kOther[] = L"S-1-5-21-1004336348-1177238915-682003330-1002";
const wchar_t kSystem[] = L"S-1-5-18";

// wstring::copy writes no terminator. The zeros from the braces supply it, and the limit of
// kSidTextSize - 1 leaves the last one in place.
SessionUser Session(uint32_t id, bool active, const std::wstring& sid) {
  SessionUser s = {id, active, {}};
  sid.copy(s.userSid, kSidTextSize - 1);
  return s;
}

}  // namespace

// An image being prepared rules out any notice. Then the level must be 4, 5 or not given, with
// higher flags ignored: 0x80 | 4 counts as 4, 0x80 | 3 as 3. Outside session 0 the box follows
// whoever the user is; inside it, a user other than LocalSystem must be named.
TEST(RefusalNotice, DecisionTable) {
  using N = RefusalNotice;
  struct Case {
    bool imagePrepared;
    int uiLevel;
    bool serviceSession;
    const wchar_t* user;
    RefusalNotice notice;
  } cases[] = {
      // clang-format off
      {false, kUiLevelNotGiven, false, L"", N::MessageBox},  // run by hand
      {false, kUiLevelNotGiven, true, L"", N::None},         // by hand as a service: no user named
      {false, kUiLevelNotGiven, true, kUser, N::SessionMessages},
      {true, kUiLevelNotGiven, false, L"", N::None},  // image being prepared
      {true, kUiLevelNotGiven, true, kUser, N::None},
      {false, 0, false, kUser, N::None},  // unreadable level
      {false, 1, false, kUser, N::None},
      {false, 2, false, kUser, N::None},  // /qn
      {false, 2, true, kUser, N::None},
      {false, 3, false, kUser, N::None},  // /qb: the installer's own dialogs only
      {false, 3, true, kUser, N::None},
      {false, 4, false, kUser, N::MessageBox},  // /qr
      {false, 4, true, kUser, N::SessionMessages},
      {false, 5, false, L"", N::MessageBox},  // full interface
      {false, 5, true, kUser, N::SessionMessages},
      {false, 5, true, kSystem, N::None},  // a management agent as LocalSystem
      {false, 5, true, L"s-1-5-18", N::None},
      {false, 5, true, L"", N::None},
      {false, 5, false, kSystem, N::MessageBox},  // this desktop is the one who runs it
      {true, 5, true, kUser, N::None},
      {false, 0x80 | 2, true, kUser, N::None},  // a flag above the level does not count
      {false, 0x80 | 3, true, kUser, N::None},
      {false, 0x80 | 4, true, kUser, N::SessionMessages},
      {false, 0x20 | 5, false, kUser, N::MessageBox},
      {false, 6, false, kUser, N::None},  // no such level
      // clang-format on
  };
  for (const Case& c : cases) {
    // The user appears by length in a failure: 0 for none, 8 for LocalSystem, 45 for kUser.
    EXPECT_EQ(DecideRefusalNotice(c.imagePrepared, c.uiLevel, c.serviceSession, c.user), c.notice)
        << "image prepared " << c.imagePrepared << ", level " << c.uiLevel << ", session 0 "
        << c.serviceSession << ", user " << std::wstring(c.user).size();
  }
}

TEST(RefusalNotice, SessionsOfTheInstallingUserOnly) {
  // The longer SID in session 9 begins with all of kUser, so matching by prefix would wrongly
  // choose it.
  const std::vector<SessionUser> machine = {
      Session(0, false, L""),
      Session(1, true, kUser),
      Session(2, true, kOther),
      Session(3, false, kUser),
      Session(4, true, kSystem),
      Session(7, true, kUser),
      Session(9, true, L"S-1-5-21-1004336348-1177238915-682003330-10011")};  // a longer SID
  struct Case {
    const char* name;
    const wchar_t* user;
    size_t capacity;
    std::vector<uint32_t> chosen;
  } cases[] = {
      // clang-format off
      {"the user's active sessions, not the disconnected one", kUser, 8, {1, 7}},
      {"letter case does not matter", L"s-1-5-21-1004336348-1177238915-682003330-1001", 8, {1, 7}},
      {"another user", kOther, 8, {2}},
      {"LocalSystem gets nothing, even with a session of its own", kSystem, 8, {}},
      {"no user named", L"", 8, {}},
      {"a user with no session", L"S-1-5-21-1-2-3-4", 8, {}},
      {"no more than there is room for", kUser, 1, {1}},
      // clang-format on
  };
  for (const Case& c : cases) {
    // Eight entries match the largest capacity in the table; a row with more needs a larger array.
    uint32_t chosen[8] = {};
    const size_t n =
        SelectNoticeSessions(c.user, machine.data(), machine.size(), chosen, c.capacity);
    EXPECT_EQ(std::vector<uint32_t>(chosen, chosen + n), c.chosen) << c.name;
  }
  // With no user and no room, the null output must not be written.
  EXPECT_EQ(SelectNoticeSessions(nullptr, machine.data(), machine.size(), nullptr, 0), 0u);
}
