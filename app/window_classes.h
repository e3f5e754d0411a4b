// Registration of the tray application's three window classes.
#pragma once

#include <windows.h>

#include "window_class_names.h"

// Registers "NorvaneAmbrisk" (class menu 107), "NorvaneAmbriskPopup" and
// "NorvaneAmbriskAbout" for the module instance, in that order: redraw on
// resize, class icon 101, arrow cursor, window-colour background. The
// results are not examined.
void RegisterWindowClasses(HINSTANCE instance);
