/*
 * Converts between settings and their text lines; a key that no line matches leaves its field
 * untouched, so the caller must preset it.
 */
#include "profile_text.h"

#include "ascii_text.h"

void ApplyProfileLine(const char* line, ProfileSettings* s) {
  // Matching the beginning is enough, so the newline that fgets keeps does no harm.
  if (BeginsWithIgnoringCase(line, "autostart=on")) {
    s->autostart = 1;
  } else if (BeginsWithIgnoringCase(line, "autostart=off")) {
    s->autostart = 0;
  }
  if (BeginsWithIgnoringCase(line, "mode=on")) {
    s->mode = 1;
  } else if (BeginsWithIgnoringCase(line, "mode=off")) {
    s->mode = 0;
  }
}

void ParseProfileFile(FILE* file, ProfileSettings* s) {
  char line[kProfileLineBuffer];
  while (fgets(line, sizeof line, file) != nullptr) ApplyProfileLine(line, s);
}

const char* AutostartLine(int32_t autostart) {
  return autostart != 0 ? "autostart=on\n" : "autostart=off\n";
}

const char* ModeLine(int32_t mode) { return mode == 1 ? "mode=on\n" : "mode=off\n"; }
