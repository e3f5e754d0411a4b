"""End-to-end scenarios: the real programs in a fresh Wine prefix with the
simulated firmware, driven through tools/wine-sim and checked by what they
leave behind (exit code, log, Ambrisk.ini, firmware bytes, call log).

Scenarios wait for events (a window appears, is painted or goes, a file or the
call log changes), each with a generous timeout, and never sleep a fixed time:
a loaded machine only makes them slower. Where time itself is the behaviour,
they measure it with bounds that load cannot break."""

import os
import subprocess
import sys
import time
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tools"))
# The machine and what it names are shared with the demo and the benchmarks.
import notebook  # noqa: E402
from notebook import (ABOUT, AMBRISK_EXE, ARTIFACTS, BUILD, CONTROLLER, DETACHED,  # noqa: E402,F401
                      DRIVER_EXE, IDM_ABOUT, IDM_AUTOSTART, IDM_HIDE, IDM_SHOWPOPUP, POPUP,
                      SETUP_EXE, STAMP, STATE_KEY, TEMPLATE, TEMPLATE64, WAIT_MS, WAIT_S, WINE_SIM,
                      Machine, Window)

# The first notification icon on Wine's 1024x768 desktop.
TRAY_ICON = (1014, 758)

# Popup menus, of any process.
MENU = "#32768"

# The popup closes by itself this long after it opened, unless pressed.
AUTO_CLOSE_S = 5.5
# A place inside the popup (at the desktop's corner under Wine) on none of
# its items.
POPUP_EMPTY_SPOT = (20, 122)


def pixel(path, x, y):
    """The (r, g, b) of one pixel of a screenshot."""
    out = subprocess.run(["/usr/bin/convert", path, "-format", "%[fx:int(255*p{%d,%d}.r)] "
                          "%[fx:int(255*p{%d,%d}.g)] %[fx:int(255*p{%d,%d}.b)]" %
                          (x, y, x, y, x, y), "info:"], check=True, stdout=subprocess.PIPE,
                         timeout=30).stdout.decode()
    return tuple(int(v) for v in out.split())


def is_blue(rgb):
    r, g, b = rgb
    return b > 150 and b > r + 60


def average(path, x, y, w, h):
    """The mean (r, g, b) of a screenshot's rectangle."""
    out = subprocess.run(["/usr/bin/convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                          "+repage", "-resize", "1x1!", "-format",
                          "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"],
                         check=True, stdout=subprocess.PIPE, timeout=30).stdout.decode()
    return tuple(int(v) for v in out.split())


def column_means(path, x, y, w, h):
    """The mean (r, g, b) of each column of a screenshot's rectangle, left to
    right."""
    raw = subprocess.run(["/usr/bin/convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                          "-scale", "%dx1!" % w, "-depth", "8", "rgb:-"], check=True,
                         stdout=subprocess.PIPE, timeout=30).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def assert_no_ignored_faults(test, m):
    """A fault line that the simulator could not read would leave a scenario
    testing nothing: every scenario fails on one."""
    test.assertEqual(m.ignored_faults(), [], "the simulator ignored these fault lines")


class MachineTest(unittest.TestCase):
    """A test case with a fresh machine per test."""

    block = "01 01 00 00"
    lang = "en_US.UTF-8"

    # The user's double-click time in the prefix (ms), or None for Wine's.
    double_click_ms = None

    def setUp(self):
        self.assertTrue(os.path.exists(AMBRISK_EXE), "build the windows preset first")
        self.assertTrue(os.path.isdir(TEMPLATE), "tools/test prepares the template prefix")
        self.m = Machine(block=self.block, lang=self.lang)
        self.addCleanup(self.m.close)
        self.addCleanup(assert_no_ignored_faults, self, self.m)
        if self.double_click_ms is not None:
            self.m.set_double_click_time(self.double_click_ms)

    def start_resident(self, *args, ini=None):
        """Starts Ambrisk.exe and waits for its controller window; at the end of
        the test it is hidden and must exit with 0."""
        if ini is not None:
            self.m.write_data("Ambrisk.ini", ini)
        proc = self.m.start(*args)
        self.assertIsNotNone(self.m.window(CONTROLLER, 2 * WAIT_MS), "no controller window")

        def stop():
            if proc.poll() is None:
                self.m.command(IDM_HIDE)
                self.assertEqual(self.m.wait_exit(proc), 0)
        self.addCleanup(stop)
        return proc

    def open_on_request(self):
        """Opens the popup of a resident program that shows none; gives the
        time of the request, which comes before the popup's creation, and the
        time it was seen painted, which comes after it."""
        requested = time.monotonic()
        self.assertTrue(self.m.command(IDM_SHOWPOPUP))
        popup = self.m.painted(POPUP)
        self.assertIsNotNone(popup)
        return requested, time.monotonic()

    def open_and_hold(self, attempts=3, open_popup=None):
        """Opens the popup (on request, or with open_popup, which gives the
        time before the popup's creation) and presses inside it, which
        cancels its auto-close for good: the popup then stays until something
        closes it, however slow the machine. A press that may have come after
        the auto-close timer is tried again on a new popup once that one has
        closed. Gives the popup's place."""
        for _ in range(attempts):
            requested = open_popup() if open_popup else self.open_on_request()[0]
            self.m.click(*POPUP_EMPTY_SPOT)
            if time.monotonic() - requested < AUTO_CLOSE_S - 1.5:
                return self.m.window(POPUP, 0)
            # Timer or press first? The popup closes by the deadline if the
            # timer won (a late timer is allowed 3 s).
            left = requested + AUTO_CLOSE_S + 3.0 - time.monotonic()
            if not self.m.wait_gone(POPUP, left * 1000):
                return self.m.window(POPUP, 0)
        self.fail("the popup closed by itself before each of %d presses" % attempts)

    def drain_controller(self):
        """Posts IDM_ABOUT behind whatever the controller has queued and waits
        for the About window: every request posted before it has been handled
        then (a start-up's popup, for one)."""
        self.assertTrue(self.m.command(IDM_ABOUT))
        self.assertIsNotNone(self.m.window(ABOUT), "the controller did not get to IDM_ABOUT")

    def tray_rgb(self, name):
        """Mean colour of the notification icon in a new screenshot."""
        shot = self.m.screenshot(name)
        return average(shot, TRAY_ICON[0] - 6, TRAY_ICON[1] - 6, 12, 12)

    def assert_icon_becomes(self, blue, name):
        """Waits for the notification icon to show the On (blue) or Off
        picture; the shell draws it some time after the program asked."""
        rgb = [None]

        def shows():
            rgb[0] = self.tray_rgb(name)
            return is_blue(rgb[0]) == blue
        self.assertTrue(self.m.wait_until(shows), "icon %s, mean colour %r" % (
            "not blue" if blue else "still blue", rgb[0]))
