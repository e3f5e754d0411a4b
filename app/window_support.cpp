/*
 * Loads texts through AppInstance, draws images from the controller's store and requests leave
 * messages for the windows.
 */
#include "window_support.h"

#include "controller_images.h"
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
  // A pending request is not repeated; a failed one leaves *tracking false, so the next call tries
  // again.
  if (*tracking) return;
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = window;
  *tracking = TrackMouseEvent(&track) != FALSE;
}
