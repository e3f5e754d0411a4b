/*
 * Compares, hit-tests and resizes pixel rectangles.
 */
#include "ui_geometry.h"

bool operator==(const UiPoint& a, const UiPoint& b) { return a.x == b.x && a.y == b.y; }

bool operator==(const UiRect& a, const UiRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool RectContains(const UiRect& r, int x, int y) {
  // With left 0 and right 9, ten columns hit, 0 and 9 among them.
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

UiRect GrowRect(const UiRect& r, int d) {
  // A negative d shrinks r.
  return UiRect{r.left - d, r.top - d, r.right + d, r.bottom + d};
}
