// The sessions of this machine and a message to one of them: how a refusal
// reaches the installing user when the action runs in session 0, where
// nobody sees its window. The Remote Desktop functions are looked up at run
// time in System32's wtsapi32.dll: that DLL is not one of the known DLLs, so
// a static import would be searched for in the program's own folder first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "refusal_notice.h"

// True when this process runs in session 0 (the installer's service runs the
// action as LocalSystem there); false otherwise or when it cannot be told.
bool InServiceSession();

// The sessions with their state and their user's SID (empty when the user
// cannot be told, as for a session nobody is logged on to), at most
// capacity; 0 when they cannot be listed (logged).
size_t ListSessions(SessionUser* sessions, size_t capacity);

// The error box's caption, text, icon and button on the session's desktop.
// Returns at once: nobody's answer is waited for, and the message closes by
// itself after kSessionMessageSeconds. A failure is logged.
constexpr unsigned kSessionMessageSeconds = 60;
void SendSessionMessage(uint32_t session, const wchar_t* text);
