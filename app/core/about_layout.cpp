#include "about_layout.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace {

constexpr UiRect kCloseLtr = {540, 12, 552, 24};
constexpr UiRect kMinimizeLtr = {514, 12, 526, 24};
constexpr int kCloseLeftRtl = 20;
constexpr int kMinimizeLeftRtl = 46;
constexpr int kButtonSize = 12;
constexpr int kHitMargin = 4;

constexpr int kCheckBoxSize = 18;
constexpr int kCheckBoxTop = 427;
constexpr int kInitialCheckBoxLeft = 302;

constexpr int kTextRight = 532;  // right edge of the texts; the left-to-right label ends here
constexpr int kTextLeft =
    40;  // left edge of the heading; the right-to-left label ends 40 right of its width
constexpr int kSectionLeft = 145;  // left edge of the On and Off sections
constexpr int kBottomLineY = 430;
constexpr int kVersionLeft = 50;
constexpr int kVersionRightRtl = 522;
constexpr int kCheckBoxGapLtr = 28;  // the box's left edge, this far left of the label
constexpr int kCheckBoxGapRtl = 10;  // the box's left edge, this far right of the label's end

// Coordinates are worked out in 64 bits and kept within int, so that work
// areas and label widths beyond any screen's cannot overflow; for every
// value a screen gives the result is the plain int arithmetic.
int ClampToInt(int64_t v) {
  if (v < INT_MIN) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

void SetLook(int* look, int value, uint32_t invalidate, AboutResponse* r) {
  if (*look != value) {
    *look = value;
    r->actions |= invalidate;
  }
}

}  // namespace

bool operator==(const AboutImageBox& a, const AboutImageBox& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

AboutLayout InitialAboutLayout() {
  AboutLayout l;
  l.closeButton = kCloseLtr;
  l.minimizeButton = kMinimizeLtr;
  l.closeHit = GrowRect(l.closeButton, kHitMargin);
  l.minimizeHit = GrowRect(l.minimizeButton, kHitMargin);
  l.checkBox = UiRect{kInitialCheckBoxLeft, kCheckBoxTop, kInitialCheckBoxLeft + kCheckBoxSize,
                      kCheckBoxTop + kCheckBoxSize};
  return l;
}

void PlaceAboutButtons(AboutLayout* layout, bool rtl) {
  if (rtl) {
    layout->closeButton.left = kCloseLeftRtl;
    layout->closeButton.right = kCloseLeftRtl + kButtonSize;
    layout->minimizeButton.left = kMinimizeLeftRtl;
    layout->minimizeButton.right = kMinimizeLeftRtl + kButtonSize;
  }
  layout->closeHit = GrowRect(layout->closeButton, kHitMargin);
  layout->minimizeHit = GrowRect(layout->minimizeButton, kHitMargin);
}

UiPoint AboutWindowOrigin(const UiRect& workArea, int w, int h) {
  const int64_t x = (int64_t{workArea.right} - workArea.left - w) / 2;
  const int64_t y = (int64_t{workArea.bottom} - workArea.top - h) / 2;
  UiPoint p;
  p.x = x < 0 ? workArea.left : ClampToInt(x);
  p.y = y < 0 ? workArea.top : ClampToInt(y);
  return p;
}

AboutTextPlan AboutTextPlanFor(bool rtl) {
  AboutTextPlan plan;
  if (rtl) {
    plan.lineAlign = kAlignRightRtlReading;
    plan.boxFormat = kFormatWordBreakRightRtl;
    plan.heading = UiPoint{kTextRight, 62};
    plan.onHeading = UiPoint{kTextRight, 175};
    plan.offHeading = UiPoint{kTextRight, 299};
  } else {
    plan.lineAlign = kAlignLeftTop;
    plan.boxFormat = kFormatWordBreak;
    plan.heading = UiPoint{kTextLeft, 62};
    plan.onHeading = UiPoint{kSectionLeft, 175};
    plan.offHeading = UiPoint{kSectionLeft, 299};
  }
  return plan;
}

AboutBottomLine AboutBottomLineFor(bool rtl, int labelWidth) {
  AboutBottomLine line;
  int64_t labelX;
  int64_t boxLeft;
  if (rtl) {
    labelX = int64_t{labelWidth} + kTextLeft;
    line.version = UiPoint{kVersionRightRtl, kBottomLineY};
    boxLeft = labelX + kCheckBoxGapRtl;
  } else {
    labelX = kTextRight - int64_t{labelWidth};
    line.version = UiPoint{kVersionLeft, kBottomLineY};
    boxLeft = labelX - kCheckBoxGapLtr;
  }
  line.label = UiPoint{ClampToInt(labelX), kBottomLineY};
  line.checkBox = UiRect{ClampToInt(boxLeft), kCheckBoxTop, ClampToInt(boxLeft + kCheckBoxSize),
                         kCheckBoxTop + kCheckBoxSize};
  return line;
}

int CloseImageFor(int look) {
  switch (look) {
    case kLookHover:
      return IDB_CLOSE_HOVER;
    case kLookPressed:
      return IDB_CLOSE_PRESSED;
    default:
      return IDB_CLOSE_NORMAL;
  }
}

int MinimizeImageFor(int look) {
  switch (look) {
    case kLookHover:
      return IDB_MINIMIZE_HOVER;
    case kLookPressed:
      return IDB_MINIMIZE_PRESSED;
    default:
      return IDB_MINIMIZE_NORMAL;
  }
}

int CheckBoxImageFor(int32_t autostart) {
  return autostart != 0 ? IDB_CHECKBOX_TICKED : IDB_CHECKBOX_EMPTY;
}

AboutImageBox CloseImageBox(const UiRect& closeButton) {
  return AboutImageBox{closeButton.left, closeButton.top, closeButton.right - closeButton.left,
                       closeButton.bottom - closeButton.top};
}

AboutImageBox MinimizeImageBox(const UiRect& minimizeButton) {
  return AboutImageBox{minimizeButton.left, minimizeButton.top + 8,
                       minimizeButton.right - minimizeButton.left, 4};
}

AboutImageBox CheckBoxImageBox(const UiRect& checkBox) {
  return AboutImageBox{checkBox.left, kCheckBoxTop, kCheckBoxSize, kCheckBoxSize};
}

AboutImageBox BackgroundImageBox() {
  return AboutImageBox{kAboutBackground.left, kAboutBackground.top, kAboutClientWidth,
                       kAboutClientHeight};
}

AboutResponse AboutMouseMove(AboutInteraction* s, const AboutLayout& l, int x, int y,
                             const UiPoint& pointer) {
  AboutResponse r = {0, 0, 0};
  if (s->pressed == kPressedDrag) {
    r.actions = kMoveWindow;
    r.left = ClampToInt(int64_t{s->origin.x} + pointer.x - s->anchor.x);
    r.top = ClampToInt(int64_t{s->origin.y} + pointer.y - s->anchor.y);
    return r;
  }
  if (RectContains(l.closeHit, x, y)) {
    if (s->pressed == kPressedNone) {
      SetLook(&s->closeLook, kLookHover, kInvalidateClose, &r);
    } else if (s->pressed == kPressedClose) {
      SetLook(&s->closeLook, kLookPressed, kInvalidateClose, &r);
    }
    return r;
  }
  SetLook(&s->closeLook, kLookNormal, kInvalidateClose, &r);
  if (RectContains(l.minimizeHit, x, y)) {
    if (s->pressed == kPressedNone) {
      SetLook(&s->minimizeLook, kLookHover, kInvalidateMinimize, &r);
    } else if (s->pressed == kPressedMinimize) {
      SetLook(&s->minimizeLook, kLookPressed, kInvalidateMinimize, &r);
    }
  } else {
    SetLook(&s->minimizeLook, kLookNormal, kInvalidateMinimize, &r);
  }
  return r;
}

AboutResponse AboutButtonDown(AboutInteraction* s, const AboutLayout& l, int x, int y,
                              const UiPoint& pointer, const UiPoint& origin) {
  AboutResponse r = {0, 0, 0};
  // A button press captures the pointer, so that its release arrives
  // wherever it happens and ends the press.
  if (RectContains(l.closeHit, x, y)) {
    s->pressed = kPressedClose;
    SetLook(&s->closeLook, kLookPressed, kInvalidateClose, &r);
    r.actions |= kSetCapture;
  } else if (RectContains(l.minimizeHit, x, y)) {
    s->pressed = kPressedMinimize;
    SetLook(&s->minimizeLook, kLookPressed, kInvalidateMinimize, &r);
    r.actions |= kSetCapture;
  } else if (RectContains(l.checkBox, x, y)) {
    s->pressed = kPressedCheckBox;
  } else {
    s->pressed = kPressedDrag;
    s->anchor = pointer;
    s->origin = origin;
    r.actions = kSetCapture;
  }
  return r;
}

AboutResponse AboutButtonUp(AboutInteraction* s, const AboutLayout& l, int x, int y) {
  // Every release ends the press and gives back the capture; only a release
  // in the pressed area acts. A press must not outlast its button: a release
  // in another area or outside the window would otherwise leave a button
  // looking pressed, or a drag following a pointer with no button held.
  AboutResponse r = {0, 0, 0};
  const int pressed = s->pressed;
  s->pressed = kPressedNone;
  if (pressed == kPressedClose || pressed == kPressedMinimize) r.actions |= kReleaseCapture;
  if (pressed == kPressedDrag) r.actions |= kReleaseCapture | kInvalidateAllErase;

  if (pressed == kPressedClose && RectContains(l.closeHit, x, y)) {
    s->closeLook = kLookNormal;
    r.actions |= kDestroyWindow;
  } else if (pressed == kPressedMinimize && RectContains(l.minimizeHit, x, y)) {
    s->minimizeLook = kLookNormal;
    r.actions |= kMinimizeWindow;
  } else if (pressed == kPressedCheckBox && RectContains(l.checkBox, x, y)) {
    r.actions |= kToggleAutostart;
  } else if (pressed == kPressedClose || pressed == kPressedMinimize) {
    // Released elsewhere: a button under the pointer shows its hover look,
    // the others their normal one.
    SetLook(&s->closeLook, RectContains(l.closeHit, x, y) ? kLookHover : kLookNormal,
            kInvalidateClose, &r);
    SetLook(&s->minimizeLook, RectContains(l.minimizeHit, x, y) ? kLookHover : kLookNormal,
            kInvalidateMinimize, &r);
  }
  return r;
}

AboutResponse AboutMouseLeave(AboutInteraction* s) {
  AboutResponse r = {0, 0, 0};
  SetLook(&s->closeLook, kLookNormal, kInvalidateClose, &r);
  SetLook(&s->minimizeLook, kLookNormal, kInvalidateMinimize, &r);
  return r;
}

UiPoint ClampAboutOrigin(UiPoint proposed, int width, const UiRect* workAreas, int count) {
  // In 64 bits: work areas and widths near the ends of int cannot overflow,
  // and every result lies between a proposed and a work-area coordinate.
  const int64_t keep = width < 0 ? 0 : (width < kAboutDragKeep ? width : kAboutDragKeep);
  UiPoint best = proposed;
  int64_t bestMove = -1;
  for (int i = 0; i < count; ++i) {
    const UiRect& work = workAreas[i];
    // The corners that keep the square in this work area; a work area too
    // small for it gives its left or top edge.
    const int64_t minX = int64_t{work.left} + keep - width;
    const int64_t maxX = int64_t{work.right} - keep;
    const int64_t minY = work.top;
    const int64_t maxY = int64_t{work.bottom} - kAboutTitleBandHeight;
    int64_t x = proposed.x;
    int64_t y = proposed.y;
    if (x > maxX) x = maxX;
    if (x < minX) x = minX;
    if (y > maxY) y = maxY;
    if (y < minY) y = minY;
    const int64_t move = (x > proposed.x ? x - proposed.x : proposed.x - x) +
                         (y > proposed.y ? y - proposed.y : proposed.y - y);
    if (move == 0) return proposed;
    if (bestMove < 0 || move < bestMove) {
      bestMove = move;
      best = UiPoint{ClampToInt(x), ClampToInt(y)};
    }
  }
  return best;
}

namespace {

// Where a target pixel's centre falls in the source, in 1/256 of a pixel:
// the lower of the two source pixels and the weight of the upper one.
struct SkinTap {
  int low;
  int high;
  uint32_t weight;  // 0 to 255
};

SkinTap TapFor(int i, int source, int target) {
  // ((i + 0.5) * source / target - 0.5) in 1/256 pixel, kept inside the source.
  int64_t f = ((2 * int64_t{i} + 1) * source * 256) / (2 * int64_t{target}) - 128;
  const int64_t last = (int64_t{source} - 1) * 256;
  if (f < 0) f = 0;
  if (f > last) f = last;
  SkinTap tap;
  tap.low = static_cast<int>(f >> 8);
  tap.high = tap.low + 1 < source ? tap.low + 1 : tap.low;
  tap.weight = static_cast<uint32_t>(f & 0xFF);
  return tap;
}

// The blend of two pixels, channel by channel, with weight w (of 256) for b.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF;
    const uint32_t cb = (b >> shift) & 0xFF;
    out |= ((ca * (256 - w) + cb * w + 128) >> 8) << shift;
  }
  return out;
}

}  // namespace

void ScaleSkinPixels(const uint32_t* in, int sw, int sh, uint32_t* out, int dw, int dh) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  if (dw > kMostSkinColumns) return;
  SkinTap columns[kMostSkinColumns];
  for (int x = 0; x < dw; ++x) columns[x] = TapFor(x, sw, dw);
  for (int y = 0; y < dh; ++y) {
    const SkinTap row = TapFor(y, sh, dh);
    const uint32_t* upper = in + static_cast<size_t>(row.low) * sw;
    const uint32_t* lower = in + static_cast<size_t>(row.high) * sw;
    uint32_t* target = out + static_cast<size_t>(y) * dw;
    for (int x = 0; x < dw; ++x) {
      const SkinTap& c = columns[x];
      const uint32_t top = c.weight == 0 ? upper[c.low] : Blend(upper[c.low], upper[c.high], c.weight);
      if (row.weight == 0) {
        target[x] = top;
        continue;
      }
      const uint32_t bottom =
          c.weight == 0 ? lower[c.low] : Blend(lower[c.low], lower[c.high], c.weight);
      target[x] = Blend(top, bottom, row.weight);
    }
  }
}

