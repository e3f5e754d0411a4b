"""tools/demo without a screen: its tour (tools/demo-tour) must leave three
screenshots that show the popup, the switched popup and the About window,
not the bare desktop that the tour shot before the program started; in the
caller's language (German, Arabic and Japanese here), and with the log's
lines that only Wine causes labelled."""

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


# The languages the README shows the tour in, each with its own folder.
LANGUAGES = ("de_DE.UTF-8", "ar_EG.UTF-8", "ja_JP.UTF-8")
# Far fewer pixels than the About window's text covers.
A_TEXT = 2000


def tour(out, lang=None):
    """Runs the tour without a screen, in the caller's language `lang` (the
    environment's own when None)."""
    shutil.rmtree(out, ignore_errors=True)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    if lang is not None:
        for name in ("LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        env["LANG"] = lang
    return subprocess.run([os.path.join(REPO, "tools", "demo-tour"), out], env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=600)


def shot(case, tour_run, out, name):
    path = os.path.join(out, name + ".png")
    case.assertTrue(os.path.isfile(path), "no %s.png; the tour said:\n%s" %
                    (name, tour_run.stdout.decode(errors="replace")))
    return path


class DemoTour(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tour = tour(OUT, "en_US.UTF-8")

    def shot(self, name):
        return shot(self, self.tour, OUT, name)

    def test_log_line_that_only_wine_causes_is_labelled(self):
        said = self.tour.stdout.decode(errors="replace")
        lines = [l for l in said.splitlines() if "WTSUnRegisterSessionNotification() failed" in l]
        self.assertTrue(lines, "the tour showed no such line of Ambrisk.log:\n" + said)
        for line in lines:
            self.assertIn("only under Wine", line)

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


class DemoTourLanguages(unittest.TestCase):
    """The tour in the caller's language: each window shows, and the About
    window's text is not the English one."""

    @classmethod
    def setUpClass(cls):
        cls.english = os.path.join(OUT + "-english")
        cls.tours = {"en_US.UTF-8": tour(cls.english, "en_US.UTF-8")}
        for lang in LANGUAGES:
            cls.tours[lang] = tour(OUT + "-" + lang.split(".")[0], lang)

    def test_each_language_shows_its_windows_in_its_own_text(self):
        english = shot(self, self.tours["en_US.UTF-8"], self.english, "3-about")
        for lang in LANGUAGES:
            out = OUT + "-" + lang.split(".")[0]
            with self.subTest(lang):
                said = self.tours[lang].stdout.decode(errors="replace")
                self.assertEqual(self.tours[lang].returncode, 0, said)
                self.assertIn("demo: language %s" % lang, said)
                desktop = shot(self, self.tours[lang], out, "0-desktop")
                for name in ("1-popup-on", "2-popup-off", "3-about"):
                    self.assertGreater(pixels_changed(desktop, shot(self, self.tours[lang], out, name)),
                                       A_WINDOW, "%s: %s.png shows the bare desktop" % (lang, name))
                self.assertGreater(pixels_changed(english, shot(self, self.tours[lang], out, "3-about")),
                                   A_TEXT, "%s: the About window is the English one" % lang)


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    unittest.main()
