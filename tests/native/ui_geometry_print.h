// How the tests print the plain geometry types in failure messages; one
// printer per type for the whole test program.
#pragma once

#include <ostream>

#include "ui_geometry.h"

inline std::ostream& operator<<(std::ostream& os, const UiPoint& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

inline std::ostream& operator<<(std::ostream& os, const UiRect& r) {
  return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
