// Layout direction of the windows, from the user's UI language.
#include <windows.h>

#include "ui_language.h"
#include "ui_direction.h"

bool IsRtlUiLanguage() { return IsRtlLanguage(GetUserDefaultUILanguage()); }
