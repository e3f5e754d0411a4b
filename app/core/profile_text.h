// The text of Ambrisk.ini: two lines, "autostart=on|off" and "mode=on|off".
// The reader takes the file in pieces of at most 99 characters (each piece as
// if it were a line), compares the first characters of each piece without
// regard to letter case, and lets later lines override earlier ones.
#pragma once

#include <cstdint>
#include <cstdio>

struct ProfileSettings {
  int32_t autostart;  // 1 on, 0 off, -1 absent
  int32_t mode;       // 1 On, 0 Off, -1 absent
};

// Size of the buffer each piece is read into (99 characters and the NUL).
constexpr int kProfileLineBuffer = 100;

// Applies one piece to s: the autostart test and the mode test. A piece
// begins with at most one of the two keys, so the settings of a former
// installation read the same way.
void ApplyProfileLine(const char* line, ProfileSettings* s);

// Reads every piece of an open text-mode file and applies it to s (values not
// found keep what s held).
void ParseProfileFile(FILE* file, ProfileSettings* s);

// The two lines as written, each with its "\n".
const char* AutostartLine(int32_t autostart);
const char* ModeLine(int32_t mode);
