#include "window_support.h"

#include "controller_images.h"
#include "controller_state.h"
#include "settings_profile.h"
#include "startup_state.h"

void LoadText(UINT id, wchar_t* buffer, int capacity) {
  buffer[0] = L'\0';
  LoadStringW(AppInstance, id, buffer, capacity);
}

void DrawControllerImage(Gdiplus::Graphics& graphics, int resourceId, int x, int y, int width,
                         int height) {
  graphics.DrawImage(ControllerImage(resourceId), static_cast<Gdiplus::REAL>(x),
                     static_cast<Gdiplus::REAL>(y), static_cast<Gdiplus::REAL>(width),
                     static_cast<Gdiplus::REAL>(height));
}

void TrackPointerLeave(HWND window, bool* tracking) {
  if (*tracking) return;
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = window;
  *tracking = TrackMouseEvent(&track) != FALSE;
  if (!*tracking || GetCapture() == window) return;
  // A move can be taken after the pointer has already left: a posted
  // WM_MOUSELEAVE comes before input still queued, so the last move over a
  // button may follow the leave of the request before it. Windows answers a
  // request made with the pointer outside by posting the leave at once; Wine
  // starts no tracking then and posts nothing, which left the hover look on.
  // So the leave is posted here for a pointer that is no longer over the
  // window; a second one changes nothing.
  POINT pointer = {};
  if (GetCursorPos(&pointer) && WindowFromPoint(pointer) != window) {
    PostMessageW(window, WM_MOUSELEAVE, 0, 0);
  }
}

void ReleaseOwnCapture(HWND window) {
  if (GetCapture() == window) ReleaseCapture();
}

void ToggleAutostart() {
  Autostart = ToggledAutostart(Autostart);
  SetProfile();
}
