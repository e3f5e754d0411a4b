"""The context menu, the About window and the controller's reactions to the
shell and the session, used through the real program on Wine's desktop."""

import time
import unittest

from harness import (ABOUT, CONTROLLER, POPUP, TRAY_ICON, MachineTest, average, is_blue)

ABOUT_LINK = (75, 108)  # in the popup at the desktop's corner


class ContextMenu(MachineTest):
    def open_menu(self, name):
        """Opens the menu at the icon; menus of another process cannot be read
        under Wine, so its items are found in a screenshot: the menu is the
        light area left of the tooltip, 3 px border and 17 px per item."""
        self.m.click(*TRAY_ICON, button=3)
        time.sleep(0.8)
        shot = self.m.screenshot(name)
        x = 800
        light = [y for y in range(500, 768) if sum(average(shot, x, y, 1, 1)) > 600]
        self.assertTrue(light, "no menu on the screen")
        top = min(light)
        return [(x + 20, top + 3 + 17 * i + 8) for i in range(4)]

    def test_start_at_logon_item_rewrites_the_file(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        items = self.open_menu("context_menu")
        self.m.click(*items[2])
        self.assertTrue(self.m.wait_until(
            lambda: self.m.read_data("Ambrisk.ini") == b"autostart=off\r\nmode=on\r\n", 10))

    def test_about_item_opens_the_about_window(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        items = self.open_menu("context_menu_about")
        self.m.click(*items[1])
        about = self.m.window(ABOUT, 5000)
        self.assertIsNotNone(about)
        self.assertTrue(about.visible)

    def test_hide_item_removes_the_icon_and_ends_the_program(self):
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        proc = self.m.start("/byrunkey")
        self.assertIsNotNone(self.m.window(CONTROLLER, 30000))
        items = self.open_menu("context_menu_hide")
        self.m.click(*items[3])
        self.assertEqual(proc.wait(timeout=30), 0)
        rgb = self.tray_rgb("after_hide")
        self.assertFalse(is_blue(rgb), "icon still shown: %r" % (rgb,))


class AboutWindow(MachineTest):
    def open_about_from_popup(self):
        self.assertIsNotNone(self.m.window(POPUP))
        time.sleep(0.5)
        self.m.click(*ABOUT_LINK)
        about = self.m.window(ABOUT, 5000)
        self.assertIsNotNone(about, "the link did not open the About window")
        time.sleep(0.8)
        return about

    def check_box_centre(self, shot, about):
        """Finds the ticked (blue) check box on the About window's bottom line,
        left of its label; its place depends on the label's width."""
        y = about.y + 1 + 436
        for x in range(about.x + 140, about.x + 560):
            if is_blue(average(shot, x, y - 4, 1, 8)):
                return x + 9, y
        self.fail("no ticked check box found on the About window")

    def test_link_opens_it_and_the_check_box_toggles_start_at_logon(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        about = self.open_about_from_popup()
        shot = self.m.screenshot("about_en")
        x, y = self.check_box_centre(shot, about)
        self.m.click(x, y)
        self.assertTrue(self.m.wait_until(
            lambda: self.m.read_data("Ambrisk.ini") == b"autostart=off\r\nmode=on\r\n", 10))
        self.m.click(x, y)
        self.assertTrue(self.m.wait_until(
            lambda: self.m.read_data("Ambrisk.ini") == b"autostart=on\r\nmode=on\r\n", 10))

    def test_close_minimize_and_drag(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        about = self.open_about_from_popup()
        # Drag from the heading's band by (+40, +30).
        x, y = about.x + 300, about.y + 70
        self.m.xdotool("mousemove", x, y)
        self.m.xdotool("mousedown", 1)
        self.m.xdotool("mousemove", x + 20, y + 15)
        self.m.xdotool("mousemove", x + 40, y + 30)
        self.m.xdotool("mouseup", 1)
        time.sleep(0.5)
        moved = self.m.window(ABOUT)
        self.assertEqual((moved.x, moved.y), (about.x + 40, about.y + 30))
        # Minimize button at client (514..526, 12..24).
        self.m.click(moved.x + 1 + 520, moved.y + 1 + 18)
        self.assertTrue(self.m.wait_until(lambda: self.m.window(ABOUT).iconic, 5))
        self.m.command(40002)  # About again: the same window is restored
        self.assertTrue(self.m.wait_until(lambda: not self.m.window(ABOUT).iconic, 5))
        restored = self.m.window(ABOUT)
        # Close button at client (540..552, 12..24).
        self.m.click(restored.x + 1 + 546, restored.y + 1 + 18)
        self.assertTrue(self.m.wait_gone(ABOUT, 5000))


class ShellAndSession(MachineTest):
    def test_console_connect_rereads_the_firmware_and_reapplies_the_file(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        time.sleep(0.5)
        self.m.set_block("01 00 00 00")  # another user switched Off meanwhile
        before = len(self.m.transfers())
        self.assertEqual(self.m.driver("console-connect")[0], 0)
        self.assertTrue(self.m.wait_until(lambda: self.m.block() == "01 01 00 00", 10))
        self.assertEqual(self.m.transfers()[before:],
                         ["get 01 00 00 00", "get 01 00 00 00", "put 01 01 00 00"])
        time.sleep(0.5)
        self.assertTrue(is_blue(self.tray_rgb("after_console_connect")))

    def test_taskbar_created_adds_the_icon_once_without_retries(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        self.assertEqual(self.m.driver("taskbar-created")[0], 0)
        # Wine's shell still holds the icon, so the add fails there; the line
        # has no line end of its own.
        self.assertTrue(self.m.wait_until(
            lambda: b"Cannot add Notification Icon.[" in (self.m.read_data("Ambrisk.log") or b"")
            or (self.m.read_data("Ambrisk.log") or b"").endswith(b"Cannot add Notification Icon."),
            10))


class RightToLeft(MachineTest):
    lang = "he_IL.UTF-8"

    def test_hebrew_lays_out_the_windows_right_to_left(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNotNone(self.m.window(POPUP))
        time.sleep(0.8)
        self.m.screenshot("popup_he")
        self.m.command(40002)
        about = self.m.window(ABOUT, 5000)
        self.assertIsNotNone(about)
        time.sleep(0.8)
        self.m.screenshot("about_he")
        # The close button stands at the left (client 20..32, 12..24).
        self.m.click(about.x + 1 + 26, about.y + 1 + 18)
        self.assertTrue(self.m.wait_gone(ABOUT, 5000))
        self.m.click(*TRAY_ICON, button=3)
        time.sleep(0.8)
        self.m.screenshot("context_menu_he")
        self.m.xdotool("key", "Escape")


class LongTexts(MachineTest):
    lang = "de_DE.UTF-8"

    def test_german_windows(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        popup = self.m.window(POPUP)
        self.assertIsNotNone(popup)
        time.sleep(0.8)
        self.m.screenshot("popup_de")
        self.m.command(40002)
        self.assertIsNotNone(self.m.window(ABOUT, 5000))
        time.sleep(0.8)
        self.m.screenshot("about_de")


if __name__ == "__main__":
    unittest.main()
