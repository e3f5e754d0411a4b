// The settings parser of the program run as the program runs it: over a real
// stdio stream, from the text a text-mode read gives.
#pragma once

#include <string>

#include "profile_text.h"

// Parses text into s (values not found keep what s held).
ProfileSettings ParseSettingsText(const std::string& text, ProfileSettings s);

// The same over the raw bytes of a file, read in text mode as on Windows.
ProfileSettings ParseSettingsFile(const std::string& raw, ProfileSettings s);
