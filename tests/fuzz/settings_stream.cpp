/*
 * Raw bytes pass through the text-mode translation, then both entry points share one open, parse
 * and close sequence.
 */
#include "settings_stream.h"

#include <cstdio>

#include "fuzz_check.h"
#include "windows_text.h"

ProfileSettings ParseSettingsText(const std::string& text, ProfileSettings s) {
  FILE* stream = OpenReadStream(text);
  FUZZ_CHECK(stream != nullptr);
  // Fills the by-value copy, so the caller's starting settings stay unchanged.
  ParseProfileFile(stream, &s);
  fclose(stream);
  return s;
}

ProfileSettings ParseSettingsFile(const std::string& raw, ProfileSettings s) {
  return ParseSettingsText(ReadAsWindowsText(raw), s);
}
