/*
 * Stateless choices for the icon and its menu: results depend only on the arguments, so callers
 * pass current flags each time.
 */
#include "controller_state.h"

IconClickAction OnIconLeftClick(bool popupVisible, int32_t clickOpensPopup) {
  // Tested first, so a visible popup closes even when clickOpensPopup is 0.
  if (popupVisible) return IconClickAction::ClosePopup;
  if (clickOpensPopup != 0) return IconClickAction::OpenPopup;
  return IconClickAction::Nothing;
}

void PlanContextMenu(int32_t autostart, bool rightToLeft, MenuItemPlan items[kMenuItemCount]) {
  const unsigned direction = rightToLeft ? kMenuRightOrder : 0;
  items[0] = {IDS_MENU_SET_MODE, IDM_SHOWPOPUP, direction, true};
  items[1] = {IDS_MENU_ABOUT, IDM_ABOUT, direction, false};
  // Ticked and right to left gives 0x2000 | 0x0008 = 0x2008.
  items[2] = {IDS_SHOW_AT_STARTUP, IDM_AUTOSTART, direction | (autostart != 0 ? kMenuChecked : 0u),
              false};
  items[3] = {IDS_MENU_HIDE, IDM_HIDE, direction, false};
}

unsigned ContextMenuTrackFlags(bool menusDropRightAligned) {
  return menusDropRightAligned ? (kTrackRightButton | kTrackRightAlign) : kTrackRightButton;
}

// Any nonzero flag counts as set: -1 gives 0.
int32_t ToggledAutostart(int32_t autostart) { return autostart == 0 ? 1 : 0; }
