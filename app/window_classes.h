// Registration of the tray application's three window classes.
#pragma once

#include <windows.h>

// The three window classes.
extern const wchar_t kControllerClass[];  // "NorvaneAmbrisk"
extern const wchar_t kPopupClass[];       // "NorvaneAmbriskPopup"
extern const wchar_t kAboutClass[];       // "NorvaneAmbriskAbout"

// Registers "NorvaneAmbrisk" (class menu 107), "NorvaneAmbriskPopup" and
// "NorvaneAmbriskAbout" for the module instance, in that order: redraw on
// resize, class icon 101, arrow cursor, window-colour background. The
// results are not examined.
void RegisterWindowClasses(HINSTANCE instance);
