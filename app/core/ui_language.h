// Layout direction by UI language.
#pragma once

#include <cstdint>

// True for the right-to-left languages among the program's translations: the
// primary language (the low 10 bits) is Arabic (1) or Hebrew (13).
bool IsRtlLanguage(uint16_t langId);
