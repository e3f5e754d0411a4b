// The About window over a run of creations, placements, paints and mouse
// messages, with the program-wide layout and interaction state carried from
// one window to the next as the program carries them. Work areas, window
// sizes and label widths are any 32-bit values; mouse points are what the
// window takes from lParam (signed 16-bit halves for a move, unsigned for the
// buttons). After each step:
//   - the origin is the work area's width and height less the window's,
//     halved toward zero, without the work area's origin; a negative one is
//     the work area's left or top edge (kept within 32 bits);
//   - the buttons are 12 x 12 at their place for the direction of the first
//     right-to-left creation or left to right, their hit areas grown by 4;
//   - the check box is 18 x 18 at y 427, beside its label on the side away
//     from the text; for labels that fit the line (0 to 492 pixels) label and
//     box lie inside the window and do not meet;
//   - the mouse handlers agree with a model of the window's press, look,
//     leave and drag rules, and a drag keeps the title band in the work area.
//
// Input: a list of steps, each one byte and its operands:
//   0 creation (one byte, bit 0 right to left), 1 placement (work area
//   left, top, right, bottom, window width, height: 32 bits each), 2 paint
//   (32-bit label width), 3 move (x, y 16 bits), 4 press, 5 release,
//   6 pointer leaves, 7 drag (work area, proposed origin, width: 32 bits each).
#include <climits>
#include <cstdint>

#include "about_layout.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

bool Inside(const UiRect& r, int x, int y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

int64_t Saturated(int64_t v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v; }

UiRect Button(int left) { return UiRect{left, 12, left + 12, 24}; }
UiRect Hit(const UiRect& b) { return UiRect{b.left - 4, b.top - 4, b.right + 4, b.bottom + 4}; }

enum class Area { Close, Minimize, CheckBox, Elsewhere };

struct Model {
  bool rtlButtons = false;
  UiRect checkBox = {302, 427, 320, 445};  // moved by every paint
  int pressed = 0;                         // 0 none, 1 close, 2 minimize, 3 check box, 4 drag
  int closeLook = 0;
  int minimizeLook = 0;
  int anchorX = 0, anchorY = 0;

  UiRect Close() const { return Button(rtlButtons ? 20 : 540); }
  UiRect Minimize() const { return Button(rtlButtons ? 46 : 514); }

  Area AreaAt(int x, int y) const {
    if (Inside(Hit(Close()), x, y)) return Area::Close;
    if (Inside(Hit(Minimize()), x, y)) return Area::Minimize;
    if (Inside(checkBox, x, y)) return Area::CheckBox;
    return Area::Elsewhere;
  }

  // A look change, and the redraw it needs.
  static uint32_t Look(int* look, int value, uint32_t redraw) {
    if (*look == value) return 0;
    *look = value;
    return redraw;
  }

  AboutResponse Move(int x, int y) {
    AboutResponse r = {0, 0, 0};
    if (pressed == 4) return AboutResponse{kMoveWindow, x - anchorX, y - anchorY};
    const Area a = AreaAt(x, y);
    if (a == Area::Close) {
      if (pressed == 0) r.actions |= Look(&closeLook, 1, kInvalidateClose);
      if (pressed == 1) r.actions |= Look(&closeLook, 2, kInvalidateClose);
      return r;
    }
    r.actions |= Look(&closeLook, 0, kInvalidateClose);
    if (a == Area::Minimize) {
      if (pressed == 0) r.actions |= Look(&minimizeLook, 1, kInvalidateMinimize);
      if (pressed == 2) r.actions |= Look(&minimizeLook, 2, kInvalidateMinimize);
    } else {
      r.actions |= Look(&minimizeLook, 0, kInvalidateMinimize);
    }
    return r;
  }

  AboutResponse Press(int x, int y) {
    AboutResponse r = {0, 0, 0};
    switch (AreaAt(x, y)) {
      case Area::Close:
        pressed = 1;
        r.actions = Look(&closeLook, 2, kInvalidateClose) | kSetCapture;
        break;
      case Area::Minimize:
        pressed = 2;
        r.actions = Look(&minimizeLook, 2, kInvalidateMinimize) | kSetCapture;
        break;
      case Area::CheckBox:
        pressed = 3;
        break;
      case Area::Elsewhere:
        pressed = 4;
        anchorX = x;
        anchorY = y;
        r.actions = kSetCapture;
    }
    return r;
  }

  // Every release ends the press and gives back a capture; only a release in
  // the pressed area acts; a button press released elsewhere leaves the
  // buttons looking as the pointer finds them.
  AboutResponse Release(int x, int y) {
    AboutResponse r = {0, 0, 0};
    const int was = pressed;
    pressed = 0;
    const Area a = AreaAt(x, y);
    if (was == 1 || was == 2) r.actions |= kReleaseCapture;
    if (was == 4) r.actions |= kReleaseCapture | kInvalidateAllErase;
    if (was == 1 && a == Area::Close) {
      closeLook = 0;
      r.actions |= kDestroyWindow;
    } else if (was == 2 && a == Area::Minimize) {
      minimizeLook = 0;
      r.actions |= kMinimizeWindow;
    } else if (was == 3 && a == Area::CheckBox) {
      r.actions |= kToggleAutostart;
    } else if (was == 1 || was == 2) {
      r.actions |= Look(&closeLook, a == Area::Close ? 1 : 0, kInvalidateClose);
      r.actions |= Look(&minimizeLook, a == Area::Minimize ? 1 : 0, kInvalidateMinimize);
    }
    return r;
  }

  AboutResponse Leave() {
    AboutResponse r = {0, 0, 0};
    r.actions |= Look(&closeLook, 0, kInvalidateClose);
    r.actions |= Look(&minimizeLook, 0, kInvalidateMinimize);
    return r;
  }
};

// Whether a work area holds a kAboutDragKeep-wide piece of the title band,
// with its whole height, for the window at (x, y).
bool HoldsTheBand(const UiRect& work, int64_t x, int64_t y, int width) {
  const int64_t keep = width < kAboutDragKeep ? width : kAboutDragKeep;
  const int64_t left = x > work.left ? x : work.left;
  const int64_t right = x + width < work.right ? x + width : int64_t{work.right};
  return right - left >= keep && y >= work.top && y + kAboutTitleBandHeight <= work.bottom;
}

// A drag follows the pointer while some work area holds a square of the title
// band, and otherwise moves back as little as needed into one that can.
void CheckDragClamp(ByteReader* in) {
  UiRect works[3];
  const int count = in->Take8() % 4;
  for (int i = 0; i < count; ++i) {
    works[i].left = in->TakeInt32();
    works[i].top = in->TakeInt32();
    works[i].right = in->TakeInt32();
    works[i].bottom = in->TakeInt32();
  }
  UiPoint proposed;
  proposed.x = in->TakeInt32();
  proposed.y = in->TakeInt32();
  const int width = in->Take16();
  const UiPoint p = ClampAboutOrigin(proposed, width, works, count);
  bool held = false;
  for (int i = 0; i < count; ++i)
    held = held || HoldsTheBand(works[i], proposed.x, proposed.y, width);
  if (held || count == 0) {
    FUZZ_CHECK(p == proposed);
    return;
  }
  // Work areas that can hold the band at all, and stay far from the ends of
  // int, take it where the result puts it, by no longer a move than any
  // other such work area would need.
  const int64_t moved = (p.x > proposed.x ? int64_t{p.x} - proposed.x : int64_t{proposed.x} - p.x) +
                        (p.y > proposed.y ? int64_t{p.y} - proposed.y : int64_t{proposed.y} - p.y);
  bool takenBySome = false;
  bool allSound = true;
  for (int i = 0; i < count; ++i) {
    const UiRect& w = works[i];
    const bool sound = w.right - int64_t{w.left} >= kAboutDragKeep &&
                       w.bottom - int64_t{w.top} >= kAboutTitleBandHeight &&
                       w.left > INT32_MIN / 2 && w.right < INT32_MAX / 2 && w.top > INT32_MIN / 2 &&
                       w.bottom < INT32_MAX / 2;
    allSound = allSound && sound;
    if (!sound) continue;
    takenBySome = takenBySome || HoldsTheBand(w, p.x, p.y, width);
    int64_t x = proposed.x;
    int64_t y = proposed.y;
    const int64_t keep = width < kAboutDragKeep ? width : kAboutDragKeep;
    if (x > w.right - keep) x = w.right - keep;
    if (x < w.left + keep - width) x = w.left + keep - width;
    if (y > int64_t{w.bottom} - kAboutTitleBandHeight)
      y = int64_t{w.bottom} - kAboutTitleBandHeight;
    if (y < w.top) y = w.top;
    const int64_t need = (x > proposed.x ? x - proposed.x : proposed.x - x) +
                         (y > proposed.y ? y - proposed.y : proposed.y - y);
    FUZZ_CHECK(moved <= need);
  }
  if (allSound) FUZZ_CHECK(takenBySome);
}

void CheckOrigin(ByteReader* in) {
  UiRect work;
  work.left = in->TakeInt32();
  work.top = in->TakeInt32();
  work.right = in->TakeInt32();
  work.bottom = in->TakeInt32();
  const int w = in->TakeInt32();
  const int h = in->TakeInt32();
  const UiPoint p = AboutWindowOrigin(work, w, h);
  // Halving toward zero, then the edge for a negative coordinate.
  int64_t x = (int64_t{work.right} - work.left - w) / 2;
  int64_t y = (int64_t{work.bottom} - work.top - h) / 2;
  if (x < 0) x = work.left;
  if (y < 0) y = work.top;
  FUZZ_CHECK(p.x == Saturated(x));
  FUZZ_CHECK(p.y == Saturated(y));
}

void CheckBottomLine(bool rtl, int32_t c, const AboutBottomLine& line) {
  FUZZ_CHECK(line.label.y == 430 && line.version.y == 430);
  FUZZ_CHECK(line.version.x == (rtl ? 522 : 50));
  FUZZ_CHECK(line.checkBox.top == 427 && line.checkBox.bottom == 445);
  FUZZ_CHECK(line.checkBox.left <= line.checkBox.right);
  const int64_t labelX = rtl ? int64_t{c} + 40 : 532 - int64_t{c};
  const int64_t boxLeft = rtl ? labelX + 10 : labelX - 28;
  FUZZ_CHECK(line.label.x == Saturated(labelX));
  FUZZ_CHECK(line.checkBox.left == Saturated(boxLeft));
  FUZZ_CHECK(line.checkBox.right == Saturated(boxLeft + 18));
  if (c >= 0 && c <= 492) {
    FUZZ_CHECK(line.checkBox.left >= 0 && line.checkBox.right <= kAboutClientWidth);
    FUZZ_CHECK(line.label.x >= 40 && line.label.x <= 532);
    // The label runs from its point toward the text edge; the box stands
    // on the other side.
    if (rtl) {
      FUZZ_CHECK(line.checkBox.left > line.label.x);
    } else {
      FUZZ_CHECK(line.checkBox.right < line.label.x);
    }
  }
  const AboutImageBox box = CheckBoxImageBox(line.checkBox);
  FUZZ_CHECK(box.x == line.checkBox.left && box.y == 427 && box.width == 18 && box.height == 18);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  AboutLayout layout = InitialAboutLayout();
  AboutInteraction state = {kPressedNone, kLookNormal, kLookNormal, {0, 0}, {0, 0}};
  Model model;
  bool rtl = false;

  for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
    const uint8_t op = in.Take8() % 8;
    AboutResponse got = {0, 0, 0};
    AboutResponse want = got;
    if (op == 0) {
      rtl = (in.Take8() & 1) != 0;
      PlaceAboutButtons(&layout, rtl);
      if (rtl) model.rtlButtons = true;
    } else if (op == 1) {
      CheckOrigin(&in);
    } else if (op == 6) {
      got = AboutMouseLeave(&state);
      want = model.Leave();
    } else if (op == 7) {
      CheckDragClamp(&in);
    } else if (op == 2) {
      const int32_t c = in.TakeInt32();
      const AboutBottomLine line = AboutBottomLineFor(rtl, c);
      CheckBottomLine(rtl, c, line);
      layout.checkBox = line.checkBox;
      model.checkBox = line.checkBox;
    } else {
      const uint16_t rawX = in.Take16();
      const uint16_t rawY = in.Take16();
      if (op == 3) {
        const int x = static_cast<int16_t>(rawX);
        const int y = static_cast<int16_t>(rawY);
        got = AboutMouseMove(&state, layout, x, y, UiPoint{x, y});  // a window at (0, 0)
        want = model.Move(x, y);
      } else if (op == 4) {
        got = AboutButtonDown(&state, layout, rawX, rawY, UiPoint{rawX, rawY}, UiPoint{0, 0});
        want = model.Press(rawX, rawY);
      } else {
        got = AboutButtonUp(&state, layout, rawX, rawY);
        want = model.Release(rawX, rawY);
      }
    }
    FUZZ_CHECK(got.actions == want.actions);
    FUZZ_CHECK(got.left == want.left && got.top == want.top);
    FUZZ_CHECK(state.pressed == model.pressed);
    FUZZ_CHECK(state.closeLook == model.closeLook);
    FUZZ_CHECK(state.minimizeLook == model.minimizeLook);
    FUZZ_CHECK(layout.closeButton == model.Close() && layout.minimizeButton == model.Minimize());
    FUZZ_CHECK(layout.closeHit == Hit(model.Close()) &&
               layout.minimizeHit == Hit(model.Minimize()));
    FUZZ_CHECK(MinimizeImageBox(layout.minimizeButton).y == 20);
  }
  return 0;
}
