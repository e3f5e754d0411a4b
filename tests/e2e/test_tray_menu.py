"""The context menu, the About window and the controller's reactions to the
shell and the session, used through the real program on Wine's desktop."""

import unittest

from harness import (ABOUT, CONTROLLER, IDM_ABOUT, MENU, POPUP, TRAY_ICON, MachineTest,
                     column_means, is_blue)

ABOUT_LINK = (75, 108)  # in the popup at the desktop's corner

# A menu item's height on Wine's desktop, and the largest size of the empty
# box that Wine 8 draws for a menu of right-to-left items.
MENU_ITEM_HEIGHT = 17
WINE_EMPTY_MENU = (40, 10)


class ContextMenu(MachineTest):
    def open_menu(self, name):
        """Opens the menu at the icon (of the mode On) and gives the centres of
        its four items. Menus of another process cannot be read under Wine,
        but the menu's window can be found: its four items share its height."""
        self.assert_icon_becomes(True, name + "_icon")  # the shell shows it some time after the start
        self.m.click(*TRAY_ICON, button=3)
        menu = self.m.painted(MENU)
        self.assertIsNotNone(menu, "no menu")
        self.m.screenshot(name)
        x = menu.x + menu.width // 2
        return [(x, menu.y + menu.height * (2 * i + 1) // 8) for i in range(4)]

    def test_start_at_logon_item_rewrites_the_file(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        items = self.open_menu("context_menu")
        self.m.click(*items[2])
        self.assertTrue(self.m.wait_until(
            lambda: self.m.read_data("Ambrisk.ini") == b"autostart=off\r\nmode=on\r\n"))

    def test_about_item_opens_the_about_window(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        items = self.open_menu("context_menu_about")
        self.m.click(*items[1])
        about = self.m.window(ABOUT)
        self.assertIsNotNone(about)
        self.assertTrue(about.visible)

    def test_hide_item_removes_the_icon_and_ends_the_program(self):
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        proc = self.m.start("/byrunkey")
        self.assertIsNotNone(self.m.window(CONTROLLER))
        items = self.open_menu("context_menu_hide")
        self.m.click(*items[3])
        self.assertEqual(self.m.wait_exit(proc), 0)
        self.assert_icon_becomes(False, "after_hide")


class AboutWindow(MachineTest):
    def open_about_from_popup(self):
        self.assertIsNotNone(self.m.painted(POPUP))
        self.m.click(*ABOUT_LINK)
        about = self.m.painted(ABOUT)
        self.assertIsNotNone(about, "the link did not open the About window")
        return about

    def about_is(self, condition):
        about = self.m.window(ABOUT, 0)
        return about is not None and condition(about)

    def check_box_centre(self, shot, about):
        """Finds the ticked (blue) check box on the About window's bottom line,
        left of its label; its place depends on the label's width. None when
        the screenshot shows none."""
        y = about.y + 1 + 436
        left = about.x + 140
        for i, rgb in enumerate(column_means(shot, left, y - 4, 420, 8)):
            if is_blue(rgb):
                return left + i + 9, y
        return None

    def test_link_opens_it_and_the_check_box_toggles_start_at_logon(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        about = self.open_about_from_popup()
        shot = self.m.screenshot_until("about_en", lambda shot: self.check_box_centre(shot, about))
        box = self.check_box_centre(shot, about)
        self.assertIsNotNone(box, "no ticked check box found on the About window")
        x, y = box
        self.m.click(x, y)
        self.assertTrue(self.m.wait_until(
            lambda: self.m.read_data("Ambrisk.ini") == b"autostart=off\r\nmode=on\r\n"))
        self.m.click(x, y)
        self.assertTrue(self.m.wait_until(
            lambda: self.m.read_data("Ambrisk.ini") == b"autostart=on\r\nmode=on\r\n"))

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
        target = (about.x + 40, about.y + 30)
        self.assertTrue(self.m.wait_until(lambda: self.about_is(lambda w: (w.x, w.y) == target)),
                        "not moved to %r: %r" % (target, self.m.window(ABOUT)))
        moved = self.m.window(ABOUT)
        # Minimize button at client (514..526, 12..24).
        self.m.click(moved.x + 1 + 520, moved.y + 1 + 18)
        self.assertTrue(self.m.wait_until(lambda: self.about_is(lambda w: w.iconic)))
        self.m.command(IDM_ABOUT)  # About again: the same window is restored
        self.assertTrue(self.m.wait_until(lambda: self.about_is(lambda w: not w.iconic)))
        restored = self.m.painted(ABOUT)
        # Close button at client (540..552, 12..24).
        self.m.click(restored.x + 1 + 546, restored.y + 1 + 18)
        self.assertTrue(self.m.wait_gone(ABOUT))


class ShellAndSession(MachineTest):
    def test_console_connect_rereads_the_firmware_and_reapplies_the_file(self):
        # The controller window comes after the start-up's reads and writes.
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        self.m.set_block("01 00 00 00")  # another user switched Off meanwhile
        before = len(self.m.transfers())
        self.assertEqual(self.m.driver("console-connect")[0], 0)
        self.assertTrue(self.m.wait_until(lambda: self.m.block() == "01 01 00 00"))
        self.assertEqual(self.m.transfers()[before:],
                         ["get 01 00 00 00", "get 01 00 00 00", "put 01 01 00 00"])
        self.assert_icon_becomes(True, "after_console_connect")

    def test_end_of_session_removes_the_icon_and_ends_the_program(self):
        # As the Restart Manager closes it for an upgrade (ENDSESSION_CLOSEAPP),
        # which Wine never does itself.
        proc = self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        self.assert_icon_becomes(True, "before_end_session")
        before = len(self.m.transfers())
        code, answer = self.m.driver("end-session")
        self.assertEqual((code, answer), (0, "1"), "the question is not answered yes")
        self.assertEqual(proc.wait(timeout=60), 0)
        self.assert_icon_becomes(False, "after_end_session")
        self.assertEqual(self.m.transfers()[before:], [], "the end touched the firmware")
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=on\r\nmode=on\r\n")

    def test_taskbar_created_adds_the_icon_once_without_retries(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        self.assertEqual(self.m.driver("taskbar-created")[0], 0)
        # Wine's shell still holds the icon, so the add fails there; the line
        # has no line end of its own.
        self.assertTrue(self.m.wait_until(
            lambda: b"Cannot add Notification Icon.[" in (self.m.read_data("Ambrisk.log") or b"")
            or (self.m.read_data("Ambrisk.log") or b"").endswith(b"Cannot add Notification Icon.")))


def shoot_the_windows(test, suffix):
    """Starts the program, screenshots its popup and its About window once
    each has painted (popup_SUFFIX, about_SUFFIX), and gives the About
    window's place."""
    test.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
    test.assertIsNotNone(test.m.painted(POPUP))
    test.m.screenshot("popup_" + suffix)
    test.m.command(IDM_ABOUT)
    about = test.m.painted(ABOUT)
    test.assertIsNotNone(about)
    test.m.screenshot("about_" + suffix)
    return about


class RightToLeft(MachineTest):
    lang = "he_IL.UTF-8"

    def test_hebrew_lays_out_the_windows_right_to_left(self):
        about = shoot_the_windows(self, "he")
        # The close button stands at the left (client 20..32, 12..24).
        self.m.click(about.x + 1 + 26, about.y + 1 + 18)
        self.assertTrue(self.m.wait_gone(ABOUT))

    def test_hebrew_context_menu_shows_its_four_items(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        self.assert_icon_becomes(True, "context_menu_he_icon")
        self.m.click(*TRAY_ICON, button=3)
        menu = self.m.painted(MENU)
        self.assertIsNotNone(menu, "no menu")
        self.m.screenshot("context_menu_he")
        if menu.width <= WINE_EMPTY_MENU[0] and menu.height <= WINE_EMPTY_MENU[1]:
            self.skipTest("Wine 8 draws a menu of right-to-left (MFT_RIGHTORDER) items as an empty "
                          "%dx%d box, so its items cannot be seen; their flags are checked natively "
                          "(ControllerState.ContextMenuItems)" % (menu.width, menu.height))
        # Four items of a line each, between the menu's borders.
        self.assertGreaterEqual(menu.height, 4 * MENU_ITEM_HEIGHT, "menu %r" % (menu,))
        self.assertGreater(menu.width, 60, "menu %r" % (menu,))


class LongTexts(MachineTest):
    lang = "de_DE.UTF-8"

    def test_german_windows(self):
        shoot_the_windows(self, "de")


if __name__ == "__main__":
    unittest.main()
