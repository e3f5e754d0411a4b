/*
 * Runs the tray logic through tables of inputs and expected results: which action a left click
 * gives, how the four context menu items are planned, and which flags the menu is tracked with.
 * The functions are called with plain values, so no window or menu is needed.
 */
#include "controller_state.h"

#include <gtest/gtest.h>

TEST(ControllerState, LeftClickOnTheIcon) {
  struct Case {
    bool visible;
    // Matters only while the popup is hidden; both rows with a visible popup expect it to close.
    int32_t clickOpens;
    IconClickAction action;
  } cases[] = {
      {false, 1, IconClickAction::OpenPopup},
      {false, 0, IconClickAction::Nothing},  // just closed: the guard holds
      {true, 1, IconClickAction::ClosePopup},
      {true, 0, IconClickAction::ClosePopup},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnIconLeftClick(c.visible, c.clickOpens), c.action)
        << "visible " << c.visible << " clickOpens " << c.clickOpens;
  }
}

TEST(ControllerState, ContextMenuItems) {
  struct Case {
    int32_t autostart;
    bool rtl;
    // Bits add up per item: with autostart 1 and rtl, the third is 0x2000 | 0x0008 = 0x2008.
    // Autostart 5 gives the same bit as 1.
    unsigned flags[4];
  } cases[] = {
      {1, false, {0, 0, 0x0008, 0}},
      {0, false, {0, 0, 0, 0}},
      {5, false, {0, 0, 0x0008, 0}},
      {1, true, {0x2000, 0x2000, 0x2008, 0x2000}},
      {0, true, {0x2000, 0x2000, 0x2000, 0x2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "autostart " << c.autostart << " rtl " << c.rtl);
    MenuItemPlan items[kMenuItemCount];
    PlanContextMenu(c.autostart, c.rtl, items);
    const unsigned strings[4] = {111, 112, 113, 114};
    const unsigned commands[4] = {40001, 40002, 40003, 40004};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(items[i].stringId, strings[i]);
      EXPECT_EQ(items[i].command, commands[i]);
      EXPECT_EQ(items[i].flags, c.flags[i]) << "item " << i;
      EXPECT_EQ(items[i].isDefault, i == 0);
    }
  }
}

TEST(ControllerState, MenuAlignment) {
  EXPECT_EQ(ContextMenuTrackFlags(false), 0x0002u);
  EXPECT_EQ(ContextMenuTrackFlags(true), 0x000Au);
}
