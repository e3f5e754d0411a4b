#include "popup_layout.h"

#include <climits>

namespace {

// Labels up to this width fit the default layout.
constexpr int kWidestDefaultLabel = 36;

// The widest label whose layout is held in int (2 m + 56 fits). No screen
// measures a wider one; a wider value is sized like this one.
constexpr int kWidestLabel = (INT_MAX - 56) / 2;

// Height of a popup wider than the default: the width times 0.8666667 in
// single precision, truncated. For every width that labels can give this is
// floor(13 W / 15), the proportions of the background picture.
int HeightForWidth(int width) {
  float height = static_cast<float>(width) * 0.8666667f;
  return static_cast<int>(height);
}

PopupReaction NoReaction() { return PopupReaction{0, 0}; }

void CancelTimer(PopupInteraction* state, PopupReaction* reaction) {
  if (state->timerArmed) {
    reaction->actions |= kPopupKillTimer;
    state->timerArmed = 0;
  }
}

void Select(int32_t mode, PopupReaction* reaction) {
  reaction->actions |= kPopupSetPendingMode | kPopupInvalidateRadios;
  reaction->pendingMode = mode;
}

}  // namespace

PopupLayout DefaultPopupLayout() {
  PopupLayout layout;
  layout.background = UiRect{0, 0, kPopupDefaultWidth, kPopupDefaultHeight};
  layout.onLabel = UiPoint{50, 50};
  layout.offLabel = UiPoint{100, 50};
  layout.onRadio = UiRect{42, 72, 58, 88};
  layout.offRadio = UiRect{92, 72, 108, 88};
  layout.linkPoint = UiPoint{75, 100};
  layout.linkRect = UiRect{0, 100, 150, 116};
  return layout;
}

PopupSize SizePopupForLabels(PopupLayout* layout, int labelWidth) {
  if (labelWidth <= kWidestDefaultLabel) return PopupSize{kPopupDefaultWidth, kPopupDefaultHeight};
  if (labelWidth > kWidestLabel) labelWidth = kWidestLabel;

  // A label of 60 gives width 176 and height 152, so quarter is 44, the columns stand at 51 and
  // 125, and e is 30: labels at y 52, radios from 82 to 98, link from 118 to 134.
  int width = 2 * labelWidth + 56;
  int height;
  if (width > kPopupDefaultWidth) {
    height = HeightForWidth(width);
  } else {
    // Labels of 37 to 47 come here with widths of 130 to 150, which are raised to the default. The
    // positions are still computed anew: the columns land at 44 and 106, not at the 50 and 100 of
    // DefaultPopupLayout.
    width = kPopupDefaultWidth;
    height = kPopupDefaultHeight;
  }
  const int half = width / 2;
  const int quarter = half / 2;
  const int leftX = quarter + 7;
  const int rightX = width - quarter - 7;
  const int e = height / 5;

  layout->onLabel = UiPoint{leftX, 2 * e - 8};
  layout->offLabel = UiPoint{rightX, 2 * e - 8};
  layout->onRadio = UiRect{leftX - 8, 3 * e - 8, leftX + 8, 3 * e + 8};
  layout->offRadio = UiRect{rightX - 8, 3 * e - 8, rightX + 8, 3 * e + 8};
  layout->linkPoint = UiPoint{width / 2, 4 * e - 2};
  // Just top and bottom are set here; left and right keep their earlier values until FitLinkToText
  // runs, which needs the new background width.
  layout->linkRect.top = 4 * e - 2;
  layout->linkRect.bottom = 4 * e + 14;
  layout->background.right = width;
  layout->background.bottom = height;
  return PopupSize{width, height};
}

void FitLinkToText(PopupLayout* layout, int linkTextWidth) {
  const int middle = (layout->background.right - layout->background.left) / 2;
  // In a popup 150 wide, a text of 81 gives 75 - 40 and 75 + 40, so 35 to 115: an odd width loses
  // one pixel.
  layout->linkRect.left = middle - linkTextWidth / 2;
  layout->linkRect.right = middle + linkTextWidth / 2;
}

RadioPictures RadioPicturesFor(int32_t pendingMode) {
  if (pendingMode == 1) return RadioPictures{IDB_RADIO_SELECTED, IDB_RADIO_EMPTY};
  if (pendingMode == 0) return RadioPictures{IDB_RADIO_EMPTY, IDB_RADIO_SELECTED};
  return RadioPictures{0, 0};
}

LinkStyle LinkStyleFor(int linkLook) {
  switch (linkLook) {
    case kLinkHover:
      return LinkStyle{true, kPopupLinkActiveColour};
    case kLinkPressed:
      return LinkStyle{false, kPopupLinkActiveColour};
    default:
      return LinkStyle{false, kPopupLinkColour};
  }
}

uint32_t PopupTextAlignment(bool rightToLeft) {
  return rightToLeft ? (kAlignCentreTop | kAlignRtlReading) : kAlignCentreTop;
}

void PopupCreated(PopupInteraction* state) { state->timerArmed = 1; }

PopupReaction PopupMouseMove(PopupInteraction* state, const PopupLayout& layout, int x, int y) {
  PopupReaction reaction = NoReaction();
  const int look = RectContains(layout.linkRect, x, y) ? kLinkHover : kLinkNormal;
  if (state->linkLook != look) {
    state->linkLook = look;
    reaction.actions |= kPopupInvalidateLink;
  }
  return reaction;
}

PopupReaction PopupLeftButtonDown(PopupInteraction* state, const PopupLayout& layout, int x,
                                  int y) {
  PopupReaction reaction = NoReaction();
  CancelTimer(state, &reaction);
  if (RectContains(layout.onRadio, x, y)) {
    state->pressedItem = kPressedOnRadio;
  } else if (RectContains(layout.offRadio, x, y)) {
    state->pressedItem = kPressedOffRadio;
  } else if (RectContains(layout.linkRect, x, y)) {
    // The link takes the pointer, so that its release arrives wherever it
    // happens and ends the pressed look.
    state->linkLook = kLinkPressed;
    state->pressedItem = kPressedLink;
    reaction.actions |= kPopupInvalidateLink;
    reaction.actions |= kPopupSetCapture;
  } else {
    state->pressedItem = kPressedNothing;
  }
  return reaction;
}

PopupReaction PopupLeftButtonUp(PopupInteraction* state, const PopupLayout& layout, int x, int y,
                                int32_t currentMode) {
  // A press must not outlast its button: released over another item or
  // outside the popup, it ends without acting, and the link shows its normal
  // look again.
  PopupReaction reaction = NoReaction();
  const int pressed = state->pressedItem;
  state->pressedItem = kPressedNothing;
  if (pressed == kPressedLink) reaction.actions |= kPopupReleaseCapture;
  if (RectContains(layout.onRadio, x, y)) {
    if (pressed == kPressedOnRadio && currentMode != 1) Select(1, &reaction);
  } else if (RectContains(layout.offRadio, x, y)) {
    if (pressed == kPressedOffRadio && currentMode != 0) Select(0, &reaction);
  } else if (RectContains(layout.linkRect, x, y) && pressed == kPressedLink) {
    state->linkLook = kLinkNormal;
    reaction.actions |= kPopupInvalidateLink;
    reaction.actions |= kPopupShowAbout;
    return reaction;
  }
  if (pressed == kPressedLink && state->linkLook != kLinkNormal) {
    state->linkLook = kLinkNormal;
    reaction.actions |= kPopupInvalidateLink;
  }
  return reaction;
}

PopupReaction PopupMouseLeave(PopupInteraction* state) {
  PopupReaction reaction = NoReaction();
  if (state->linkLook == kLinkHover) {
    state->linkLook = kLinkNormal;
    reaction.actions |= kPopupInvalidateLink;
  }
  return reaction;
}

PopupReaction PopupRightButtonDown(PopupInteraction* state) {
  PopupReaction reaction = NoReaction();
  CancelTimer(state, &reaction);
  return reaction;
}
