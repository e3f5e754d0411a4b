// The mode popup over a run of popups, paints and mouse messages, with the
// program-wide layout and interaction state carried from one to the next as
// the program carries them. Label and link widths are any 32-bit values;
// mouse points are the unsigned 16-bit halves of lParam, as the popup takes
// them. After each step:
//   - labels of 36 pixels or less give 150 x 130 and leave the layout as it
//     was; wider ones give W = max(2m + 56, 150) (a label wider than a 32-bit
//     layout can hold sizes like the widest one) and H = 130 at 150, else
//     13 W / 15 (exact for every width below 10^6, within W / 10^6 above);
//   - every rectangle is ordered and inside the W x H background, the radios
//     are 16 x 16 side by side under their labels, symmetric about W / 2,
//     and the link lies below them, 16 high; the link's left and right only
//     move at a paint, which centres it on W / 2;
//   - the mouse handlers agree with a model of the popup's interaction table.
//
// Input: a list of steps, each one byte and its operands:
//   0 new popup (32-bit label width), 1 paint (32-bit link text width),
//   2 move, 3 left press, 4 left release (x, y 16 bits each; the release
//   also one byte, bit 0 the mode in force), 5 right press.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "popup_layout.h"

namespace {

bool Inside(const UiRect& r, int x, int y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

bool Ordered(const UiRect& r) { return r.left <= r.right && r.top <= r.bottom; }

bool Within(const UiRect& r, int64_t w, int64_t h) {
  return Ordered(r) && r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
}

bool SameLayout(const PopupLayout& a, const PopupLayout& b) {
  return a.background == b.background && a.onLabel == b.onLabel && a.offLabel == b.offLabel &&
         a.onRadio == b.onRadio && a.offRadio == b.offRadio && a.linkPoint == b.linkPoint &&
         a.linkRect == b.linkRect;
}

void CheckLayout(const PopupLayout& l) {
  const int w = l.background.right;
  const int h = l.background.bottom;
  FUZZ_CHECK(l.background.left == 0 && l.background.top == 0 && w >= 150 && h >= 130);
  for (const UiRect* r : {&l.onRadio, &l.offRadio}) {
    FUZZ_CHECK(Within(*r, w, h));
    FUZZ_CHECK(int64_t{r->right} - r->left == 16 && int64_t{r->bottom} - r->top == 16);
  }
  FUZZ_CHECK(l.onRadio.right < l.offRadio.left);
  FUZZ_CHECK(l.onRadio.top == l.offRadio.top);
  FUZZ_CHECK(l.onLabel.x == (int64_t{l.onRadio.left} + l.onRadio.right) / 2);
  FUZZ_CHECK(l.offLabel.x == (int64_t{l.offRadio.left} + l.offRadio.right) / 2);
  FUZZ_CHECK(int64_t{l.onLabel.x} + l.offLabel.x == w);
  FUZZ_CHECK(l.onLabel.y == l.offLabel.y && l.onLabel.y >= 0 && l.onLabel.y < l.onRadio.top);
  FUZZ_CHECK(l.linkPoint.x == w / 2);
  FUZZ_CHECK(l.linkRect.top == l.linkPoint.y &&
             int64_t{l.linkRect.bottom} == int64_t{l.linkRect.top} + 16);
  FUZZ_CHECK(l.linkRect.top > l.onRadio.bottom && l.linkRect.bottom <= h);
}

// ---- a model of the interaction table ---------------------------------------

enum class Area { OnRadio, OffRadio, Link, Nothing };

Area AreaAt(const PopupLayout& l, int x, int y) {
  if (Inside(l.onRadio, x, y)) return Area::OnRadio;
  if (Inside(l.offRadio, x, y)) return Area::OffRadio;
  if (Inside(l.linkRect, x, y)) return Area::Link;
  return Area::Nothing;
}

struct Model {
  Area held = Area::Nothing;  // what the last press took hold of
  int look = 0;
  bool armed = false;
};

PopupReaction Expect(bool link, bool radios, bool kill, bool about, int32_t select,
                     bool capture = false, bool release = false) {
  PopupReaction r = {0, select >= 0 ? select : 0};
  if (link) r.actions |= kPopupInvalidateLink;
  if (radios) r.actions |= kPopupInvalidateRadios;
  if (kill) r.actions |= kPopupKillTimer;
  if (about) r.actions |= kPopupShowAbout;
  if (select >= 0) r.actions |= kPopupSetPendingMode;
  if (capture) r.actions |= kPopupSetCapture;
  if (release) r.actions |= kPopupReleaseCapture;
  return r;
}

int HeldItem(Area a) {
  switch (a) {
    case Area::OnRadio:
      return 1;
    case Area::OffRadio:
      return 2;
    case Area::Link:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  PopupLayout layout = DefaultPopupLayout();
  PopupInteraction state = {};
  Model model;
  CheckLayout(layout);

  for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
    const uint8_t op = in.Take8() % 6;
    PopupReaction got = Expect(false, false, false, false, -1);
    PopupReaction want = got;
    if (op == 0) {
      const int32_t m = in.TakeInt32();
      const PopupLayout before = layout;
      const PopupSize s = SizePopupForLabels(&layout, m);
      PopupCreated(&state);
      model.armed = true;
      if (m <= 36) {
        FUZZ_CHECK(s.width == 150 && s.height == 130);
        FUZZ_CHECK(SameLayout(layout, before));
      } else {
        const int64_t widest = (INT_MAX - 56) / 2;
        const int64_t w = 2 * (m < widest ? m : widest) + 56;
        FUZZ_CHECK(s.width == (w > 150 ? w : 150));
        if (s.width == 150) {
          FUZZ_CHECK(s.height == 130);
        } else if (s.width < 1000000) {
          FUZZ_CHECK(s.height == 13 * s.width / 15);
        } else {
          FUZZ_CHECK(llabs(15LL * s.height - 13LL * s.width) <= 15LL * (1 + s.width / 1000000));
        }
        FUZZ_CHECK(layout.background == (UiRect{0, 0, s.width, s.height}));
        FUZZ_CHECK(layout.linkRect.left == before.linkRect.left);
        FUZZ_CHECK(layout.linkRect.right == before.linkRect.right);
      }
    } else if (op == 1) {
      const int32_t c = in.TakeInt32();
      const UiRect before = layout.linkRect;
      FitLinkToText(&layout, c);
      const int64_t middle = layout.background.right / 2;
      FUZZ_CHECK(layout.linkRect.top == before.top && layout.linkRect.bottom == before.bottom);
      FUZZ_CHECK(int64_t{layout.linkRect.left} + layout.linkRect.right == 2 * middle);
      FUZZ_CHECK(int64_t{layout.linkRect.right} - layout.linkRect.left == 2 * int64_t{c / 2});
    } else if (op == 5) {
      got = PopupRightButtonDown(&state);
      want = Expect(false, false, model.armed, false, -1);
      model.armed = false;
    } else {
      const int x = in.Take16();
      const int y = in.Take16();
      const Area area = AreaAt(layout, x, y);
      if (op == 2) {
        got = PopupMouseMove(&state, layout, x, y);
        const int look = area == Area::Link ? 1 : 0;
        want = Expect(look != model.look, false, false, false, -1);
        model.look = look;
      } else if (op == 3) {
        got = PopupLeftButtonDown(&state, layout, x, y);
        want = Expect(area == Area::Link, false, model.armed, false, -1, area == Area::Link);
        model.armed = false;
        model.held = area;
        if (area == Area::Link) model.look = 2;
      } else {
        const int32_t current = in.Take8() & 1;
        got = PopupLeftButtonUp(&state, layout, x, y, current);
        // Every release ends the press; only one on the item held acts; a
        // held link gives back the pointer and shows its normal look.
        const Area held = model.held;
        model.held = Area::Nothing;
        bool link = false;
        bool about = false;
        int32_t select = -1;
        if (area == held && area == Area::Link) {
          model.look = 0;
          link = true;
          about = true;
        } else if (area == held && area != Area::Nothing) {
          const int32_t chosen = area == Area::OnRadio ? 1 : 0;
          if (chosen != current) select = chosen;
        } else if (held == Area::Link && model.look != 0) {
          model.look = 0;
          link = true;
        }
        want = Expect(link, select >= 0, false, about, select, false, held == Area::Link);
      }
    }
    FUZZ_CHECK(got.actions == want.actions && got.pendingMode == want.pendingMode);
    FUZZ_CHECK(state.pressedItem == HeldItem(model.held));
    FUZZ_CHECK(state.linkLook == model.look);
    FUZZ_CHECK(state.timerArmed == (model.armed ? 1 : 0));
    const LinkStyle style = LinkStyleFor(state.linkLook);
    FUZZ_CHECK(style.underlined == (state.linkLook == kLinkHover));
    FUZZ_CHECK(style.colour ==
               (state.linkLook == kLinkNormal ? kPopupLinkColour : kPopupLinkActiveColour));
    CheckLayout(layout);
  }
  return 0;
}
