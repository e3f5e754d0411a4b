// The controller's decisions over a run of icon clicks, popup requests,
// popup closings and timer ticks, against a model of its popup table: a left
// click closes a visible popup and suppresses clicks until the double-click
// timer fires; with none it opens one unless clicks are suppressed; a request
// (IDM_SHOWPOPUP) opens one whenever none is open; the popup's own request to
// close suppresses clicks too. The context menu is the four items in order,
// the first in bold, the third checked exactly when start at logon is on (any
// nonzero value), all right to left exactly for a UI language whose primary
// language (low 10 bits) is Arabic or Hebrew; it tracks with the right
// button, right-aligned where menus drop right-aligned.
//
// Input: a list of steps, each one byte: bits 0-1 the event (left click,
// request, popup asks to close, timer), bit 2 the open popup is hidden (an
// icon click sees only visible popups), then a 32-bit value, taken as the
// start-at-logon flag of the menu and as a click flag, and a 16-bit UI
// language.
#include <cstdint>

#include "controller_state.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "ui_language.h"

namespace {

struct Model {
  bool popupOpen = false;
  bool clicksSuppressed = false;
};

// Decisions for any flag values, as they arrive from the rest of the program.
void CheckDecisions(int32_t autostart, uint16_t language) {
  FUZZ_CHECK(OnIconLeftClick(true, autostart) == IconClickAction::ClosePopup);
  FUZZ_CHECK(OnIconLeftClick(false, autostart) ==
             (autostart != 0 ? IconClickAction::OpenPopup : IconClickAction::Nothing));

  const uint16_t primary = language & 0x3FF;
  const bool rtl = primary == 1 || primary == 13;
  FUZZ_CHECK(IsRtlLanguage(language) == rtl);

  MenuItemPlan items[kMenuItemCount];
  PlanContextMenu(autostart, rtl, items);
  const unsigned strings[] = {111, 112, 113, 114};
  const unsigned commands[] = {40001, 40002, 40003, 40004};
  for (int i = 0; i < kMenuItemCount; ++i) {
    FUZZ_CHECK(items[i].stringId == strings[i]);
    FUZZ_CHECK(items[i].command == commands[i]);
    FUZZ_CHECK(items[i].isDefault == (i == 0));
    unsigned flags = rtl ? 0x2000u : 0u;
    if (i == 2 && autostart != 0) flags |= 0x0008u;
    FUZZ_CHECK(items[i].flags == flags);
  }
  FUZZ_CHECK(ContextMenuTrackFlags(false) == 0x0002u);
  FUZZ_CHECK(ContextMenuTrackFlags(true) == 0x000Au);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  Model model;
  int32_t clickOpensPopup = 1;
  bool popupOpen = false;

  for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
    const uint8_t op = in.Take8();
    const bool hidden = (op & 4) != 0;
    switch (op & 3) {
      case 0: {  // left-button release on the icon
        const bool visible = popupOpen && !hidden;
        const IconClickAction action = OnIconLeftClick(visible, clickOpensPopup);
        IconClickAction want = IconClickAction::Nothing;
        if (visible) {
          want = IconClickAction::ClosePopup;
        } else if (!model.clicksSuppressed) {
          want = IconClickAction::OpenPopup;
        }
        FUZZ_CHECK(action == want);
        if (action == IconClickAction::ClosePopup) {
          popupOpen = false;
          clickOpensPopup = 0;
          model.popupOpen = false;
          model.clicksSuppressed = true;
        } else if (action == IconClickAction::OpenPopup) {
          // A hidden popup is replaced: the controller keeps only the new one.
          popupOpen = true;
          model.popupOpen = true;
        }
        break;
      }
      case 1:  // IDM_SHOWPOPUP: an open popup stays, none is created
        popupOpen = true;
        model.popupOpen = true;
        break;
      case 2:  // the popup asks to be closed
        if (popupOpen) {
          popupOpen = false;
          clickOpensPopup = 0;
        }
        if (model.popupOpen) model.clicksSuppressed = true;
        model.popupOpen = false;
        break;
      default:  // timer 1
        clickOpensPopup = 1;
        model.clicksSuppressed = false;
    }
    FUZZ_CHECK(popupOpen == model.popupOpen);
    FUZZ_CHECK((clickOpensPopup == 0) == model.clicksSuppressed);

    CheckDecisions(in.TakeInt32(), in.Take16());
  }
  return 0;
}
