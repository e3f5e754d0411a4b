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

// Applies one piece to s: the autostart test and the mode test independently.
void ApplyProfileLine(const char* line, ProfileSettings* s);

// Applies one piece of a former installation's file: the four tests as one
// chain. Gives the same values as ApplyProfileLine for every line.
void ApplyLegacyProfileLine(const char* line, ProfileSettings* s);

enum class ProfileDialect { Current, Legacy };

// Reads every piece of an open text-mode file and applies it to s (values not
// found keep what s held).
void ParseProfileFile(FILE* file, ProfileSettings* s, ProfileDialect dialect);

// The two lines as written, each with its "\n".
const char* AutostartLine(int32_t autostart);
const char* ModeLine(int32_t mode);
