/*
 * Checks the About window's geometry, paint plan, mouse handling, drag limits and skin scaling as
 * plain calculations, with no real window involved. A layout starts from InitialAboutLayout, goes
 * through PlaceAboutButtons for the reading direction, and is then only read by the mouse
 * functions. Those change an AboutInteraction that lives from one message to the next, so the
 * order of press, move and release matters, and they answer with action bits instead of acting
 * themselves. Where a drag leads and where the window may stand are separate steps: AboutMouseMove
 * gives the unlimited position, ClampAboutOrigin the permitted one.
 */
#include "about_layout.h"
#include "controller_state.h"

#include <gtest/gtest.h>

#include <climits>

#include <ostream>
#include <string>
#include <vector>

#include "ui_geometry_print.h"

// GoogleTest uses this to show both boxes when an EXPECT_EQ fails; without it the message would
// hold only the raw bytes. The form differs from a rectangle on purpose of reading: the last two
// numbers are a size, not a right and bottom edge.
std::ostream& operator<<(std::ostream& os, const AboutImageBox& b) {
  return os << "(" << b.x << ", " << b.y << ", " << b.width << " x " << b.height << ")";
}

namespace {

// The pointer's screen position, where a message does not start or move a drag.
constexpr UiPoint kNoPointer = {0, 0};

// The order matters: the initial layout has the left-to-right places, and PlaceAboutButtons moves
// the buttons if needed and derives the hit areas from them. The check box still has its initial
// place here, since neither call knows the label's width.
AboutLayout LayoutFor(bool rtl) {
  AboutLayout l = InitialAboutLayout();
  PlaceAboutButtons(&l, rtl);
  return l;
}

}  // namespace

// ---- Geometry --------------------------------------------------------------

TEST(AboutGeometry, ButtonsAndHitAreasInBothDirections) {
  // Each hit area is its button grown by 4 on every side: 540 - 4 = 536 and 552 + 4 = 556. Right
  // to left mirrors the buttons in a width of 572, so the close button's left edge becomes 572 -
  // 552 = 20 and its right edge 572 - 540 = 32.
  struct Case {
    bool rtl;
    UiRect close, closeHit, minimize, minimizeHit;
  } cases[] = {
      {false, {540, 12, 552, 24}, {536, 8, 556, 28}, {514, 12, 526, 24}, {510, 8, 530, 28}},
      {true, {20, 12, 32, 24}, {16, 8, 36, 28}, {46, 12, 58, 24}, {42, 8, 62, 28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtl ? "right to left" : "left to right");
    AboutLayout l = LayoutFor(c.rtl);
    EXPECT_EQ(l.closeButton, c.close);
    EXPECT_EQ(l.closeHit, c.closeHit);
    EXPECT_EQ(l.minimizeButton, c.minimize);
    EXPECT_EQ(l.minimizeHit, c.minimizeHit);
    // The check box keeps its place until a paint moves it.
    EXPECT_EQ(l.checkBox, (UiRect{302, 427, 320, 445}));
  }
}

// Right and bottom edges count as inside, so a 20-wide area answers to 21 columns, 536 to 556.
// This differs from the Windows PtInRect rule, which leaves those two edges out. The negative
// points guard against comparing without regard to sign.
TEST(AboutGeometry, HitTestsIncludeAllFourEdges) {
  const UiRect r = {536, 8, 556, 28};
  struct Case {
    int x, y;
    bool in;
  } cases[] = {
      {536, 8, true},   {556, 8, true},    {536, 28, true},   {556, 28, true},  {546, 18, true},
      {535, 18, false}, {557, 18, false},  {546, 7, false},   {546, 29, false}, {535, 7, false},
      {557, 29, false}, {-546, 18, false}, {546, -18, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RectContains(r, c.x, c.y), c.in) << "(" << c.x << ", " << c.y << ")";
  }
}

// The left and top edges go down and the right and bottom edges go up by the same amount, so the
// size grows by twice that. An empty rectangle at 0 grows into negative coordinates instead of
// stopping there.
TEST(AboutGeometry, GrowRectWidensEverySide) {
  EXPECT_EQ(GrowRect(UiRect{514, 12, 526, 24}, 4), (UiRect{510, 8, 530, 28}));
  EXPECT_EQ(GrowRect(UiRect{0, 0, 0, 0}, 1), (UiRect{-1, -1, 1, 1}));
}

// A second creation does not move left-to-right buttons back: creation only
// moves them for right to left, and recomputes the hit areas.
TEST(AboutGeometry, CreationRecomputesHitAreasFromTheButtons) {
  AboutLayout l = InitialAboutLayout();
  // Emptied so that the expected values can only come from a new computation from the buttons, not
  // from what the initial layout already held.
  l.closeHit = UiRect{0, 0, 0, 0};
  l.minimizeHit = UiRect{0, 0, 0, 0};
  PlaceAboutButtons(&l, false);
  EXPECT_EQ(l.closeHit, (UiRect{536, 8, 556, 28}));
  EXPECT_EQ(l.minimizeHit, (UiRect{510, 8, 530, 28}));
  PlaceAboutButtons(&l, true);
  // The second call must change nothing. A placement that mirrored the current position would send
  // the close button from 20 back to 540; the expected 20 rules that out.
  PlaceAboutButtons(&l, true);
  EXPECT_EQ(l.closeButton, (UiRect{20, 12, 32, 24}));
  EXPECT_EQ(l.minimizeHit, (UiRect{42, 8, 62, 28}));
}

TEST(AboutGeometry, WindowIsCentredInTheWorkArea) {
  // The origin is half the space left over: (1024 - 574) / 2 = 225 and (768 - 460) / 2 = 154, with
  // the work area's own left and top not added. Only a negative half falls back to the work area's
  // edge: 500 - 574 = -74 gives -37, hence left edge 30. One pixel short gives -1 / 2 = 0 in
  // integer division, which is not negative, so the result is 0 and not the edge 7.
  struct Case {
    const char* name;
    UiRect work;
    int w, h;
    UiPoint origin;
  } cases[] = {
      {"1024x768", {0, 0, 1024, 768}, 574, 460, {225, 154}},
      {"odd leftover truncates", {0, 0, 1025, 769}, 574, 460, {225, 154}},
      {"origin not added", {100, 50, 1124, 818}, 574, 460, {225, 154}},
      {"narrow: left edge", {30, 0, 530, 768}, 574, 460, {30, 154}},
      {"low: top edge", {0, 20, 1024, 420}, 574, 460, {225, 20}},
      {"one short: -0.5 truncates to 0", {7, 9, 580, 468}, 574, 460, {0, 0}},
      {"both too small", {-5, -6, 100, 100}, 574, 460, {-5, -6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AboutWindowOrigin(c.work, c.w, c.h), c.origin) << c.name;
  }
}

// ---- Paint plan -------------------------------------------------------------

TEST(AboutPaint, TextPointsAndFormatsByDirection) {
  AboutTextPlan ltr = AboutTextPlanFor(false);
  EXPECT_EQ(ltr.lineAlign, 0u);
  EXPECT_EQ(ltr.boxFormat, 0x10u);
  EXPECT_EQ(ltr.heading, (UiPoint{40, 62}));
  EXPECT_EQ(ltr.onHeading, (UiPoint{145, 175}));
  EXPECT_EQ(ltr.offHeading, (UiPoint{145, 299}));

  // The main heading is mirrored in 572, from 40 to 572 - 40 = 532. The other two are not: 145
  // would give 427, but they share the 532 of the main heading. The heights do not depend on the
  // direction.
  AboutTextPlan rtl = AboutTextPlanFor(true);
  EXPECT_EQ(rtl.lineAlign, 0x102u);
  EXPECT_EQ(rtl.boxFormat, 0x20012u);
  EXPECT_EQ(rtl.heading, (UiPoint{532, 62}));
  EXPECT_EQ(rtl.onHeading, (UiPoint{532, 175}));
  EXPECT_EQ(rtl.offHeading, (UiPoint{532, 299}));
}

// Left to right the label starts at 532 - c, right to left at 40 + c, and the 18-wide box stands
// 10 pixels beside that point. With c = 230 the label is at 302 and the box runs from 274 to 292;
// mirrored, the label is at 270 and the box runs from 280 to 298. The version text stays at 50 or
// 522 whatever c is.
TEST(AboutPaint, BottomLineFollowsTheLabelWidth) {
  struct Case {
    bool rtl;
    int c;
    UiPoint label, version;
    UiRect box;
  } cases[] = {
      {false, 0, {532, 430}, {50, 430}, {504, 427, 522, 445}},
      {false, 230, {302, 430}, {50, 430}, {274, 427, 292, 445}},
      {false, 461, {71, 430}, {50, 430}, {43, 427, 61, 445}},
      {true, 0, {40, 430}, {522, 430}, {50, 427, 68, 445}},
      {true, 230, {270, 430}, {522, 430}, {280, 427, 298, 445}},
      {true, 461, {501, 430}, {522, 430}, {511, 427, 529, 445}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rtl ? "right to left" : "left to right") +
                 ", c = " + std::to_string(c.c));
    AboutBottomLine line = AboutBottomLineFor(c.rtl, c.c);
    EXPECT_EQ(line.label, c.label);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.checkBox, c.box);
    // The image box carries a width and height where the rectangle carries edges, so 292 - 274 and
    // 445 - 427 both become 18.
    EXPECT_EQ(CheckBoxImageBox(line.checkBox), (AboutImageBox{c.box.left, 427, 18, 18}));
  }
}

// The minimize image fills only the lowest 4 rows of its 12 x 12 button, so its top is 24 - 4 =
// 20, while the close image fills the whole button. Both follow the button when the direction
// moves it.
TEST(AboutPaint, ButtonImageBoxes) {
  EXPECT_EQ(MinimizeImageBox(LayoutFor(false).minimizeButton), (AboutImageBox{514, 20, 12, 4}));
  EXPECT_EQ(MinimizeImageBox(LayoutFor(true).minimizeButton), (AboutImageBox{46, 20, 12, 4}));
  EXPECT_EQ(CloseImageBox(LayoutFor(false).closeButton), (AboutImageBox{540, 12, 12, 12}));
  EXPECT_EQ(CloseImageBox(LayoutFor(true).closeButton), (AboutImageBox{20, 12, 12, 12}));
}

// The images do not follow the order of the look values: hover is 1 and pressed 2, yet close uses
// 128 for hover and 126 for pressed. Adding the look to a first image number would therefore pick
// the wrong one. For the check box any nonzero flag, -1 included, shows the same image as 1.
TEST(AboutPaint, ImagesByLookAndFlag) {
  EXPECT_EQ(CloseImageFor(kLookNormal), 125);
  EXPECT_EQ(CloseImageFor(kLookHover), 128);
  EXPECT_EQ(CloseImageFor(kLookPressed), 126);
  EXPECT_EQ(MinimizeImageFor(kLookNormal), 129);
  EXPECT_EQ(MinimizeImageFor(kLookHover), 131);
  EXPECT_EQ(MinimizeImageFor(kLookPressed), 130);
  EXPECT_EQ(CheckBoxImageFor(0), 123);
  EXPECT_EQ(CheckBoxImageFor(1), 124);
  EXPECT_EQ(CheckBoxImageFor(-1), 124);
}

// Any nonzero flag counts as on and turns to exactly 0. Flipping the lowest bit would not do: 5
// would become 4, which is still on.
TEST(AboutPaint, CheckBoxToggle) {
  EXPECT_EQ(ToggledAutostart(0), 1);
  EXPECT_EQ(ToggledAutostart(1), 0);
  EXPECT_EQ(ToggledAutostart(5), 0);
  EXPECT_EQ(ToggledAutostart(-1), 0);
}

// ---- Mouse ------------------------------------------------------------------

namespace {

enum class Msg { Move, Down, Up };

struct Step {
  Msg msg;
  int x, y;
  // Expected afterwards.
  uint32_t actions;
  // Written as numbers to keep the tables short. For pressed, 0 is none, 1 close, 2 minimize, 3
  // the check box and 4 a drag; for the looks, 0 is normal, 1 hover and 2 pressed.
  int pressed, closeLook, minimizeLook;
};

const char* Name(Msg m) { return m == Msg::Move ? "move" : m == Msg::Down ? "down" : "up"; }

// Passes no real screen positions, so a script can start and end a drag but not check where it
// leads; the drag tests call the functions directly for that. The default branch serves Up and
// leaves no path without a return value.
AboutResponse Send(AboutInteraction* s, const AboutLayout& l, Msg m, int x, int y) {
  switch (m) {
    case Msg::Move:
      return AboutMouseMove(s, l, x, y, kNoPointer);
    case Msg::Down:
      return AboutButtonDown(s, l, x, y, kNoPointer, kNoPointer);
    default:
      return AboutButtonUp(s, l, x, y);
  }
}

// The state carries over from step to step, so each expectation depends on all steps before it. A
// failed check does not stop the run, and one wrong step can make later ones fail too: read the
// first failure first. The trace counts steps from 0.
void Play(AboutInteraction* s, const AboutLayout& l, std::initializer_list<Step> steps) {
  int i = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE("step " + std::to_string(i++) + ": " + Name(st.msg) + " (" + std::to_string(st.x) +
                 ", " + std::to_string(st.y) + ")");
    AboutResponse r = Send(s, l, st.msg, st.x, st.y);
    EXPECT_EQ(r.actions, st.actions);
    EXPECT_EQ(s->pressed, st.pressed);
    EXPECT_EQ(s->closeLook, st.closeLook);
    EXPECT_EQ(s->minimizeLook, st.minimizeLook);
  }
}

// The values go by position: pressed, close look, minimize look, then the two points a drag
// remembers. Changing the order of the members of AboutInteraction means changing this and the
// other brace lists that build one.
AboutInteraction Fresh() {
  return AboutInteraction{kPressedNone, kLookNormal, kLookNormal, {0, 0}, {0, 0}};
}

// Points of the left-to-right layout.
constexpr int kCloseX = 546, kCloseY = 18;   // inside the close hit area
constexpr int kMinX = 520, kMinY = 18;       // inside the minimize hit area
constexpr int kBoxX = 311, kBoxY = 436;      // inside the initial check box
// A press here starts a drag, since it lies in neither hit area nor the check box.
constexpr int kPlainX = 300, kPlainY = 200;  // nothing there

}  // namespace

// A redraw is asked for when the look changes, not on each move inside the area. The final release
// is the exception: the look goes from 2 to 0 with no redraw bit, as the window is to be
// destroyed.
TEST(AboutMouse, CloseClickNeedsPressAndReleaseInside) {
  const AboutLayout l = LayoutFor(false);
  AboutInteraction s = Fresh();
  Play(&s, l,
       {
           {Msg::Move, kCloseX, kCloseY, kInvalidateClose, 0, 1, 0},  // hover
           {Msg::Move, 540, 12, 0, 0, 1, 0},  // still hover: nothing to redraw
           {Msg::Down, kCloseX, kCloseY, kInvalidateClose | kSetCapture, 1, 2, 0},  // pressed look
           {Msg::Move, 556, 28, 0, 1, 2, 0},                              // corner of the hit area
           {Msg::Up, 536, 8, kDestroyWindow | kReleaseCapture, 0, 0, 0},  // other corner: the click
       });
}

// The press itself stays at 1 however far the pointer goes; only the look follows it, from 2 to 0
// and back. By the time of the release the look is already normal, so the answer is the capture
// bit alone.
TEST(AboutMouse, PressOnCloseMoveOffReleaseElsewhereOnlyEndsThePress) {
  const AboutLayout l = LayoutFor(false);
  AboutInteraction s = Fresh();
  Play(&s, l,
       {
           {Msg::Down, kCloseX, kCloseY, kInvalidateClose | kSetCapture, 1, 2, 0},
           {Msg::Move, 557, 18, kInvalidateClose, 1, 0, 0},  // just off: normal look
           {Msg::Move, kMinX, kMinY, 0, 1, 0, 0},  // over minimize: no look while close pressed
           {Msg::Move, kCloseX, kCloseY, kInvalidateClose, 1, 2, 0},  // back: pressed look again
           {Msg::Move, kPlainX, kPlainY, kInvalidateClose, 1, 0, 0},
           {Msg::Up, kPlainX, kPlainY, kReleaseCapture, 0, 0, 0},  // ends the press, nothing else
           {Msg::Move, kCloseX, kCloseY, kInvalidateClose, 0, 1, 0},  // plain hover afterwards
       });
}

TEST(AboutMouse, ReleaseInAnotherAreaOnlyEndsThePress) {
  // No action, the capture given back, and no button left looking pressed:
  // the one under the pointer shows its hover look.
  const AboutLayout l = LayoutFor(false);
  const uint32_t kBoth = kInvalidateClose | kInvalidateMinimize;
  // There is no move between press and release here, so the release itself has to put the look
  // right and ask for the redraw. From close to minimize, the close look goes 2 to 0 and the
  // minimize look 0 to 1, hence both bits. A check box press took no capture and gives none back.
  // The hover look appears only after a button press, not after a check box press or a drag ending
  // on a button.
  struct Case {
    const char* name;
    int downX, downY, upX, upY;
    uint32_t actions;
    int pressed, closeLook, minimizeLook;
  } cases[] = {
      {"close pressed, released on minimize", kCloseX, kCloseY, kMinX, kMinY,
       kReleaseCapture | kBoth, 0, 0, 1},
      {"close pressed, released on check box", kCloseX, kCloseY, kBoxX, kBoxY,
       kReleaseCapture | kInvalidateClose, 0, 0, 0},
      {"close pressed, released outside the window", kCloseX, kCloseY, 65535, 65535,
       kReleaseCapture | kInvalidateClose, 0, 0, 0},
      {"minimize pressed, released on close", kMinX, kMinY, kCloseX, kCloseY,
       kReleaseCapture | kBoth, 0, 1, 0},
      {"minimize pressed, released on check box", kMinX, kMinY, kBoxX, kBoxY,
       kReleaseCapture | kInvalidateMinimize, 0, 0, 0},
      {"check box pressed, released on close", kBoxX, kBoxY, kCloseX, kCloseY, 0, 0, 0, 0},
      {"check box pressed, released on minimize", kBoxX, kBoxY, kMinX, kMinY, 0, 0, 0, 0},
      {"drag, released on close", kPlainX, kPlainY, kCloseX, kCloseY,
       kReleaseCapture | kInvalidateAllErase, 0, 0, 0},
      {"drag, released on check box", kPlainX, kPlainY, kBoxX, kBoxY,
       kReleaseCapture | kInvalidateAllErase, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AboutInteraction s = Fresh();
    AboutButtonDown(&s, l, c.downX, c.downY, kNoPointer, kNoPointer);
    AboutResponse r = AboutButtonUp(&s, l, c.upX, c.upY);
    EXPECT_EQ(r.actions, c.actions);
    EXPECT_EQ(s.pressed, c.pressed);
    EXPECT_EQ(s.closeLook, c.closeLook);
    EXPECT_EQ(s.minimizeLook, c.minimizeLook);
  }
}

// The pressed look comes back only over the button that was pressed, and the other button shows
// nothing meanwhile. When the pointer returns from close in the third step, the minimize look is
// still 1, so only close is redrawn.
TEST(AboutMouse, MinimizeClickAndLooks) {
  const AboutLayout l = LayoutFor(false);
  AboutInteraction s = Fresh();
  Play(&s, l,
       {
           {Msg::Move, 510, 8, kInvalidateMinimize, 0, 0, 1},  // hover from the corner
           {Msg::Move, kCloseX, kCloseY, kInvalidateClose, 0, 1,
            1},  // close hover leaves minimize's look
           {Msg::Move, kMinX, kMinY, kInvalidateClose, 0, 0, 1},
           {Msg::Move, 509, 18, kInvalidateMinimize, 0, 0, 0},
           {Msg::Down, 530, 28, kInvalidateMinimize | kSetCapture, 2, 0, 2},
           {Msg::Move, 531, 28, kInvalidateMinimize, 2, 0, 0},
           {Msg::Move, kCloseX, kCloseY, 0, 2, 0, 0},  // over close while minimize pressed: nothing
           {Msg::Move, kMinX, kMinY, kInvalidateMinimize, 2, 0, 2},
           {Msg::Up, kMinX, kMinY, kMinimizeWindow | kReleaseCapture, 0, 0, 0},
       });
}

TEST(AboutMouse, PressOnAButtonAlreadyPressedLooking) {
  // The look may already be "pressed" (carried over): no redraw then.
  const AboutLayout l = LayoutFor(false);
  AboutInteraction s = {kPressedNone, kLookPressed, kLookPressed, {0, 0}, {0, 0}};
  EXPECT_EQ(AboutButtonDown(&s, l, kCloseX, kCloseY, kNoPointer, kNoPointer).actions, kSetCapture);
  EXPECT_EQ(s.pressed, kPressedClose);
  // Cleared by hand instead of by a release, so that the minimize look stays pressed for the
  // second half of the test.
  s.pressed = kPressedNone;
  EXPECT_EQ(AboutButtonDown(&s, l, kMinX, kMinY, kNoPointer, kNoPointer).actions, kSetCapture);
  EXPECT_EQ(s.pressed, kPressedMinimize);
}

// A check box press is only remembered as 3: no capture, no look, no redraw. The release must find
// both that 3 and a point inside the box to give the toggle bit; the flag itself is not part of
// this state.
TEST(AboutMouse, CheckBoxTogglesOnlyOnAFullClick) {
  const AboutLayout l = LayoutFor(false);
  AboutInteraction s = Fresh();
  Play(&s, l,
       {
           {Msg::Down, 302, 427, 0, 3, 0, 0},
           {Msg::Up, 320, 445, kToggleAutostart, 0, 0, 0},  // opposite corner still inside
           {Msg::Up, kBoxX, kBoxY, 0, 0, 0, 0},             // a release alone does nothing
           {Msg::Down, kBoxX, kBoxY, 0, 3, 0, 0},
           {Msg::Move, kPlainX, kPlainY, 0, 3, 0, 0},      // moving does not drag
           {Msg::Up, kPlainX, kPlainY, 0, 0, 0, 0},        // released outside: no toggle
           {Msg::Down, 321, kBoxY, kSetCapture, 4, 0, 0},  // just right of the box: a drag
           {Msg::Up, kBoxX, kBoxY, kReleaseCapture | kInvalidateAllErase, 0, 0,
            0},  // any release ends a drag
           {Msg::Up, 321, kBoxY, 0, 0, 0, 0},
       });
}

TEST(AboutMouse, DragFollowsThePointersScreenPositionFromThePress) {
  // The window's top-left corner is at (400, 300) when the pointer, at
  // (500, 500) on the screen, presses at the client point (100, 200).
  const AboutLayout l = LayoutFor(false);
  AboutInteraction s = Fresh();
  AboutResponse r = AboutButtonDown(&s, l, 100, 200, UiPoint{500, 500}, UiPoint{400, 300});
  EXPECT_EQ(r.actions, kSetCapture);
  EXPECT_EQ(s.pressed, kPressedDrag);
  EXPECT_EQ(s.anchor, (UiPoint{500, 500}));
  EXPECT_EQ(s.origin, (UiPoint{400, 300}));

  // The client points are those of a window that has moved in between, as
  // queued moves carry them; only the screen positions count.
  struct Move {
    // The expected corner is origin + pointer - anchor, both taken at the press: 400 + 530 - 500 =
    // 430 and 300 + 490 - 500 = 290. Nothing is added to the last position, so a repeated move
    // cannot push the window further.
    int x, y;
    UiPoint pointer;
    int left, top;
  } moves[] = {
      {130, 190, {530, 490}, 430, 290},
      {130, 190, {530, 490}, 430, 290},  // the same move again: no further
      {330, 490, {730, 790}, 630, 590},  // a large jump
      {100, 200, {500, 500}, 400, 300},  // back where it began
      {-40, -300, {-5000, -4000}, -5100, -4200},  // beyond the screen, signed
      {546, 18, {946, 318}, 846, 118},   // over the close button: still a drag, no look
  };
  for (const Move& m : moves) {
    SCOPED_TRACE("pointer at (" + std::to_string(m.pointer.x) + ", " +
                 std::to_string(m.pointer.y) + ")");
    r = AboutMouseMove(&s, l, m.x, m.y, m.pointer);
    EXPECT_EQ(r.actions, kMoveWindow);
    EXPECT_EQ(r.left, m.left);
    EXPECT_EQ(r.top, m.top);
    EXPECT_EQ(s.closeLook, kLookNormal);
    // The anchor must stay where the press put it. If a move updated it while the origin stayed,
    // the next position would be measured from the wrong point.
    EXPECT_EQ(s.anchor, (UiPoint{500, 500}));
  }
  r = AboutButtonUp(&s, l, 100, 200);
  EXPECT_EQ(r.actions, kReleaseCapture | kInvalidateAllErase);
  EXPECT_EQ(s.pressed, kPressedNone);
  // An unsigned release point far right (a negative x seen unsigned) is "elsewhere".
  AboutButtonDown(&s, l, 100, 200, kNoPointer, kNoPointer);
  EXPECT_EQ(AboutButtonUp(&s, l, 65535, 200).actions, kReleaseCapture | kInvalidateAllErase);
}

TEST(AboutMouse, ExtremeDragPositionsStayWithinInt) {
  const AboutLayout l = LayoutFor(false);
  AboutInteraction s = Fresh();
  // The left edge would be INT_MAX + INT_MAX - INT_MIN and the top INT_MIN + INT_MIN - INT_MAX.
  // Neither fits an int, and signed overflow is undefined in C++, so the sums need a wider type
  // and a clamp at the end.
  AboutButtonDown(&s, l, 100, 200, UiPoint{INT_MIN, INT_MAX}, UiPoint{INT_MAX, INT_MIN});
  AboutResponse r = AboutMouseMove(&s, l, 0, 0, UiPoint{INT_MAX, INT_MIN});
  EXPECT_EQ(r.left, INT_MAX);
  EXPECT_EQ(r.top, INT_MIN);
}

// The points lie on the corners of the hot areas and one pixel outside their edges. Columns 531 to
// 535 between the two buttons belong to neither, so a press there drags. Each case gets a fresh
// state, so no earlier press can influence it.
TEST(AboutMouse, DragStartsEverywhereButTheHotAreas) {
  const AboutLayout l = LayoutFor(false);
  struct Case {
    int x, y, pressed;
  } cases[] = {
      {0, 0, 4},     {571, 457, 4}, {535, 18, 4},  {557, 18, 4},  {546, 7, 4},   {546, 29, 4},
      {536, 8, 1},   {556, 28, 1},  {510, 8, 2},   {530, 28, 2},  {531, 18, 4},  {509, 18, 4},
      {302, 427, 3}, {320, 445, 3}, {301, 436, 4}, {311, 446, 4}, {311, 426, 4},
  };
  for (const Case& c : cases) {
    AboutInteraction s = Fresh();
    AboutButtonDown(&s, l, c.x, c.y, kNoPointer, kNoPointer);
    EXPECT_EQ(s.pressed, c.pressed) << "(" << c.x << ", " << c.y << ")";
  }
}

// Going straight from close to minimize changes two looks in one message, so one answer carries
// both redraw bits.
TEST(AboutMouse, RightToLeftButtonsAnswerAtTheLeft) {
  const AboutLayout l = LayoutFor(true);
  AboutInteraction s = Fresh();
  Play(&s, l,
       {
           {Msg::Move, 26, 18, kInvalidateClose, 0, 1, 0},
           {Msg::Move, 52, 18, kInvalidateClose | kInvalidateMinimize, 0, 0, 1},
           {Msg::Down, 62, 28, kInvalidateMinimize | kSetCapture, 2, 0, 2},
           {Msg::Up, 42, 8, kMinimizeWindow | kReleaseCapture, 0, 0, 0},
       });
}

// The last two cases make sure that no hit area stays behind at the left-to-right places: a press
// there starts a drag, and its release asks for nothing but the end of that drag.
TEST(AboutMouse, RightToLeftClicks) {
  const AboutLayout l = LayoutFor(true);
  struct Case {
    const char* name;
    int x, y;
    uint32_t actions;
  } cases[] = {
      {"close", 16, 8, kDestroyWindow | kReleaseCapture},
      {"minimize", 42, 28, kMinimizeWindow | kReleaseCapture},
      {"left-to-right close place is plain", 546, 18, kReleaseCapture | kInvalidateAllErase},
      {"left-to-right minimize place is plain", 520, 18, kReleaseCapture | kInvalidateAllErase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AboutInteraction s = Fresh();
    AboutButtonDown(&s, l, c.x, c.y, kNoPointer, kNoPointer);
    EXPECT_EQ(AboutButtonUp(&s, l, c.x, c.y).actions, c.actions);
    EXPECT_EQ(s.pressed, kPressedNone);
  }
}

TEST(AboutMouse, MovedCheckBoxIsWhereThePaintPutIt) {
  AboutLayout l = LayoutFor(true);
  // The hit test reads the check box from the layout, so the place computed for painting has to be
  // stored there. The new box ends at 298, which makes the old corner at 302 plain ground.
  l.checkBox = AboutBottomLineFor(true, 230).checkBox;  // 280..298
  AboutInteraction s = Fresh();
  AboutButtonDown(&s, l, 302, 436, kNoPointer, kNoPointer);  // the old place is plain now
  EXPECT_EQ(s.pressed, kPressedDrag);
  AboutButtonUp(&s, l, 302, 436);
  AboutButtonDown(&s, l, 280, 445, kNoPointer, kNoPointer);
  EXPECT_EQ(s.pressed, kPressedCheckBox);
  EXPECT_EQ(AboutButtonUp(&s, l, 298, 427).actions, kToggleAutostart);
}

TEST(AboutMouse, LeavingTheWindowRestoresTheNormalLooks) {
  const AboutLayout l = LayoutFor(false);
  AboutInteraction s = Fresh();
  AboutMouseMove(&s, l, kCloseX, kCloseY, kNoPointer);
  // Leaving answers with a redraw bit just for the button whose look was not normal. Repeating it
  // therefore gives 0 instead of another repaint.
  EXPECT_EQ(AboutMouseLeave(&s).actions, kInvalidateClose);
  EXPECT_EQ(s.closeLook, kLookNormal);
  EXPECT_EQ(AboutMouseLeave(&s).actions, 0u);  // nothing left to redraw

  AboutButtonDown(&s, l, kMinX, kMinY, kNoPointer, kNoPointer);  // a press survives the leave, its look does not
  EXPECT_EQ(AboutMouseLeave(&s).actions, kInvalidateMinimize);
  EXPECT_EQ(s.pressed, kPressedMinimize);
  EXPECT_EQ(s.minimizeLook, kLookNormal);
}

namespace {

// Where a drag may put the window, given the work areas.
struct DragCase {
  const char* name;
  // The proposed point is the window's top-left corner as the drag would have it; the expected one
  // is that corner after the limits are applied.
  UiPoint proposed, expected;
};

// Taking the array by reference lets the compiler deduce the number of cases, so a table can grow
// without a count to maintain. The number of work areas is still passed by hand.
template <size_t N>
void ExpectDrags(const UiRect* works, int count, int width, const DragCase (&cases)[N]) {
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClampAboutOrigin(c.proposed, width, works, count), c.expected);
  }
}

}  // namespace

TEST(AboutDrag, FollowsThePointerWhileASquareOfTheTitleBandIsInAWorkArea) {
  // One 1024 x 768 screen with a 20-pixel taskbar at the bottom.
  const UiRect work = {0, 0, 1024, 748};
  const int width = 574;
  // At least this many columns of the window must stay in a work area. At the left edge the corner
  // may go to keep - 574, which puts the window's right edge at keep; at the right edge it may go
  // to 1024 - keep. The title band must fit in height, so the top runs from 0 to 748 - 36 = 712.
  // Both axes are limited independently.
  const int keep = kAboutDragKeep;
  const DragCase cases[] = {
      {"inside", {100, 100}, {100, 100}},
      {"at the top left corner", {0, 0}, {0, 0}},
      {"hanging off the left edge", {-300, 100}, {-300, 100}},
      {"hanging off the right edge", {900, 300}, {900, 300}},
      {"a square left at the left edge", {keep - width, 300}, {keep - width, 300}},
      {"less than a square at the left edge", {keep - width - 1, 300}, {keep - width, 300}},
      {"a square left at the right edge", {1024 - keep, 300}, {1024 - keep, 300}},
      {"beyond the right edge", {5000, 300}, {1024 - keep, 300}},
      {"above the top", {100, -5}, {100, 0}},
      {"band just fits at the bottom", {100, 748 - kAboutTitleBandHeight}, {100, 712}},
      {"below the bottom", {100, 2000}, {100, 712}},
      {"far off up and left", {-5000, -5000}, {keep - width, 0}},
      {"far off down and right", {9000, 9000}, {1024 - keep, 712}},
  };
  ExpectDrags(&work, 1, width, cases);
  // Without a work area the pointer is followed.
  EXPECT_EQ(ClampAboutOrigin(UiPoint{-9000, 9000}, width, nullptr, 0), (UiPoint{-9000, 9000}));
}

TEST(AboutDrag, TwoMonitorsAreOneSurfaceForTheTitleBand) {
  // A 1024 x 768 screen with its taskbar at the bottom, and right of it a
  // taller one (1280 x 1024) whose taskbar is on top, 40 pixels.
  const UiRect works[] = {{0, 0, 1024, 748}, {1024, 40, 2304, 1024}};
  const int width = 574;
  const int keep = kAboutDragKeep;
  const DragCase cases[] = {
      {"on the first", {100, 100}, {100, 100}},
      {"straddling both", {800, 300}, {800, 300}},
      {"wholly on the second", {1500, 900}, {1500, 900}},
      {"off the first's left edge", {-5000, 300}, {keep - width, 300}},
      {"off the second's right edge", {5000, 300}, {2304 - keep, 300}},
      // Below the first's work area, the second still holds a square.
      {"low, with a square on the second", {1024 - width + keep, 900}, {1024 - width + keep, 900}},
      // One pixel less on the second: the shortest way back is one pixel
      // right onto the second, not 188 up onto the first.
      {"low, a pixel short of the second",
       {1024 - width + keep - 1, 900},
       {1024 - width + keep, 900}},
      {"below the second", {1500, 3000}, {1500, 1024 - kAboutTitleBandHeight}},
      {"under the second's taskbar", {1500, 10}, {1500, 40}},
      {"below the first, left of the second", {100, 3000}, {100, 748 - kAboutTitleBandHeight}},
      {"far off up and left", {-5000, -5000}, {keep - width, 0}},
  };
  ExpectDrags(works, 2, width, cases);
}

TEST(AboutDrag, ExtremeWorkAreasStayWithinInt) {
  // Work areas no screen gives: results clamp to int instead of wrapping.
  const UiRect huge = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  EXPECT_EQ(ClampAboutOrigin(UiPoint{INT_MAX, INT_MIN}, 574, &huge, 1),
            (UiPoint{INT_MAX - kAboutDragKeep, INT_MIN}));
  // The area is narrower than the columns to keep, so the right limit, INT_MIN + 10 - keep, lies
  // below what an int can hold and has to come out as INT_MIN. The height 50 is within 0 to 100 -
  // 36 = 64 and stays.
  const UiRect far = {INT_MIN, 0, INT_MIN + 10, 100};
  EXPECT_EQ(ClampAboutOrigin(UiPoint{0, 50}, INT_MAX, &far, 1), (UiPoint{INT_MIN, 50}));
}

// ---- Skin scaling ------------------------------------------------------------

TEST(AboutSkin, ScalingBlendsTheSourcePixelsAroundEachCentre) {
  // Each channel is blended by itself and rounded to nearest: 0 and 0xFF give 127.5, so 0x80. When
  // doubling, the four target centres fall at source positions -0.25, 0.25, 0.75 and 1.25. The
  // outer two are held to the end pixels, the inner two give 63.75 and 191.25, so 0x40 and 0xBF.
  struct Case {
    const char* name;
    std::vector<uint32_t> in;
    int sw, sh, dw, dh;
    std::vector<uint32_t> out;
  };
  // clang-format off
  const Case cases[] = {
    {"same size copies", {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00}, 2, 2, 2, 2,
     {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00}},
    {"halving a row blends pairs", {0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF}, 4, 1, 2, 1,
     {0x00000080, 0x0000FF80}},
    {"channels blend apart, without carries", {0xFF00FF00, 0x00FF00FF}, 2, 1, 1, 1, {0x80808080}},
    {"halving a column blends rows", {0x000000FF, 0x00000001}, 1, 2, 1, 1, {0x00000080}},
    {"doubling keeps the ends and blends between",
     {0x00000000, 0x000000FF}, 2, 1, 4, 1, {0x00000000, 0x00000040, 0x000000BF, 0x000000FF}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with a value none of the results has, so a target pixel that was not written shows up
    // in the comparison.
    std::vector<uint32_t> out(c.out.size(), 0xDEADBEEF);
    ScaleSkinPixels(c.in.data(), c.sw, c.sh, out.data(), c.dw, c.dh);
    EXPECT_EQ(out, c.out);
  }
}

TEST(AboutSkin, TheSkinsTwoLostColumnsAreSpreadOverTheRow) {
  // 574 source columns into 572: the first target pixel is the first source
  // pixel, each target pixel lies between the two sources around its centre,
  // and the row keeps its order.
  std::vector<uint32_t> in(574);
  // A ramp from 0 to 255 that never falls, all in the lowest channel, so pixels can be compared as
  // plain numbers.
  for (int x = 0; x < 574; ++x) in[static_cast<size_t>(x)] = static_cast<uint32_t>(x * 255 / 573);
  std::vector<uint32_t> out(572);
  ScaleSkinPixels(in.data(), 574, 1, out.data(), 572, 1);
  EXPECT_EQ(out.front(), in.front());
  // Target x has its centre at source position x + (2x + 1) / 572, which lies between x and x + 2;
  // hence the two bounds. For the last one, x = 571, that is just below 573, so in[x + 2] is still
  // the last source pixel. The loop starts at 1 because it looks back one pixel.
  for (size_t x = 1; x < out.size(); ++x) {
    SCOPED_TRACE(x);
    EXPECT_GE(out[x], out[x - 1]);
    EXPECT_GE(out[x], in[x]);
    EXPECT_LE(out[x], in[x + 2]);
  }
}

TEST(AboutSkin, NoSizeLeavesTheTargetAlone) {
  const uint32_t in[1] = {0x12345678};
  uint32_t out[1] = {0xDEADBEEF};
  // The numbers are source width and height, then target width and height, each list with one that
  // must be refused. The arrays hold a single pixel, so the call has to return before it touches
  // any. The first entry names its type because the compiler cannot deduce one from bare braces.
  for (const auto& size : {std::vector<int>{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, -1},
                           {1, 1, kMostSkinColumns + 1, 1}}) {
    ScaleSkinPixels(in, size[0], size[1], out, size[2], size[3]);
    EXPECT_EQ(out[0], 0xDEADBEEFu);
  }
}
