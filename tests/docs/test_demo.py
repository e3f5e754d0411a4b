"""tools/demo without a screen: its tour (tools/demo-tour) must leave three
screenshots that show the popup, the switched popup and the About window,
not the bare desktop that the tour shot before the program started."""

import os
import shutil
import subprocess
import sys
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(os.environ.get("AMBRISK_ARTIFACTS", os.path.join(REPO, "build", "artifacts")),
                   "demo")
# Everything above the taskbar, where the icon's picture follows the mode.
ABOVE_TASKBAR = "1024x748+0+0"
# Far fewer pixels than the smallest window of the tour (the popup, 150x130)
# covers, far more than anything else on the screen may change.
A_WINDOW = 5000


def pixels_changed(a, b):
    """How many pixels above the taskbar differ between two screenshots."""
    proc = subprocess.run(["/usr/bin/compare", "-metric", "AE", "-extract", ABOVE_TASKBAR, a, b,
                           "null:"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if proc.returncode not in (0, 1):
        raise AssertionError("compare failed: " + proc.stderr.decode())
    return int(float(proc.stderr.split()[0]))


class DemoTour(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(OUT, ignore_errors=True)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        cls.tour = subprocess.run([os.path.join(REPO, "tools", "demo-tour"), OUT], env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=600)

    def shot(self, name):
        path = os.path.join(OUT, name + ".png")
        self.assertTrue(os.path.isfile(path), "no %s.png; the tour said:\n%s" %
                        (name, self.tour.stdout.decode(errors="replace")))
        return path

    def test_tour_ends_with_the_firmware_and_the_file_at_off(self):
        self.assertEqual(self.tour.returncode, 0, self.tour.stdout.decode(errors="replace"))
        self.assertIn(b"firmware now holds 01 00 00 00", self.tour.stdout)
        with open(os.path.join(OUT, "Ambrisk.ini"), "rb") as f:
            self.assertIn(b"mode=off", f.read())

    def test_each_screenshot_shows_its_window(self):
        desktop = self.shot("0-desktop")
        for name in ("1-popup-on", "2-popup-off", "3-about"):
            with self.subTest(name):
                self.assertGreater(pixels_changed(desktop, self.shot(name)), A_WINDOW,
                                   "%s.png shows the bare desktop" % name)

    def test_switched_popup_differs_from_the_first(self):
        self.assertGreater(pixels_changed(self.shot("1-popup-on"), self.shot("2-popup-off")), 0,
                           "the popup after the click on Off looks as before it")


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    unittest.main()
