"""What the user stored survives, and the windows' looks follow the pointer:
a read-only settings file, a firmware whose mode cannot be settled, hover
looks after the pointer leaves, a press released outside, and a drag that
would take all of the About window's title band off the screen."""

import hashlib
import os
import stat
import subprocess
import time
import unittest

from harness import ABOUT, CONTROLLER, IDM_SHOWPOPUP, POPUP, MachineTest

ABOUT_LINK = (75, 108)  # in the popup at the desktop's corner
SCREEN = (1024, 768)
TITLE_BAND = 36
DRAG_KEEP = 36  # of the title band's width, kept in the work area by a drag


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
        self.assertIsNotNone(self.m.window(CONTROLLER))
        self.assertTrue(self.m.wait_until(lambda: any(
            "SetProfile(): Could not open Ambrisk.ini with write access." in l for l in self.m.log_lines())))
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=on\r\n")
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o444)
        self.assertEqual(sorted(os.listdir(self.m.data_folder())), ["Ambrisk.ini", "Ambrisk.log"])
        self.m.command(40004)
        self.assertEqual(self.m.wait_exit(proc), 0)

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
        about = self.m.painted(ABOUT)
        self.assertIsNotNone(about)
        return about

    def close_button_digest(self, about, name):
        shot = self.m.screenshot(name)
        return crop_digest(shot, about.x + 1 + 540, about.y + 1 + 12, 13, 13)

    def settled_digest(self, take):
        """A look once the screen has settled on it: two screenshots in a row,
        half a second apart, give the same digest. A window that has painted
        reaches the X screen later, on a loaded machine by seconds, so one
        screenshot can show it half drawn."""
        seen = [take()]

        def settled():
            time.sleep(0.5)
            seen.append(take())
            return seen[-1] == seen[-2]
        self.assertTrue(self.m.wait_until(settled, step=0), "the screen did not settle")
        return seen[-1]

    def wait_for_look(self, about, name, equal_to=None, other_than=None):
        """The close button's look once it matches (the redraw follows the
        pointer message by up to a hover time, later on a loaded machine);
        gives the last digest."""
        seen = []

        def matches():
            seen.append(self.close_button_digest(about, name))
            if equal_to is not None:
                return seen[-1] == equal_to
            return seen[-1] != other_than
        self.m.wait_until(matches, step=0.3)
        return seen[-1]

    def test_popup_link_hover_ends_when_the_pointer_leaves(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        # Pressed inside, away from the link: the popup stays however long
        # the screenshots take.
        popup = self.open_and_hold()
        self.assertIsNotNone(popup)
        self.assertIsNotNone(self.m.painted(POPUP))
        region = (popup.x + 30, popup.y + 100, 90, 17)
        normal = self.settled_digest(lambda: crop_digest(self.m.screenshot("popup_link_normal"), *region))
        self.m.xdotool("mousemove", *ABOUT_LINK)
        self.assertTrue(self.m.wait_until(
            lambda: crop_digest(self.m.screenshot("popup_link_hover"), *region) != normal, step=0.3),
            "the link shows no hover look")
        # Straight out of the popup, onto the taskbar (which does not take the
        # activation, so the popup stays open).
        self.m.xdotool("mousemove", 500, 760)
        self.assertTrue(self.m.wait_until(
            lambda: crop_digest(self.m.screenshot("popup_link_left"), *region) == normal, step=0.3),
            "the hover look outlasted the pointer")
        self.assertIsNotNone(self.m.window(POPUP, 0))

    def test_about_button_looks_follow_the_pointer_and_its_press(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        about = self.about_window()
        inside = (about.x + 1 + 300, about.y + 1 + 200)
        close = (about.x + 1 + 546, about.y + 1 + 18)
        # The pointer inside, away from the buttons: the normal look, once
        # the window has handled the move and painted.
        self.m.xdotool("mousemove", *inside)
        self.assertIsNotNone(self.m.painted(ABOUT))
        normal = self.settled_digest(lambda: self.close_button_digest(about, "about_close_normal"))
        self.m.xdotool("mousemove", *close)
        hover = self.wait_for_look(about, "about_close_hover", other_than=normal)
        self.assertNotEqual(hover, normal, "the close button shows no hover look")
        # Out of the window straight from the button.
        outside = (about.x + about.width + 40, about.y + 10)
        self.m.xdotool("mousemove", *outside)
        self.assertEqual(self.wait_for_look(about, "about_close_left", equal_to=normal), normal,
                         "the hover look outlasted the pointer")

        # Pressed, then released outside the window: the press ends, no close.
        self.m.xdotool("mousemove", *close)
        self.assertEqual(self.wait_for_look(about, "about_close_hover_before_press", equal_to=hover), hover)
        self.m.xdotool("mousedown", 1)
        pressed = self.wait_for_look(about, "about_close_pressed", other_than=hover)
        self.assertNotEqual(pressed, hover, "the close button shows no pressed look")
        # The window gets the move out before the release.
        self.m.xdotool("mousemove", *outside, "mouseup", 1)
        self.assertIsNotNone(self.m.window(ABOUT, 0), "a release outside closed the window")
        self.assertEqual(self.wait_for_look(about, "about_close_released_outside", equal_to=normal), normal)
        # Hovering again shows the hover look, not the pressed one.
        self.m.xdotool("mousemove", *close)
        self.assertEqual(self.wait_for_look(about, "about_close_hover_again", equal_to=hover), hover)
        self.assertIsNotNone(self.m.window(ABOUT, 0), "the window closed without a release on its button")

    def test_drag_after_a_large_jump_moves_the_window_by_the_pointers_way(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        about = self.about_window()
        # Each drag: pressed on the title band, one large jump of the pointer,
        # and the release apart from it, once the window has followed. The
        # window must stand where the jump took the pointer, not beyond, and
        # the release must leave it there.
        for round, (dx, dy) in enumerate(((260, 180), (-240, -160), (300, 140))):
            start = self.m.window(ABOUT)
            grab = (start.x + 1 + 300, start.y + 1 + 6)
            self.m.xdotool("mousemove", *grab, "mousedown", 1, "mousemove", grab[0] + dx, grab[1] + dy)
            want = (start.x + dx, start.y + dy)

            def followed():
                w = self.m.window(ABOUT, 0)
                return w is not None and (w.x, w.y) == want
            self.assertTrue(self.m.wait_until(followed),
                            "drag %d: the window is at %r, not at %r" % (round, self.m.window(ABOUT, 0), want))
            self.m.xdotool("mouseup", 1)
            # The release leaves it there; its redraw is the last thing the
            # window does for the drag.
            self.assertIsNotNone(self.m.painted(ABOUT))
            moved = self.m.window(ABOUT)
            self.assertEqual((moved.x, moved.y), want, "drag %d: the release moved the window" % round)

    def test_drag_keeps_the_title_band_on_the_screen(self):
        self.start_resident("/byrunkey", ini=b"autostart=on\r\nmode=on\r\n")
        about = self.about_window()
        # Take the window by its title band, away from the buttons, and pull it
        # to the bottom right corner. The X server hands the moves and the
        # buttons to the window in this order.
        grab = (about.x + 1 + 300, about.y + 1 + 6)
        self.m.xdotool("mousemove", *grab, "mousedown", 1,
                       "mousemove", grab[0] + 200, grab[1] + 300,
                       "mousemove", SCREEN[0] - 1, SCREEN[1] - 1, "mouseup", 1)

        # Wait for the final place (the first move alone moves it too): its
        # title band at the screen's bottom; Wine's work area ends above its
        # 20-pixel taskbar.
        def at_the_bottom():
            w = self.m.window(ABOUT, 0)
            return w is not None and w.y + TITLE_BAND >= SCREEN[1] - 40
        self.assertTrue(self.m.wait_until(at_the_bottom),
                        "the window did not follow the drag: %r" % (self.m.window(ABOUT, 0),))
        moved = self.m.window(ABOUT)
        # Sideways the window follows the pointer past the screen's right
        # edge; a square of its title band stays on the screen.
        self.assertEqual(moved.x, SCREEN[0] - 1 - (grab[0] - about.x), "the window did not follow the pointer")
        self.assertGreater(moved.x + moved.width, SCREEN[0])
        self.assertLessEqual(moved.x + DRAG_KEEP, SCREEN[0])
        self.assertLessEqual(moved.y + TITLE_BAND, SCREEN[1])
        # A later request shows it where it is, title band on the screen. The
        # popup requested behind it opens once the controller has handled it.
        self.assertTrue(self.m.command(40002))
        self.assertTrue(self.m.command(IDM_SHOWPOPUP))
        self.assertIsNotNone(self.m.window(POPUP))
        again = self.m.window(ABOUT)
        self.assertEqual((again.x, again.y), (moved.x, moved.y))


if __name__ == "__main__":
    unittest.main()
