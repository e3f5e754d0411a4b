// The setup action's decisions about running tray applications, without the
// platform: which processes are the product's program, in which sessions the
// program starts again after an upgrade, and the list of those sessions as
// the removal marker keeps it from "-endapps" to "-install".
#pragma once

#include <cstddef>
#include <cstdint>

// Whether a process's full image path is the product's program: the same
// path without regard to the case of ASCII letters, a "\\?\" prefix on the
// image path aside. A program of the same file name anywhere else is not
// the product's (a copy of the user's, or a build), and neither is a path
// that is only a prefix of the program's.
bool IsProductProgram(const wchar_t* imagePath, const wchar_t* productProgram);

// The sessions to start the program in again, from the sessions of the
// copies that were ended (in the order found, repeats allowed): each once,
// in the order first found, session 0 never (services run there; nobody
// logs on to it). Gives how many were written to out (at most capacity).
size_t SessionsToRestart(const uint32_t* endedSessions, size_t count, uint32_t* out,
                         size_t capacity);

// The sessions as text: decimal numbers, each followed by "\r\n". Gives the
// length written (terminator not counted), 0 when it does not fit.
size_t FormatSessionList(const uint32_t* sessions, size_t count, char* text, size_t capacity);

// Reads what FormatSessionList wrote (size bytes, not terminated). Lines
// that are not a decimal number of at most nine digits are skipped (the
// file is the administrators', but a torn write must not make up a
// session). Gives how many were written to out (at most capacity).
size_t ParseSessionList(const char* text, size_t size, uint32_t* out, size_t capacity);
