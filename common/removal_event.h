// The product's removal event: "-uninstall" signals it, and every running
// tray application, in every session, waits on it in its message loop and
// ends when it is set. It lives in the Global namespace so that one event
// reaches all sessions. Its security descriptor lets users wait on it and
// lets only administrators and LocalSystem set or reset it; the owner, who
// may be the user whose tray application made it, gets no more than the
// users (OWNER RIGHTS, S-1-3-4). 0x00100000 is SYNCHRONIZE, which SDDL has
// no letters for.
#pragma once

#include <windows.h>

constexpr wchar_t kRemovalEventName[] = L"Global\\NorvaneAmbriskRemoval";
constexpr wchar_t kRemovalEventSecurity[] =
    L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100000;;;BU)(A;;0x00100000;;;S-1-3-4)";

// Opens the event with the access asked for, making it (manual reset, not
// set) with the descriptor above when it does not exist yet. Null on failure
// (GetLastError tells why).
HANDLE OpenRemovalEvent(DWORD access);
