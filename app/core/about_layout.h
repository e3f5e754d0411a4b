// Geometry, paint plan and mouse handling of the About window, as plain values.
// The window procedure asks these functions what to draw where and what a
// mouse message means, and carries out the answer with Win32.
//
// All rectangles are client pixels (left, top, right, bottom). Hit tests are
// inclusive on all four edges.
#pragma once

#include <cstdint>

#include "resource.h"
#include "ui_geometry.h"

// Where an image is drawn: origin and size (GDI+ scales the picture to it).
struct AboutImageBox {
  int x;
  int y;
  int width;
  int height;
};

bool operator==(const AboutImageBox& a, const AboutImageBox& b);

constexpr int kAboutClientWidth = 572;
constexpr int kAboutClientHeight = 458;

constexpr UiRect kAboutBackground = {0, 0, kAboutClientWidth, kAboutClientHeight};
constexpr UiRect kAboutIntroductionBox = {40, 86, 532, 175};
constexpr UiRect kAboutOnTextBox = {145, 193, 532, 299};
constexpr UiRect kAboutOffTextBox = {145, 317, 532, 423};

// The hot areas of the window. The buttons are placed at creation by the
// layout direction; the check box is moved next to its label by every paint.
struct AboutLayout {
  UiRect closeButton;
  UiRect closeHit;
  UiRect minimizeButton;
  UiRect minimizeHit;
  UiRect checkBox;
};

// Left-to-right buttons with their hit areas, and the check box where it is
// before the first paint (302, 427, 320, 445).
AboutLayout InitialAboutLayout();

// Creation: right to left moves the close button to 20..32 and the minimize
// button to 46..58 (left to right leaves them); then both hit areas are the
// buttons grown by 4 on every side.
void PlaceAboutButtons(AboutLayout* layout, bool rtl);

// Origin of the window (outer size w x h) in the work area: centred by the
// work area's width and height without its origin, truncating toward zero; a
// negative coordinate becomes the work area's left or top edge.
UiPoint AboutWindowOrigin(const UiRect& workArea, int w, int h);

// Text alignment values (SetTextAlign) and DrawTextW formats, as numbers.
constexpr uint32_t kAlignLeftTop = 0x000;               // TA_LEFT | TA_TOP
constexpr uint32_t kAlignRightRtlReading = 0x102;       // TA_RIGHT | TA_RTLREADING
constexpr uint32_t kFormatWordBreak = 0x10;             // DT_WORDBREAK
constexpr uint32_t kFormatWordBreakRightRtl = 0x20012;  // DT_WORDBREAK | DT_RIGHT | DT_RTLREADING

// One font of the paint: cell height, weight and text colour (0x00BBGGRR).
struct AboutFont {
  int height;
  int weight;
  uint32_t colour;
};

constexpr AboutFont kHeadingFont = {20, 700, 0x00FFFFFF};
constexpr AboutFont kIntroductionFont = {16, 400, 0x00F2F2F2};
constexpr AboutFont kSectionHeadingFont = {16, 700, 0x00F2F2F2};
constexpr AboutFont kSectionTextFont = {14, 400, 0x00DCDCDC};
constexpr AboutFont kBottomLineFont = {16, 400, 0x00C8C8C8};

// The direction-dependent parts of the paint that do not depend on measuring.
struct AboutTextPlan {
  uint32_t lineAlign;  // for the single-line texts
  uint32_t boxFormat;  // for the three text boxes (drawn with alignment 0)
  UiPoint heading;
  UiPoint onHeading;
  UiPoint offHeading;
};

AboutTextPlan AboutTextPlanFor(bool rtl);

// The bottom line from the measured width of the check box label.
struct AboutBottomLine {
  UiPoint label;
  UiPoint version;
  UiRect checkBox;  // the new check box rectangle, 18 x 18
};

AboutBottomLine AboutBottomLineFor(bool rtl, int labelWidth);

// The close image for a look (0 normal, 1 hover, 2 pressed).
int CloseImageFor(int look);
// The minimize image for a look (0 normal, 1 hover, 2 pressed).
int MinimizeImageFor(int look);
// The check box image for the start-at-logon flag.
int CheckBoxImageFor(int32_t autostart);

AboutImageBox CloseImageBox(const UiRect& closeButton);
// The minimize bar: the button's left and width, 8 below its top, 4 high.
AboutImageBox MinimizeImageBox(const UiRect& minimizeButton);
AboutImageBox CheckBoxImageBox(const UiRect& checkBox);
AboutImageBox BackgroundImageBox();

// Interaction state, program-wide: it carries over to the next About window.
enum AboutPressed : int {
  kPressedNone = 0,
  kPressedClose = 1,
  kPressedMinimize = 2,
  kPressedCheckBox = 3,
  kPressedDrag = 4,
};

enum AboutLook : int {
  kLookNormal = 0,
  kLookHover = 1,
  kLookPressed = 2,
};

struct AboutInteraction {
  int pressed;
  int closeLook;
  int minimizeLook;
  UiPoint anchor;  // the pointer's screen position where a drag began
  UiPoint origin;  // the window's top-left corner on the screen then
};

// What the window must do after a mouse message, in this order: the
// invalidations (without erasing), the capture, the move, the toggle (flip
// Autostart, SetProfile, then redraw the check box), the whole-window redraw
// with erasing, and last the minimize or the destruction.
enum AboutAction : uint32_t {
  kInvalidateClose = 1u << 0,
  kInvalidateMinimize = 1u << 1,
  kInvalidateCheckBox = 1u << 2,
  kSetCapture = 1u << 3,
  kReleaseCapture = 1u << 4,
  kMoveWindow = 1u << 5,  // to (left, top)
  kToggleAutostart = 1u << 6,
  kInvalidateAllErase = 1u << 7,
  kMinimizeWindow = 1u << 8,
  kDestroyWindow = 1u << 9,
};

struct AboutResponse {
  uint32_t actions;
  int left;  // with kMoveWindow, the window's new top-left corner on the screen
  int top;
};

// The mouse handlers, with the client point of the message: signed for
// WM_MOUSEMOVE, the unsigned 16-bit halves of lParam for the button messages.
// A drag follows the pointer's screen position when each message was made
// (pointer), from where it was at the press and the window's top-left corner
// then (origin): the window goes where the pointer's way since the press
// takes it, however many moves are still queued behind one that moved it, so
// that no move of the pointer counts twice.
AboutResponse AboutMouseMove(AboutInteraction* s, const AboutLayout& l, int x, int y,
                             const UiPoint& pointer);
AboutResponse AboutButtonDown(AboutInteraction* s, const AboutLayout& l, int x, int y,
                              const UiPoint& pointer, const UiPoint& origin);
AboutResponse AboutButtonUp(AboutInteraction* s, const AboutLayout& l, int x, int y);

// The pointer left the window (WM_MOUSELEAVE): both buttons show their normal
// look, as for a move to a point outside them; a press stays a press.
AboutResponse AboutMouseLeave(AboutInteraction* s);

// Height of the title band, the top strip of the window that carries the
// buttons and by which the window is dragged.
constexpr int kAboutTitleBandHeight = 36;

// How much of the title band's width a drag keeps in a work area: with the
// band's height, a 36 x 36 square of it stays where the pointer can take it.
constexpr int kAboutDragKeep = 36;

// Where a drag may put the window (outer width, top-left corner proposed),
// given the work areas of the monitors. As Windows keeps a caption reachable,
// the window follows the pointer as long as its title band has at least
// kAboutDragKeep pixels of its width, with its whole height, inside the work
// area of some monitor; so it may hang off a screen's edge or straddle two
// monitors. Otherwise it is moved back just far enough for that, into the
// work area that needs the shortest move (the first of equals). Without any
// work area the proposed corner stands.
UiPoint ClampAboutOrigin(UiPoint proposed, int width, const UiRect* workAreas, int count);

// Scales a picture of 32-bit pixels (four 8-bit channels, premultiplied
// alpha, rows from the top without padding) from sw x sh to dw x dh into
// out, which holds dw x dh pixels: each channel of a target pixel is the
// bilinear blend of the four source pixels around its centre, mapped back
// into the source and kept inside it, as GDI+ resamples by default. The
// skin, 574 pixels wide, is drawn this way into the 572 pixels of the
// window. Sizes of 0 or less, and targets wider than kMostSkinColumns, leave
// out untouched.
constexpr int kMostSkinColumns = 1024;
void ScaleSkinPixels(const uint32_t* in, int sw, int sh, uint32_t* out, int dw, int dh);

