// The skinned About window with the start-at-logon check box.
#pragma once

#include <windows.h>

#include <cstdint>

// The open About window; set and cleared by the About window itself.
extern HWND AboutWindow;

// Restores an open About window, or creates one owned by owner.
void ShowAboutWindow(HWND owner);

// The decoded skin's premultiplied pixels, top-down rows of width.
struct AboutSkinPixels {
  const uint32_t* pixels;
  int width;
  int height;
};

// The skin decoded into a top-down 32-bit DIB section of premultiplied
// pixels, which skin points into while the section lives; null (and skin
// empty) when there is no skin or no section. The caller deletes it.
HBITMAP DecodeAboutSkin(HDC dc, AboutSkinPixels* skin);

// The skin scaled to the client area (572 x 458) in a 32-bit DIB section, as
// the window's first paint makes it; null when there is no skin or no bitmap.
// The caller deletes it.
HBITMAP ScaleAboutSkin(HDC dc);

LRESULT CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Forgets the hot areas and the mouse state that outlive one window, as at
// the start of the process.
void ResetAboutWindow();
