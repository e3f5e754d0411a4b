"""The notification icon and the mode popup, used as a user uses them: the
real program on Wine's desktop, clicked with xdotool, checked in the call
log, Ambrisk.ini and screenshots."""

import time
import unittest

from harness import (AUTO_CLOSE_S, IDM_SHOWPOPUP, POPUP, TRAY_ICON, WAIT_MS,
                     MachineTest, average, is_blue)

# Under Wine the icon's rectangle is unknown, so the popup stands at the
# desktop's top-left corner; the radios are at their default places.
OFF_RADIO = (100, 80)
ON_RADIO = (50, 80)


def selected(shot, radio):
    """The selected radio has a white dot; the empty one is dark."""
    return sum(average(shot, radio[0] - 2, radio[1] - 2, 4, 4)) > 500


def empty(shot, radio):
    return sum(average(shot, radio[0] - 2, radio[1] - 2, 4, 4)) < 200


def icon_on(shot):
    """The notification icon shows the On (blue) picture."""
    return is_blue(average(shot, TRAY_ICON[0] - 6, TRAY_ICON[1] - 6, 12, 12))


def start_icon_only(test):
    test.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")


class StartUp(MachineTest):
    def test_start_by_hand_shows_the_icon_and_the_popup(self):
        self.start_resident()
        popup = self.m.painted(POPUP)
        self.assertIsNotNone(popup)
        self.assertTrue(popup.visible)
        self.assertEqual((popup.x, popup.y, popup.width, popup.height), (0, 0, 150, 130))
        self.assert_icon_becomes(True, "popup_start_by_hand")

    def test_logon_start_with_start_at_logon_on_shows_only_the_icon(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        self.drain_controller()
        self.assertIsNone(self.m.window(POPUP, 0))
        self.assert_icon_becomes(True, "logon_start_icon_only")


class ModeChange(MachineTest):
    def test_clicking_off_writes_the_firmware_the_file_and_the_icon(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNotNone(self.m.painted(POPUP))
        before = len(self.m.transfers())
        self.m.click(*OFF_RADIO)
        self.assertTrue(self.m.wait_until(
            lambda: self.m.read_data("Ambrisk.ini") == b"autostart=on\r\nmode=off\r\n"))
        # One refresh read, one write: bytes 1 and 2 cleared, 0 and 3 carried.
        self.assertEqual(self.m.transfers()[before:], ["get 01 01 00 00", "put 01 00 00 00"])
        self.assertEqual(self.m.block(), "01 00 00 00")
        self.assert_icon_becomes(False, "popup_after_off")
        self.assertEqual(self.m.log_lines(), [])

    def test_refused_write_returns_the_selection_and_keeps_file_and_icon(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNotNone(self.m.painted(POPUP))
        self.m.add_fault("put 0x80004005")
        self.m.click(*OFF_RADIO)
        self.assertTrue(self.m.wait_until(lambda: any(
            l.startswith("SetAmbriskMode()") for l in self.m.log_lines())))
        # The failure comes after the paint of Off; the repaint of On follows.
        def on_again(shot):
            return selected(shot, ON_RADIO) and empty(shot, OFF_RADIO) and icon_on(shot)
        shot = self.m.screenshot_until("popup_refused", on_again)
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=on\r\nmode=on\r\n")
        self.assertEqual(self.m.block(), "01 01 00 00")
        self.assertTrue(selected(shot, ON_RADIO))
        self.assertTrue(empty(shot, OFF_RADIO))
        self.assertTrue(icon_on(shot), "the icon left the On picture")

    def test_clicking_the_mode_in_force_writes_nothing(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNotNone(self.m.painted(POPUP))
        before = len(self.m.transfers())
        self.m.click(*ON_RADIO)
        # The popup takes clicks in order: once the Off click behind it has
        # been written, the On click had its turn, and it wrote nothing.
        self.m.click(*OFF_RADIO)
        self.assertTrue(self.m.wait_until(lambda: self.m.block() == "01 00 00 00"))
        self.assertEqual(self.m.transfers()[before:], ["get 01 01 00 00", "put 01 00 00 00"])


class Closing(MachineTest):
    def test_closes_by_itself_after_5500_ms_without_a_press(self):
        start_icon_only(self)
        requested, seen = self.open_on_request()
        self.assertTrue(self.m.wait_gone(POPUP, 3 * WAIT_MS))
        gone = time.monotonic()
        # The timer never fires early; a loaded machine delivers it late, and
        # the driver sees the close up to a driver start later.
        self.assertGreaterEqual(gone - requested, AUTO_CLOSE_S - 0.05)
        self.assertLess(gone - seen, AUTO_CLOSE_S + 5.0)

    def test_a_press_keeps_it_open(self):
        start_icon_only(self)
        self.assertIsNotNone(self.open_and_hold())
        pressed = time.monotonic()
        # Past the moment the timer would have closed it, with room for a late
        # delivery: it is still there.
        self.assertFalse(self.m.wait_gone(POPUP, (AUTO_CLOSE_S + 3.0) * 1000))
        self.assertGreater(time.monotonic() - pressed, AUTO_CLOSE_S + 3.0)
        self.assertIsNotNone(self.m.window(POPUP, 0))

    def test_clicking_the_desktop_closes_it(self):
        start_icon_only(self)
        self.open_and_hold()  # so that only deactivation can close it
        self.m.click(500, 300)
        self.assertTrue(self.m.wait_gone(POPUP))

    def test_escape_key_closes_it_and_the_controller_can_open_another(self):
        start_icon_only(self)
        popup = self.open_and_hold()  # so that only the key can close it
        self.m.press_key(popup, "Escape")
        self.assertTrue(self.m.wait_gone(POPUP), "the Escape key left the popup open")
        # The controller learnt of the close: a request opens a new popup.
        self.assertTrue(self.m.command(IDM_SHOWPOPUP))
        self.assertIsNotNone(self.m.window(POPUP))


class ClickGuard(MachineTest):
    # The guard lasts one double-click time. A long one lets the click "at
    # once again" fall inside it however slow the machine is.
    double_click_ms = 5000

    def test_click_guard_a_click_that_closes_does_not_reopen(self):
        self.assertEqual(self.m.double_click_time(), self.double_click_ms,
                         "Wine did not take the double-click time from the registry")
        guard = self.double_click_ms / 1000
        start_icon_only(self)
        self.assert_icon_becomes(True, "click_guard_icon")  # clicks on the icon need it shown
        self.open_and_hold()  # so that only the icon closes it
        closing = time.monotonic()
        self.m.click(*TRAY_ICON)  # closes the open popup and starts the guard
        self.assertTrue(self.m.wait_gone(POPUP))
        gone = time.monotonic()
        # At once again, once the close has run its course: suppressed. The
        # guard starts after `closing` and no later than `gone`; this click
        # left well within it.
        self.m.click(*TRAY_ICON)
        again = time.monotonic()
        self.assertLess(again - closing, guard - 2.0, "the second click came too late to test the guard")
        # No popup opens while the guard lasts, nor after it: no click came.
        # Its timer may come late under load; 2 s are left for that.
        self.assertIsNone(self.m.window(POPUP, (gone + guard + 2.0 - time.monotonic()) * 1000))
        # Past the guard's end a click opens it again.
        self.m.click(*TRAY_ICON)
        self.assertIsNotNone(self.m.window(POPUP))


class SecondStart(MachineTest):
    def test_second_start_opens_the_running_instances_popup(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        self.drain_controller()
        self.assertIsNone(self.m.window(POPUP, 0))
        calls = len(self.m.calls())
        code, _ = self.m.run()
        self.assertEqual(code, 0)
        self.assertIsNotNone(self.m.window(POPUP))
        self.assertEqual(self.m.calls()[calls:], [], "the second start touched the firmware")


if __name__ == "__main__":
    unittest.main()
