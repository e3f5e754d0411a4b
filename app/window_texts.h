// Loading the texts and drawing the images of the tray application's windows.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

// Loads string id of the program's module into buffer (capacity UTF-16 units
// with the terminator); a missing string gives the empty text.
void LoadText(UINT id, wchar_t* buffer, int capacity);

// Draws the controller's image of that resource id scaled into the box. A
// missing image is passed as null: GDI+ refuses it and nothing is drawn.
void DrawControllerImage(Gdiplus::Graphics& graphics, int resourceId, int x, int y, int width,
                         int height);
