// The reading direction of the user's UI language.
#pragma once

// True when the user's UI language is laid out right to left (Arabic, Hebrew).
// Evaluated afresh at every call.
bool IsRtlUiLanguage();
