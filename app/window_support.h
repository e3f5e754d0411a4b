// What the popup and the About window share: loading their texts, drawing
// the controller's images, and following the pointer out of the window.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "ui_geometry.h"

// A rectangle of the layouts as the system's.
inline RECT ToRect(const UiRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Loads string id of the program's module into buffer (capacity UTF-16 units
// with the terminator); a missing string gives the empty text.
void LoadText(UINT id, wchar_t* buffer, int capacity);

// Draws the controller's image of that resource id scaled into the box. A
// missing image is passed as null: GDI+ refuses it and nothing is drawn.
void DrawControllerImage(Gdiplus::Graphics& graphics, int resourceId, int x, int y, int width,
                         int height);

// Asks for one WM_MOUSELEAVE while the pointer stays in the window, so that a
// hover look does not outlast the pointer; with the pointer already outside
// the window (and no capture), the leave is posted at once. *tracking records
// the request; the window clears it when WM_MOUSELEAVE arrives or it is
// destroyed.
void TrackPointerLeave(HWND window, bool* tracking);

// Gives back the pointer if this window holds it, and only then: a release
// must not take the capture from another window.
void ReleaseOwnCapture(HWND window);

// Flips the start-at-logon flag and writes the settings, for the About
// window's check box and the context menu's item alike.
void ToggleAutostart();
