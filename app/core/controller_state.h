// The controller's decisions that need no platform: what a left click on the
// icon does with the popup, and the items of the context menu.
#pragma once

#include <cstdint>

#include "resource.h"

enum class IconClickAction { ClosePopup, OpenPopup, Nothing };

// A left-button release on the icon: an open (visible) popup is closed; with
// none, a popup opens unless clicks are being suppressed after a close.
IconClickAction OnIconLeftClick(bool popupVisible, int32_t clickOpensPopup);

// One item of the context menu.
struct MenuItemPlan {
  unsigned stringId;
  unsigned command;
  unsigned flags;  // MF_/MFT_ bits for the item
  bool isDefault;  // shown in bold (the first item)
};

constexpr unsigned kMenuRightOrder = 0x2000;    // MFT_RIGHTORDER
constexpr unsigned kMenuChecked = 0x0008;       // MF_CHECKED
constexpr unsigned kTrackRightButton = 0x0002;  // TPM_RIGHTBUTTON
constexpr unsigned kTrackRightAlign = 0x0008;   // TPM_RIGHTALIGN
constexpr int kMenuItemCount = 4;

// The four items in order, for a given start-at-logon flag and direction.
void PlanContextMenu(int32_t autostart, bool rightToLeft, MenuItemPlan items[kMenuItemCount]);

// TrackPopupMenuEx flags: right-button tracking, right-aligned where the
// system's menus drop right-aligned.
unsigned ContextMenuTrackFlags(bool menusDropRightAligned);

// The start-at-logon flag after a click on the About window's check box or
// the menu's item: 1 if it was 0, else 0.
int32_t ToggledAutostart(int32_t autostart);
