// The mode popup's geometry and its mouse handling, as plain values: the
// layout that follows from the width of the two labels, the inclusive hit
// tests, and the interaction state that the button and mouse messages move.
// The Windows side measures, draws and carries out what these functions give.
#pragma once

#include <cstdint>

#include "resource.h"
#include "ui_geometry.h"

// Where the popup draws. Label and link points are the text's horizontal
// centre and top.
struct PopupLayout {
  UiRect background;  // 0, 0, W, H
  UiPoint onLabel;
  UiPoint offLabel;
  UiRect onRadio;
  UiRect offRadio;
  UiPoint linkPoint;
  UiRect linkRect;  // left and right follow the link text at every paint
};

// The popup's size when the program starts, before its labels are measured.
constexpr int kPopupDefaultWidth = 150;
constexpr int kPopupDefaultHeight = 130;

// The layout when the program starts: a 150 x 130 popup.
PopupLayout DefaultPopupLayout();

struct PopupSize {
  int width;
  int height;
};

// Sizes a new popup from m, the wider of the two labels in the label font.
// Labels of 36 pixels or less keep 150 x 130 and leave the layout as it is,
// whatever an earlier popup with wider labels made of it; from 37 pixels on
// the layout is computed afresh. Gives the popup's client size.
PopupSize SizePopupForLabels(PopupLayout* layout, int labelWidth);

// Centres the link rectangle horizontally on the background's middle for a
// link text of the given width (both halves truncated).
void FitLinkToText(PopupLayout* layout, int linkTextWidth);

// The two radio pictures for the pending mode: On gives the selected picture
// at On and the empty one at Off, Off the reverse; any other value gives 0 for
// both, and no radio is drawn.
struct RadioPictures {
  int on;
  int off;
};
RadioPictures RadioPicturesFor(int32_t pendingMode);

// What the link looks like: 0 normal, 1 hover (underlined), 2 pressed.
struct LinkStyle {
  bool underlined;
  uint32_t colour;  // COLORREF, 0x00BBGGRR
};
LinkStyle LinkStyleFor(int linkLook);

constexpr uint32_t kPopupLabelColour = 0x00FFFFFF;
constexpr uint32_t kPopupLinkColour = 0x00FFD966;
constexpr uint32_t kPopupLinkActiveColour = 0x00CDAE52;

// Cell heights of the labels' and the link's fonts.
constexpr int kPopupLabelFontHeight = 16;
constexpr int kPopupLinkFontHeight = 14;

constexpr uint32_t kAlignCentreTop = 6;       // TA_CENTER | TA_TOP
constexpr uint32_t kAlignRtlReading = 0x100;  // TA_RTLREADING

// Text alignment of every text: centred at its point and hanging from it
// (TA_CENTER | TA_TOP), with right-to-left reading order added for Arabic and
// Hebrew (TA_RTLREADING).
uint32_t PopupTextAlignment(bool rightToLeft);

// Items that a button press can take hold of.
enum PopupPressed : int {
  kPressedNothing = 0,
  kPressedOnRadio = 1,
  kPressedOffRadio = 2,
  kPressedLink = 4,
};

// Looks of the link.
enum PopupLinkLook : int {
  kLinkNormal = 0,
  kLinkHover = 1,
  kLinkPressed = 2,
};

// Program-wide: zero when the program starts, carried from one popup to the
// next (a new popup only arms the timer again).
struct PopupInteraction {
  int pressedItem;  // kPressed...
  int linkLook;     // kLink...
  int timerArmed;   // 1 until a button press cancels the auto-close timer
};

// What the window must do after a message, in this order: kill the timer,
// take the new selection, the invalidations (without erasing), the capture
// taken or given back, and last the About window for the popup's owner.
enum PopupAction : uint32_t {
  kPopupKillTimer = 1u << 0,         // the auto-close timer
  kPopupSetPendingMode = 1u << 1,    // the selection becomes pendingMode
  kPopupInvalidateRadios = 1u << 2,  // both radio rectangles
  kPopupInvalidateLink = 1u << 3,    // the link rectangle
  kPopupSetCapture = 1u << 4,        // a press on the link takes the pointer ...
  kPopupReleaseCapture = 1u << 5,    // ... until the release, wherever it happens
  kPopupShowAbout = 1u << 6,
};

struct PopupReaction {
  uint32_t actions;     // PopupAction flags
  int32_t pendingMode;  // 0 unless kPopupSetPendingMode
};

// A new popup arms its auto-close timer.
void PopupCreated(PopupInteraction* state);

PopupReaction PopupMouseMove(PopupInteraction* state, const PopupLayout& layout, int x, int y);
PopupReaction PopupLeftButtonDown(PopupInteraction* state, const PopupLayout& layout, int x, int y);
// Every release ends the press (and gives back the pointer the link took);
// only a release on the item pressed acts. currentMode is the mode in force;
// releasing on its own radio selects nothing.
PopupReaction PopupLeftButtonUp(PopupInteraction* state, const PopupLayout& layout, int x, int y,
                                int32_t currentMode);
PopupReaction PopupRightButtonDown(PopupInteraction* state);
// The pointer left the popup (WM_MOUSELEAVE): a hovered link shows its normal
// look again; a pressed one stays pressed.
PopupReaction PopupMouseLeave(PopupInteraction* state);
