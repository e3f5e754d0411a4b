#include "controller_state.h"

IconClickAction OnIconLeftClick(bool popupVisible, int32_t clickOpensPopup) {
  if (popupVisible) return IconClickAction::ClosePopup;
  if (clickOpensPopup != 0) return IconClickAction::OpenPopup;
  return IconClickAction::Nothing;
}

void PlanContextMenu(int32_t autostart, bool rightToLeft, MenuItemPlan items[kMenuItemCount]) {
  const unsigned direction = rightToLeft ? kMenuRightOrder : 0;
  items[0] = {111, 40001, direction, true};
  items[1] = {112, 40002, direction, false};
  items[2] = {113, 40003, direction | (autostart != 0 ? kMenuChecked : 0u), false};
  items[3] = {114, 40004, direction, false};
}

unsigned ContextMenuTrackFlags(bool menusDropRightAligned) {
  const unsigned rightButton = 0x0002;  // TPM_RIGHTBUTTON
  const unsigned rightAlign = 0x0008;   // TPM_RIGHTALIGN
  return menusDropRightAligned ? (rightButton | rightAlign) : rightButton;
}
