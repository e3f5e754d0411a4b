"""The notification icon and the mode popup, used as a user uses them: the
real program on Wine's desktop, clicked with xdotool, checked in the call
log, Ambrisk.ini and screenshots."""

import time
import unittest

from harness import (CONTROLLER, IDM_SHOWPOPUP, POPUP, TRAY_ICON, MachineTest, average, is_blue)

# Under Wine the icon's rectangle is unknown, so the popup stands at the
# desktop's top-left corner; the radios are at their default places.
OFF_RADIO = (100, 80)
ON_RADIO = (50, 80)
EMPTY_SPOT = (20, 122)  # inside the popup, on none of its items


class StartUp(MachineTest):
    def test_start_by_hand_shows_the_icon_and_the_popup(self):
        self.start_resident()
        popup = self.m.window(POPUP)
        self.assertIsNotNone(popup)
        self.assertTrue(popup.visible)
        self.assertEqual((popup.x, popup.y, popup.width, popup.height), (0, 0, 150, 130))
        time.sleep(0.5)
        self.assertTrue(is_blue(self.tray_rgb("popup_start_by_hand")), "the On icon is blue")

    def test_logon_start_with_start_at_logon_on_shows_only_the_icon(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNone(self.m.window(POPUP, 3000))
        self.assertTrue(is_blue(self.tray_rgb("logon_start_icon_only")))


class ModeChange(MachineTest):
    def test_clicking_off_writes_the_firmware_the_file_and_the_icon(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNotNone(self.m.window(POPUP))
        time.sleep(0.5)
        before = len(self.m.transfers())
        self.m.click(*OFF_RADIO)
        self.assertTrue(self.m.wait_until(
            lambda: self.m.read_data("Ambrisk.ini") == b"autostart=on\r\nmode=off\r\n"))
        # One refresh read, one write: bytes 1 and 2 cleared, 0 and 3 carried.
        self.assertEqual(self.m.transfers()[before:], ["get 01 01 00 00", "put 01 00 00 00"])
        self.assertEqual(self.m.block(), "01 00 00 00")
        time.sleep(0.5)
        rgb = self.tray_rgb("popup_after_off")
        self.assertFalse(is_blue(rgb), "the Off icon is dark, got %r" % (rgb,))
        self.assertEqual(self.m.log_lines(), [])

    def test_refused_write_returns_the_selection_and_keeps_file_and_icon(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNotNone(self.m.window(POPUP))
        time.sleep(0.5)
        self.m.add_fault("put 0x80004005")
        self.m.click(*OFF_RADIO)
        self.assertTrue(self.m.wait_until(lambda: any(
            l.startswith("SetAmbriskMode()") for l in self.m.log_lines())))
        time.sleep(0.5)
        shot = self.m.screenshot("popup_refused")
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=on\r\nmode=on\r\n")
        self.assertEqual(self.m.block(), "01 01 00 00")
        # The selected radio has a white dot; the empty one is dark.
        self.assertGreater(sum(average(shot, ON_RADIO[0] - 2, ON_RADIO[1] - 2, 4, 4)), 500)
        self.assertLess(sum(average(shot, OFF_RADIO[0] - 2, OFF_RADIO[1] - 2, 4, 4)), 200)
        self.assertTrue(is_blue(average(shot, TRAY_ICON[0] - 6, TRAY_ICON[1] - 6, 12, 12)))

    def test_clicking_the_mode_in_force_writes_nothing(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNotNone(self.m.window(POPUP))
        before = len(self.m.transfers())
        self.m.click(*ON_RADIO)
        time.sleep(1.5)
        self.assertEqual(self.m.transfers()[before:], [])


class Closing(MachineTest):
    def test_closes_by_itself_after_5500_ms_without_a_press(self):
        self.start_resident()
        self.assertIsNotNone(self.m.window(POPUP))
        opened = time.monotonic()
        self.assertTrue(self.m.wait_gone(POPUP, 12000))
        self.assertGreaterEqual(time.monotonic() - opened, 4.5)

    def test_a_press_keeps_it_open(self):
        self.start_resident()
        self.assertIsNotNone(self.m.window(POPUP))
        self.m.click(*EMPTY_SPOT)
        time.sleep(7.5)
        self.assertIsNotNone(self.m.window(POPUP, 100))

    def test_clicking_the_desktop_closes_it(self):
        self.start_resident()
        self.assertIsNotNone(self.m.window(POPUP))
        self.m.click(*EMPTY_SPOT)  # stop the timer, so only deactivation can close it
        self.m.click(500, 300)
        self.assertTrue(self.m.wait_gone(POPUP, 3000))

    def test_escape_closes_it_and_the_controller_can_open_another(self):
        self.start_resident()
        self.assertIsNotNone(self.m.window(POPUP))
        self.assertEqual(self.m.driver("key", POPUP, "0x1B")[0], 0)
        self.assertTrue(self.m.wait_gone(POPUP, 3000))
        # The controller learnt of the close: a request opens a new popup.
        self.assertTrue(self.m.command(IDM_SHOWPOPUP))
        self.assertIsNotNone(self.m.window(POPUP, 5000))

    def test_click_guard_a_click_that_closes_does_not_reopen(self):
        self.start_resident()
        self.assertIsNotNone(self.m.window(POPUP))
        self.m.click(*EMPTY_SPOT)
        self.m.click(*TRAY_ICON)  # closes the open popup
        self.assertTrue(self.m.wait_gone(POPUP, 3000))
        self.m.xdotool("click", 1)  # at once again: suppressed
        self.assertIsNone(self.m.window(POPUP, 800))
        time.sleep(1.0)  # past the double-click time
        self.m.click(*TRAY_ICON)
        self.assertIsNotNone(self.m.window(POPUP, 5000))


class SecondStart(MachineTest):
    def test_second_start_opens_the_running_instances_popup(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNone(self.m.window(POPUP, 2000))
        calls = len(self.m.calls())
        code, _ = self.m.run()
        self.assertEqual(code, 0)
        self.assertIsNotNone(self.m.window(POPUP, 5000))
        self.assertEqual(self.m.calls()[calls:], [], "the second start touched the firmware")


if __name__ == "__main__":
    unittest.main()
