#include "profile_text.h"

#include <cstddef>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The first strlen(key) characters of line equal key, letter case ignored.
bool BeginsWith(const char* line, const char* key) {
  for (size_t i = 0; key[i] != '\0'; ++i) {
    if (FoldAscii(line[i]) != key[i]) return false;
  }
  return true;
}

}  // namespace

void ApplyProfileLine(const char* line, ProfileSettings* s) {
  if (BeginsWith(line, "autostart=on")) {
    s->autostart = 1;
  } else if (BeginsWith(line, "autostart=off")) {
    s->autostart = 0;
  }
  if (BeginsWith(line, "mode=on")) {
    s->mode = 1;
  } else if (BeginsWith(line, "mode=off")) {
    s->mode = 0;
  }
}

void ApplyLegacyProfileLine(const char* line, ProfileSettings* s) {
  if (BeginsWith(line, "autostart=on")) {
    s->autostart = 1;
  } else if (BeginsWith(line, "autostart=off")) {
    s->autostart = 0;
  } else if (BeginsWith(line, "mode=on")) {
    s->mode = 1;
  } else if (BeginsWith(line, "mode=off")) {
    s->mode = 0;
  }
}

void ParseProfileFile(FILE* file, ProfileSettings* s, ProfileDialect dialect) {
  char line[kProfileLineBuffer];
  while (fgets(line, sizeof line, file) != nullptr) {
    if (dialect == ProfileDialect::Legacy) {
      ApplyLegacyProfileLine(line, s);
    } else {
      ApplyProfileLine(line, s);
    }
  }
}

const char* AutostartLine(int32_t autostart) {
  return autostart != 0 ? "autostart=on\n" : "autostart=off\n";
}

const char* ModeLine(int32_t mode) { return mode == 1 ? "mode=on\n" : "mode=off\n"; }
