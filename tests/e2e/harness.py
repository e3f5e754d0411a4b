"""End-to-end scenarios: the real programs in a fresh Wine prefix with the
simulated firmware, driven through tools/wine-sim and checked by what they
leave behind (exit code, log, Ambrisk.ini, firmware bytes, call log)."""

import collections
import glob
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("AMBRISK_BUILD", os.path.join(REPO, "build", "windows"))
TEMPLATE = os.environ.get("AMBRISK_TEMPLATE", os.path.join(REPO, "build", "wine", "template"))
WINE_SIM = os.path.join(REPO, "tools", "wine-sim")
AMBRISK_EXE = os.path.join(BUILD, "app", "Ambrisk.exe")
DRIVER_EXE = os.path.join(BUILD, "tests", "e2e", "ambrisk_driver.exe")
ARTIFACTS = os.environ.get("AMBRISK_ARTIFACTS", os.path.join(REPO, "build", "artifacts"))

IDM_SHOWPOPUP, IDM_ABOUT, IDM_AUTOSTART, IDM_HIDE = 40001, 40002, 40003, 40004

STAMP = re.compile(rb"\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] ")


Window = collections.namedtuple("Window", "x y width height visible iconic")

POPUP, ABOUT, CONTROLLER = "NorvaneAmbriskPopup", "NorvaneAmbriskAbout", "NorvaneAmbrisk"

# The first notification icon on Wine's 1024x768 desktop.
TRAY_ICON = (1014, 758)


def copy_prefix(source, target):
    """Copies a prefix. Wine's own DLLs in drive_c/windows/system32, nine
    tenths of it, are never written by a run: they are linked, not copied,
    so that scenarios running side by side do not fill the disk."""
    system = os.path.join(source, "drive_c", "windows", "system32") + os.sep

    def copy(src, dst):
        if src.startswith(system):
            try:
                os.link(src, dst)
                return
            except OSError:  # another file system
                pass
        shutil.copy2(src, dst)
    shutil.copytree(source, target, symlinks=True, copy_function=copy)


def start_xvfb():
    """A private X screen of the desktop's size; gives (process, DISPLAY)."""
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number


class Machine:
    """One simulated notebook: a Wine prefix and a firmware state folder."""

    def __init__(self, block="01 01 00 00", baseboard=None, faults=(), lang="en_US.UTF-8"):
        self.root = tempfile.mkdtemp(prefix="ambrisk-e2e-")
        self.prefix = os.path.join(self.root, "prefix")
        self.state = os.path.join(self.root, "state")
        os.makedirs(self.state)
        copy_prefix(TEMPLATE, self.prefix)
        self.set_block(block)
        if baseboard is not None:
            self.set_baseboard(baseboard)
        for f in faults:
            self.add_fault(f)
        self.xvfb, display = start_xvfb()
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEARCH="win32",
                        WINEDEBUG="-all", AMBRISK_SIM_DIR=self.state, DISPLAY=display)
        for name in ("LANG", "LC_ALL", "LC_MESSAGES"):
            self.env.pop(name, None)
        self.env["LANG"] = lang
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineboot"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.xvfb.kill()
        self.xvfb.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    # -- firmware --------------------------------------------------------
    def set_block(self, hex_bytes):
        with open(os.path.join(self.state, "block"), "w") as f:
            f.write(hex_bytes + "\n")

    def block(self):
        with open(os.path.join(self.state, "block")) as f:
            return f.read().strip()

    def set_baseboard(self, products):
        with open(os.path.join(self.state, "baseboard"), "w") as f:
            f.write("".join(p + "\n" for p in products))

    def add_fault(self, line):
        with open(os.path.join(self.state, "faults"), "a") as f:
            f.write(line + "\n")

    def calls(self):
        path = os.path.join(self.state, "calls.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [l.rstrip("\r\n") for l in f]

    def transfers(self):
        """The firmware reads and writes of the call log."""
        return [c for c in self.calls() if c.startswith(("get", "put"))]

    # -- the user's files ------------------------------------------------
    def local_appdata(self):
        users = [u for u in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*"))
                 if os.path.basename(u) != "Public"]
        assert users, "no user profile in the prefix"
        return os.path.join(users[0], "AppData", "Local")

    def data_folder(self):
        return os.path.join(self.local_appdata(), "Norvane", "Norvane Ambrisk")

    def read_data(self, name):
        path = os.path.join(self.data_folder(), name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def write_data(self, name, data):
        os.makedirs(self.data_folder(), exist_ok=True)
        with open(os.path.join(self.data_folder(), name), "wb") as f:
            f.write(data)

    def log_lines(self):
        """The log's messages, time stamps checked and stripped."""
        raw = self.read_data("Ambrisk.log")
        if raw is None:
            return []
        lines = []
        for line in raw.split(b"\r\n"):
            if not line:
                continue
            assert STAMP.match(line), "entry without time stamp: %r" % line
            lines.append(STAMP.sub(b"", line).decode("latin-1"))
        return lines

    # -- programs --------------------------------------------------------
    def run(self, *args, exe=AMBRISK_EXE, timeout=120):
        """Runs a program to its end; gives its exit code and how long it took."""
        start = time.monotonic()
        proc = subprocess.run([WINE_SIM, "--prefix", self.prefix, "--state", self.state, "--", exe,
                               *args], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return proc.returncode, time.monotonic() - start

    def start(self, *args, exe=AMBRISK_EXE, env=None):
        """Starts a program and leaves it running; wait() collects it."""
        return subprocess.Popen([WINE_SIM, "--prefix", self.prefix, "--state", self.state, "--",
                                 exe, *args], env=dict(self.env, **(env or {})),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def driver(self, *args, timeout=60):
        """Runs the scenario driver in the prefix; gives (exit code, output)."""
        proc = subprocess.run(["wine", DRIVER_EXE, *[str(a) for a in args]], env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=timeout)
        return proc.returncode, proc.stdout.decode("latin-1").strip()

    def window(self, cls, timeout_ms=15000):
        """Window(x, y, width, height, visible, iconic) of the first window of a
        class, or None."""
        code, out = self.driver("window", cls, timeout_ms)
        if code != 0:
            return None
        return Window(*(int(v) for v in out.split()))

    def wait_gone(self, cls, timeout_ms=10000):
        return self.driver("gone", cls, timeout_ms)[0] == 0

    def command(self, ident):
        return self.driver("command", ident)[0] == 0

    def wait_until(self, predicate, timeout=20.0, step=0.2):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if predicate():
                return True
            time.sleep(step)
        return predicate()

    # -- the screen --------------------------------------------------------
    def screenshot(self, name):
        """Saves the X screen as ARTIFACTS/name.png and gives its path."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name + ".png")
        subprocess.run(["/usr/bin/import", "-window", "root", path], check=True, env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        return path

    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], check=False, env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y)
        time.sleep(0.2)
        self.xdotool("click", button)
        time.sleep(0.3)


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


class MachineTest(unittest.TestCase):
    """A test case with a fresh machine per test."""

    block = "01 01 00 00"
    lang = "en_US.UTF-8"

    def setUp(self):
        self.assertTrue(os.path.exists(AMBRISK_EXE), "build the windows preset first")
        self.assertTrue(os.path.isdir(TEMPLATE), "tools/test prepares the template prefix")
        self.m = Machine(block=self.block, lang=self.lang)
        self.addCleanup(self.m.close)

    def start_resident(self, *args, ini=None):
        """Starts Ambrisk.exe and waits for its controller window; at the end of
        the test it is hidden and must exit with 0."""
        if ini is not None:
            self.m.write_data("Ambrisk.ini", ini)
        proc = self.m.start(*args)
        self.assertIsNotNone(self.m.window(CONTROLLER, 30000), "no controller window")

        def stop():
            if proc.poll() is None:
                self.m.command(IDM_HIDE)
                self.assertEqual(proc.wait(timeout=30), 0)
        self.addCleanup(stop)
        return proc

    def tray_rgb(self, name):
        """Mean colour of the notification icon in a new screenshot."""
        shot = self.m.screenshot(name)
        return average(shot, TRAY_ICON[0] - 6, TRAY_ICON[1] - 6, 12, 12)
