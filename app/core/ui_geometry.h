// Client-area geometry of the tray application's windows as plain values:
// points and rectangles in pixels. A rectangle holds its four edges, so every
// hit test is inclusive.
#pragma once

struct UiPoint {
  int x;
  int y;
};

struct UiRect {
  int left;
  int top;
  int right;
  int bottom;
};

bool operator==(const UiPoint& a, const UiPoint& b);
bool operator==(const UiRect& a, const UiRect& b);

// True when (x, y) lies in r, its four edges included.
bool RectContains(const UiRect& r, int x, int y);

// r grown by d pixels on every side.
UiRect GrowRect(const UiRect& r, int d);
