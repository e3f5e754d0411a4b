// Where a refused install tells the user why. The installer runs the setup
// action in its service, as LocalSystem in session 0, where no user sees a
// window and nobody can dismiss a box: there the text goes, without waiting
// for an answer, to the sessions of the user who installs, and to nobody
// when that is LocalSystem itself (a management agent). The installer's
// guidance shows a custom action's own dialog only at the reduced and the
// full interface level, so a basic or a silent installation shows nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "setup_command.h"

enum class RefusalNotice {
  None,             // nobody is there to read it: the log and the event log only
  MessageBox,       // the error box on this desktop
  SessionMessages,  // a message to each active session of the installing user
};

// imagePrepared: Windows is still preparing its image. uiLevel: as the
// command gives it; the installer's levels are 2 (none), 3 (basic), 4
// (reduced) and 5 (full), with flags above the low four bits.
// serviceSession: the action runs in session 0. userSid: the installing
// user as the command gives it.
RefusalNotice DecideRefusalNotice(bool imagePrepared, int uiLevel, bool serviceSession,
                                  const wchar_t* userSid);

// One session of this machine as the shell lists it.
struct SessionUser {
  uint32_t id;
  bool active;                    // a user works in it now (not disconnected)
  wchar_t userSid[kSidTextSize];  // its user's SID as text, empty when unknown
};

// Writes into chosen the ids of the active sessions whose user is userSid
// (SIDs compare without regard to letter case), at most capacity of them;
// gives how many. Nothing for an empty SID or LocalSystem's.
size_t SelectNoticeSessions(const wchar_t* userSid, const SessionUser* sessions, size_t count,
                            uint32_t* chosen, size_t capacity);
