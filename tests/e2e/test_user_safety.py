"""What the user stored survives, and the windows' looks follow the pointer:
a read-only settings file, a firmware whose mode cannot be settled, hover
looks after the pointer leaves, a press released outside, and a drag that
would take the About window's title band off the screen."""

import hashlib
import os
import stat
import subprocess
import time
import unittest

from harness import ABOUT, CONTROLLER, POPUP, MachineTest

ABOUT_LINK = (75, 108)  # in the popup at the desktop's corner
SCREEN = (1024, 768)
TITLE_BAND = 36


def crop_digest(path, x, y, w, h):
    """A digest of a screenshot's rectangle, to tell two looks apart."""
    raw = subprocess.run(["/usr/bin/convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                          "rgb:-"], check=True, stdout=subprocess.PIPE, timeout=30).stdout
    return hashlib.sha256(raw).hexdigest()


class StoredSettings(MachineTest):
    def test_read_only_file_stays_as_it_is(self):
        # The mode key is missing, so the start wants to rewrite the file.
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\n")
        path = os.path.join(self.m.data_folder(), "Ambrisk.ini")
        os.chmod(path, 0o444)
        proc = self.m.start("/byrunkey")
        self.assertIsNotNone(self.m.window(CONTROLLER, 30000))
        self.assertTrue(self.m.wait_until(lambda: any(
            "SetProfile(): Could not open Ambrisk.ini with write access." in l for l in self.m.log_lines()), 20))
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=on\r\n")
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o444)
        self.assertEqual(sorted(os.listdir(self.m.data_folder())), ["Ambrisk.ini", "Ambrisk.log"])
        self.m.command(40004)
        self.assertEqual(proc.wait(timeout=30), 0)

    def test_refused_repair_keeps_the_stored_mode(self):
        self.m.set_block("11 01 01 00")
        self.m.add_fault("put 0x80004005")
        self.m.write_data("Ambrisk.ini", b"autostart=off\r\nmode=on\r\n")
        code, _ = self.m.run("/byrunkey")  # start at logon is off: it ends after the reconciliation
        self.assertEqual(code, 0)
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=off\r\nmode=on\r\n")
        self.assertEqual(self.m.block(), "11 01 01 00")
        self.assertTrue(any(t.startswith("put") for t in self.m.transfers()), "no repair was tried")


class PointerLooks(MachineTest):
    def about_window(self):
        self.assertTrue(self.m.command(40002))
        about = self.m.window(ABOUT, 5000)
        self.assertIsNotNone(about)
        self.assertTrue(about.visible)
        return about

    def close_button_digest(self, about, name):
        time.sleep(0.5)  # the redraw after the last pointer message
        shot = self.m.screenshot(name)
        return crop_digest(shot, about.x + 1 + 540, about.y + 1 + 12, 13, 13)

    def test_popup_link_hover_ends_when_the_pointer_leaves(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        popup = self.m.window(POPUP)
        self.assertIsNotNone(popup)
        self.m.xdotool("mousemove", 10, 10)  # inside the popup, away from the link
        time.sleep(0.5)
        region = (popup.x + 30, popup.y + 100, 90, 17)
        normal = crop_digest(self.m.screenshot("popup_link_normal"), *region)
        self.m.xdotool("mousemove", *ABOUT_LINK)
        time.sleep(0.5)
        hover = crop_digest(self.m.screenshot("popup_link_hover"), *region)
        self.assertNotEqual(hover, normal, "the link shows no hover look")
        # Straight out of the popup, onto the taskbar (which does not take the
        # activation, so the popup stays open).
        self.m.xdotool("mousemove", 500, 760)
        time.sleep(0.5)
        self.assertIsNotNone(self.m.window(POPUP, 1000))
        after = crop_digest(self.m.screenshot("popup_link_left"), *region)
        self.assertEqual(after, normal, "the hover look outlasted the pointer")

    def test_about_button_looks_follow_the_pointer_and_its_press(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        about = self.about_window()
        inside = (about.x + 1 + 300, about.y + 1 + 200)
        close = (about.x + 1 + 546, about.y + 1 + 18)
        self.m.xdotool("mousemove", *inside)
        normal = self.close_button_digest(about, "about_close_normal")
        self.m.xdotool("mousemove", *close)
        hover = self.close_button_digest(about, "about_close_hover")
        self.assertNotEqual(hover, normal)
        # Out of the window straight from the button.
        self.m.xdotool("mousemove", about.x + about.width + 40, about.y + 10)
        self.assertEqual(self.close_button_digest(about, "about_close_left"), normal)

        # Pressed, then released outside the window: the press ends, no close.
        self.m.xdotool("mousemove", *close)
        time.sleep(0.3)
        self.m.xdotool("mousedown", 1)
        pressed = self.close_button_digest(about, "about_close_pressed")
        self.assertNotEqual(pressed, hover)
        self.m.xdotool("mousemove", about.x + about.width + 40, about.y + 10)
        time.sleep(0.3)
        self.m.xdotool("mouseup", 1)
        self.assertIsNotNone(self.m.window(ABOUT, 2000), "a release outside closed the window")
        self.assertEqual(self.close_button_digest(about, "about_close_released_outside"), normal)
        # Hovering again shows the hover look, not the pressed one.
        self.m.xdotool("mousemove", *close)
        self.assertEqual(self.close_button_digest(about, "about_close_hover_again"), hover)

    def test_drag_keeps_the_title_band_on_the_screen(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        about = self.about_window()
        # Take the window by its title band, away from the buttons, and pull it
        # to the bottom right corner.
        grab = (about.x + 1 + 300, about.y + 1 + 6)
        self.m.xdotool("mousemove", *grab)
        time.sleep(0.3)
        self.m.xdotool("mousedown", 1)
        for x, y in ((grab[0] + 200, grab[1] + 300), (SCREEN[0] - 1, SCREEN[1] - 1)):
            self.m.xdotool("mousemove", x, y)
            time.sleep(0.2)
        self.m.xdotool("mouseup", 1)
        self.assertTrue(self.m.wait_until(lambda: self.m.window(ABOUT).y != about.y, 5))
        moved = self.m.window(ABOUT)
        self.assertLessEqual(moved.x + moved.width, SCREEN[0])
        self.assertLessEqual(moved.y + TITLE_BAND, SCREEN[1])
        self.assertGreaterEqual(moved.y + TITLE_BAND, SCREEN[1] - 2, "the window did not follow the drag")
        # A later request shows it where it is, title band on the screen.
        self.assertTrue(self.m.command(40002))
        again = self.m.window(ABOUT)
        self.assertEqual((again.x, again.y), (moved.x, moved.y))


if __name__ == "__main__":
    unittest.main()
