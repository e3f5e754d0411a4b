#include "popup_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui_geometry_print.h"

// Readable values in failure messages.
void PrintTo(const PopupReaction& r, std::ostream* os) {
  *os << "{";
  if (r.actions & kPopupKillTimer) *os << " killTimer";
  if (r.actions & kPopupSetPendingMode) *os << " pendingMode=" << r.pendingMode;
  if (r.actions & kPopupInvalidateRadios) *os << " invalidateRadios";
  if (r.actions & kPopupInvalidateLink) *os << " invalidateLink";
  if (r.actions & kPopupSetCapture) *os << " setCapture";
  if (r.actions & kPopupReleaseCapture) *os << " releaseCapture";
  if (r.actions & kPopupShowAbout) *os << " showAbout";
  *os << " }";
}

bool operator==(const PopupReaction& a, const PopupReaction& b) {
  return a.actions == b.actions && a.pendingMode == b.pendingMode;
}

namespace {

PopupReaction Nothing() { return PopupReaction{0, 0}; }
PopupReaction KillTimer() { return PopupReaction{kPopupKillTimer, 0}; }
PopupReaction InvalidateLink() { return PopupReaction{kPopupInvalidateLink, 0}; }
PopupReaction Choose(int32_t mode) {
  return PopupReaction{kPopupSetPendingMode | kPopupInvalidateRadios, mode};
}
// A press on the link: its pressed look, and the pointer taken.
PopupReaction PressLink() { return PopupReaction{kPopupInvalidateLink | kPopupSetCapture, 0}; }
// A release of the link elsewhere: its normal look, and the pointer given back.
PopupReaction LetGoOfLink() {
  return PopupReaction{kPopupInvalidateLink | kPopupReleaseCapture, 0};
}
PopupReaction OpenAbout() {
  return PopupReaction{kPopupInvalidateLink | kPopupReleaseCapture | kPopupShowAbout, 0};
}

// ---------------------------------------------------------------- layout

struct LayoutCase {
  const char* name;
  int labelWidth;
  PopupSize size;
  UiRect background;
  UiPoint onLabel, offLabel;
  UiRect onRadio, offRadio;
  UiPoint linkPoint;
  int linkTop, linkBottom;
};

// clang-format off
const LayoutCase kLayouts[] = {
    {"no labels", 0, {150, 130}, {0, 0, 150, 130}, {50, 50}, {100, 50}, {42, 72, 58, 88}, {92, 72, 108, 88}, {75, 100}, 100, 116},
    {"36 keeps the defaults", 36, {150, 130}, {0, 0, 150, 130}, {50, 50}, {100, 50}, {42, 72, 58, 88}, {92, 72, 108, 88}, {75, 100}, 100, 116},
    {"37 computes at the default size", 37, {150, 130}, {0, 0, 150, 130}, {44, 44}, {106, 44}, {36, 70, 52, 86}, {98, 70, 114, 86}, {75, 102}, 102, 118},
    {"47 is the last at 150", 47, {150, 130}, {0, 0, 150, 130}, {44, 44}, {106, 44}, {36, 70, 52, 86}, {98, 70, 114, 86}, {75, 102}, 102, 118},
    {"48 widens", 48, {152, 131}, {0, 0, 152, 131}, {45, 44}, {107, 44}, {37, 70, 53, 86}, {99, 70, 115, 86}, {76, 102}, 102, 118},
    {"60", 60, {176, 152}, {0, 0, 176, 152}, {51, 52}, {125, 52}, {43, 82, 59, 98}, {117, 82, 133, 98}, {88, 118}, 118, 134},
    // Heights whose fifth has a fraction of .6 and .8: e truncates to 26 and
    // 29, where rounding would give 27 and 30.
    {"49: 154 x 133", 49, {154, 133}, {0, 0, 154, 133}, {45, 44}, {109, 44}, {37, 70, 53, 86}, {101, 70, 117, 86}, {77, 102}, 102, 118},
    {"58: 172 x 149", 58, {172, 149}, {0, 0, 172, 149}, {50, 50}, {122, 50}, {42, 79, 58, 95}, {114, 79, 130, 95}, {86, 114}, 114, 130},
};
// clang-format on

TEST(PopupLayout, SizesAndPositionsFromTheLabelWidth) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    PopupLayout layout = DefaultPopupLayout();
    PopupSize size = SizePopupForLabels(&layout, c.labelWidth);
    EXPECT_EQ(size.width, c.size.width);
    EXPECT_EQ(size.height, c.size.height);
    EXPECT_EQ(layout.background, c.background);
    EXPECT_EQ(layout.onLabel, c.onLabel);
    EXPECT_EQ(layout.offLabel, c.offLabel);
    EXPECT_EQ(layout.onRadio, c.onRadio);
    EXPECT_EQ(layout.offRadio, c.offRadio);
    EXPECT_EQ(layout.linkPoint, c.linkPoint);
    // Only a paint sets the link's left and right.
    EXPECT_EQ(layout.linkRect, (UiRect{0, c.linkTop, 150, c.linkBottom}));
  }
}

TEST(PopupLayout, HeightKeepsThePictureProportions) {
  // Single-precision W * 0.8666667, truncated, is floor(13 W / 15) for every
  // width that labels give (the widths are even, from 152 on).
  for (int m = 48; m <= 2000; ++m) {
    PopupLayout layout = DefaultPopupLayout();
    PopupSize size = SizePopupForLabels(&layout, m);
    ASSERT_EQ(size.width, 2 * m + 56) << "m = " << m;
    ASSERT_EQ(size.height, 13 * size.width / 15) << "m = " << m;
    ASSERT_EQ(layout.background.bottom, size.height) << "m = " << m;
  }
}

TEST(PopupLayout, ComputedLayoutOutlivesThePopupThatMadeIt) {
  PopupLayout layout = DefaultPopupLayout();
  SizePopupForLabels(&layout, 60);
  FitLinkToText(&layout, 30);
  const PopupLayout wide = layout;

  // Short labels: the window is 150 x 130 again, but the layout (including
  // the 176-pixel background and the link centred on 88) stays.
  PopupSize size = SizePopupForLabels(&layout, 20);
  EXPECT_EQ(size.width, 150);
  EXPECT_EQ(size.height, 130);
  EXPECT_EQ(layout.background, wide.background);
  EXPECT_EQ(layout.onLabel, wide.onLabel);
  EXPECT_EQ(layout.offRadio, wide.offRadio);
  EXPECT_EQ(layout.linkPoint, wide.linkPoint);
  EXPECT_EQ(layout.linkRect, wide.linkRect);
  FitLinkToText(&layout, 30);
  EXPECT_EQ(layout.linkRect, (UiRect{73, 118, 103, 134}));

  // Labels of 37 pixels or more compute again; the link's left and right stay
  // until the next paint.
  size = SizePopupForLabels(&layout, 40);
  EXPECT_EQ(size.width, 150);
  EXPECT_EQ(layout.background, (UiRect{0, 0, 150, 130}));
  EXPECT_EQ(layout.onLabel, (UiPoint{44, 44}));
  EXPECT_EQ(layout.linkRect, (UiRect{73, 102, 103, 118}));
}

TEST(PopupLayout, LinkRectangleFollowsTheTextAtEachPaint) {
  struct Case {
    int labelWidth;
    int textWidth;
    UiRect link;
  } cases[] = {
      {0, 33, {59, 100, 91, 116}},  // halves truncate: 75 - 16, 75 + 16
      {0, 34, {58, 100, 92, 116}},  {0, 0, {75, 100, 75, 116}},
      {48, 33, {60, 102, 92, 118}}, {60, 33, {72, 118, 104, 134}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "m " << c.labelWidth << ", text " << c.textWidth);
    PopupLayout layout = DefaultPopupLayout();
    SizePopupForLabels(&layout, c.labelWidth);
    EXPECT_EQ(layout.linkRect.left, 0);
    EXPECT_EQ(layout.linkRect.right, 150);
    FitLinkToText(&layout, c.textWidth);
    EXPECT_EQ(layout.linkRect, c.link);
  }
}

TEST(PopupLayout, HitTestsHoldAllFourEdges) {
  const UiRect r{42, 72, 58, 88};
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {
      {42, 72, true},  {58, 72, true},  {42, 88, true},  {58, 88, true},  // corners
      {50, 72, true},  {50, 88, true},  {42, 80, true},  {58, 80, true},  // edges
      {50, 80, true},                                                     // centre
      {41, 80, false}, {59, 80, false}, {50, 71, false}, {50, 89, false},
      {41, 71, false}, {59, 89, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RectContains(r, c.x, c.y), c.inside) << "(" << c.x << ", " << c.y << ")";
  }
}

// ---------------------------------------------------------------- drawing

TEST(PopupDrawing, RadioPicturesShowThePendingMode) {
  struct Case {
    int32_t mode;
    int on, off;
  } cases[] = {{1, 116, 119}, {0, 119, 116}, {2, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    RadioPictures p = RadioPicturesFor(c.mode);
    EXPECT_EQ(p.on, c.on) << "mode " << c.mode;
    EXPECT_EQ(p.off, c.off) << "mode " << c.mode;
  }
}

// The colours themselves are checked where the popup draws them (the
// Windows suite counts their pixels); here, which look shares which.
TEST(PopupDrawing, LinkLooks) {
  LinkStyle normal = LinkStyleFor(kLinkNormal);
  LinkStyle hover = LinkStyleFor(kLinkHover);
  LinkStyle pressed = LinkStyleFor(kLinkPressed);
  EXPECT_FALSE(normal.underlined);
  EXPECT_TRUE(hover.underlined);
  EXPECT_FALSE(pressed.underlined);
  EXPECT_EQ(pressed.colour, hover.colour);
  EXPECT_NE(normal.colour, hover.colour);
  EXPECT_EQ(LinkStyleFor(7).colour, normal.colour);  // an unknown look draws as normal
  EXPECT_FALSE(LinkStyleFor(7).underlined);
}

TEST(PopupDrawing, TextAlignment) {
  EXPECT_EQ(PopupTextAlignment(false), 6u);
  EXPECT_EQ(PopupTextAlignment(true), 0x106u);
}

// ---------------------------------------------------------------- mouse

// Points in the default layout with the link fitted to a 30-pixel text
// (link rectangle 60, 100, 90, 116).
struct Spot {
  const char* name;
  int x, y;
};
const Spot kOnRadio{"On radio", 50, 80};
const Spot kOffRadio{"Off radio", 100, 80};
const Spot kLink{"link", 75, 108};
const Spot kOutside{"outside", 10, 10};
const Spot kBesideLink{"beside the link", 20, 108};

PopupLayout PaintedLayout() {
  PopupLayout layout = DefaultPopupLayout();
  FitLinkToText(&layout, 30);
  return layout;
}

TEST(PopupMouse, FirstButtonPressCancelsTheTimerWherever) {
  const PopupLayout layout = PaintedLayout();
  for (const Spot& spot : {kOnRadio, kOffRadio, kOutside, kBesideLink}) {
    SCOPED_TRACE(spot.name);
    PopupInteraction state{};
    PopupCreated(&state);
    EXPECT_EQ(state.timerArmed, 1);
    EXPECT_EQ(PopupLeftButtonDown(&state, layout, spot.x, spot.y), KillTimer());
    EXPECT_EQ(state.timerArmed, 0);
    // Cancelled for good: the next press has nothing to cancel.
    EXPECT_EQ(PopupLeftButtonDown(&state, layout, spot.x, spot.y), Nothing());
  }
  PopupInteraction state{};
  PopupCreated(&state);
  EXPECT_EQ(PopupRightButtonDown(&state), KillTimer());
  EXPECT_EQ(state.timerArmed, 0);
  EXPECT_EQ(PopupRightButtonDown(&state), Nothing());
  EXPECT_EQ(PopupLeftButtonDown(&state, layout, kOutside.x, kOutside.y), Nothing());
}

TEST(PopupMouse, PressTakesHoldOfTheItemUnderIt) {
  const PopupLayout layout = PaintedLayout();
  struct Case {
    Spot spot;
    int pressed;
    int look;
    PopupReaction reaction;
  } cases[] = {
      {kOnRadio, kPressedOnRadio, kLinkNormal, Nothing()},
      {kOffRadio, kPressedOffRadio, kLinkNormal, Nothing()},
      {kLink, kPressedLink, kLinkPressed, PressLink()},
      {kOutside, kPressedNothing, kLinkNormal, Nothing()},
      {kBesideLink, kPressedNothing, kLinkNormal, Nothing()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spot.name);
    PopupInteraction state{kPressedOffRadio, kLinkNormal, 0};
    EXPECT_EQ(PopupLeftButtonDown(&state, layout, c.spot.x, c.spot.y), c.reaction);
    EXPECT_EQ(state.pressedItem, c.pressed);
    EXPECT_EQ(state.linkLook, c.look);
  }
}

TEST(PopupMouse, AreasAreTestedRadiosFirst) {
  // Overlapping areas, as no real layout has them: the On radio wins over the
  // Off radio, and both over the link.
  PopupLayout layout = DefaultPopupLayout();
  layout.offRadio = layout.onRadio;
  layout.linkRect = layout.onRadio;
  PopupInteraction state{};
  PopupLeftButtonDown(&state, layout, 50, 80);
  EXPECT_EQ(state.pressedItem, kPressedOnRadio);
  EXPECT_EQ(state.linkLook, kLinkNormal);
  layout.onRadio = UiRect{0, 0, 0, 0};
  PopupLeftButtonDown(&state, layout, 50, 80);
  EXPECT_EQ(state.pressedItem, kPressedOffRadio);
}

struct ClickCase {
  Spot press;
  Spot release;
  int32_t currentMode;
  PopupReaction reaction;  // of the release
  int pressedAfter;
  int lookAfter;
};

const ClickCase kClicks[] = {
    // A full click on the other mode's radio selects it.
    {kOnRadio, kOnRadio, 0, Choose(1), kPressedNothing, kLinkNormal},
    {kOffRadio, kOffRadio, 1, Choose(0), kPressedNothing, kLinkNormal},
    // The radio of the mode in force selects nothing.
    {kOnRadio, kOnRadio, 1, Nothing(), kPressedNothing, kLinkNormal},
    {kOffRadio, kOffRadio, 0, Nothing(), kPressedNothing, kLinkNormal},
    // Released over another item: the press ends without acting.
    {kOnRadio, kOffRadio, 0, Nothing(), kPressedNothing, kLinkNormal},
    {kOffRadio, kOnRadio, 1, Nothing(), kPressedNothing, kLinkNormal},
    {kOnRadio, kLink, 0, Nothing(), kPressedNothing, kLinkNormal},
    {kLink, kOffRadio, 1, LetGoOfLink(), kPressedNothing, kLinkNormal},
    {kLink, kOnRadio, 0, LetGoOfLink(), kPressedNothing, kLinkNormal},
    // Released outside every item, or outside the popup (the captured
    // pointer's client point beyond its edges): the same.
    {kOnRadio, kOutside, 0, Nothing(), kPressedNothing, kLinkNormal},
    {kOffRadio, kBesideLink, 1, Nothing(), kPressedNothing, kLinkNormal},
    {kLink, kOutside, 0, LetGoOfLink(), kPressedNothing, kLinkNormal},
    {kLink, kBesideLink, 1, LetGoOfLink(), kPressedNothing, kLinkNormal},
    {kLink, {"far outside the popup", 900, 700}, 0, LetGoOfLink(), kPressedNothing, kLinkNormal},
    {kOutside, kOnRadio, 0, Nothing(), kPressedNothing, kLinkNormal},
    {kOutside, kOutside, 0, Nothing(), kPressedNothing, kLinkNormal},
    // A full click on the link opens the About window, in either mode.
    {kLink, kLink, 0, OpenAbout(), kPressedNothing, kLinkNormal},
    {kLink, kLink, 1, OpenAbout(), kPressedNothing, kLinkNormal},
};

TEST(PopupMouse, ReleaseActsOnlyOnTheItemPressed) {
  const PopupLayout layout = PaintedLayout();
  for (const ClickCase& c : kClicks) {
    SCOPED_TRACE(std::string("press ") + c.press.name + ", release " + c.release.name + ", mode " +
                 std::to_string(c.currentMode));
    PopupInteraction state{};
    PopupCreated(&state);
    PopupLeftButtonDown(&state, layout, c.press.x, c.press.y);
    EXPECT_EQ(PopupLeftButtonUp(&state, layout, c.release.x, c.release.y, c.currentMode),
              c.reaction);
    EXPECT_EQ(state.pressedItem, c.pressedAfter);
    EXPECT_EQ(state.linkLook, c.lookAfter);
    EXPECT_EQ(state.timerArmed, 0);
  }
}

TEST(PopupMouse, ReleaseWithoutPressChangesNothing) {
  // A popup opened while the button is down sees only the release.
  const PopupLayout layout = PaintedLayout();
  for (const Spot& spot : {kOnRadio, kOffRadio, kLink}) {
    SCOPED_TRACE(spot.name);
    PopupInteraction state{};
    PopupCreated(&state);
    EXPECT_EQ(PopupLeftButtonUp(&state, layout, spot.x, spot.y, 0), Nothing());
    EXPECT_EQ(PopupLeftButtonUp(&state, layout, spot.x, spot.y, 1), Nothing());
    EXPECT_EQ(state.timerArmed, 1);
  }
}

TEST(PopupMouse, HoverAndLeaveTheLink) {
  const PopupLayout layout = PaintedLayout();
  PopupInteraction state{};
  struct Step {
    Spot spot;
    int look;
    PopupReaction reaction;
  } steps[] = {
      {kOutside, kLinkNormal, Nothing()},
      {kLink, kLinkHover, InvalidateLink()},
      {{"link corner", 60, 100}, kLinkHover, Nothing()},
      {{"just right of the link", 91, 108}, kLinkNormal, InvalidateLink()},
      {kBesideLink, kLinkNormal, Nothing()},
      {{"link corner", 90, 116}, kLinkHover, InvalidateLink()},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.spot.name);
    EXPECT_EQ(PopupMouseMove(&state, layout, s.spot.x, s.spot.y), s.reaction);
    EXPECT_EQ(state.linkLook, s.look);
  }
}

TEST(PopupMouse, PressedLinkTurnsToHoverOrNormalOnTheNextMove) {
  const PopupLayout layout = PaintedLayout();
  PopupInteraction state{};
  PopupLeftButtonDown(&state, layout, kLink.x, kLink.y);
  ASSERT_EQ(state.linkLook, kLinkPressed);
  EXPECT_EQ(PopupMouseMove(&state, layout, kLink.x, kLink.y), InvalidateLink());
  EXPECT_EQ(state.linkLook, kLinkHover);

  PopupLeftButtonDown(&state, layout, kLink.x, kLink.y);
  EXPECT_EQ(PopupMouseMove(&state, layout, kOutside.x, kOutside.y), InvalidateLink());
  EXPECT_EQ(state.linkLook, kLinkNormal);
  // Moved off while pressed, the link already looks normal: the release
  // elsewhere only gives back the pointer.
  EXPECT_EQ(PopupLeftButtonUp(&state, layout, kOutside.x, kOutside.y, 0),
            (PopupReaction{kPopupReleaseCapture, 0}));
  EXPECT_EQ(state.pressedItem, kPressedNothing);
}

TEST(PopupMouse, LinkBeforeTheFirstPaintSpansTheDefaultWidth) {
  PopupLayout layout = DefaultPopupLayout();
  PopupInteraction state{};
  EXPECT_EQ(PopupMouseMove(&state, layout, 0, 100), InvalidateLink());
  EXPECT_EQ(PopupMouseMove(&state, layout, 150, 116), Nothing());
  EXPECT_EQ(state.linkLook, kLinkHover);
  FitLinkToText(&layout, 30);
  EXPECT_EQ(PopupMouseMove(&state, layout, 150, 116), InvalidateLink());
  EXPECT_EQ(state.linkLook, kLinkNormal);
}

TEST(PopupMouse, StateCarriesOverToTheNextPopup) {
  // A press held when a popup closes is still held in the next one; only the
  // timer is armed afresh.
  const PopupLayout layout = PaintedLayout();
  PopupInteraction state{};
  PopupCreated(&state);
  PopupLeftButtonDown(&state, layout, kOffRadio.x, kOffRadio.y);
  PopupCreated(&state);
  EXPECT_EQ(state.timerArmed, 1);
  EXPECT_EQ(state.pressedItem, kPressedOffRadio);
  EXPECT_EQ(PopupLeftButtonUp(&state, layout, kOffRadio.x, kOffRadio.y, 1), Choose(0));
}

}  // namespace

TEST(PopupMouse, LeavingThePopupEndsTheLinkHover) {
  const PopupLayout layout = PaintedLayout();
  PopupInteraction state{};
  PopupMouseMove(&state, layout, kLink.x, kLink.y);
  ASSERT_EQ(state.linkLook, kLinkHover);
  PopupReaction left = PopupMouseLeave(&state);
  EXPECT_EQ(left.actions, kPopupInvalidateLink);
  EXPECT_EQ(state.linkLook, kLinkNormal);
  EXPECT_EQ(PopupMouseLeave(&state), Nothing());  // nothing left to redraw

  PopupLeftButtonDown(&state, layout, kLink.x, kLink.y);  // a pressed link stays pressed
  EXPECT_EQ(PopupMouseLeave(&state), Nothing());
  EXPECT_EQ(state.linkLook, kLinkPressed);
  EXPECT_EQ(state.pressedItem, kPressedLink);
}
