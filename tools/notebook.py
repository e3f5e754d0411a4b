"""A simulated notebook for the scenarios, the demo's tour and the
benchmarks: a fresh Wine prefix from the template (tools/winerun.py), a
firmware state folder of the simulator, a private X screen and the prefix's
wineserver, with the programs started through tools/wine-sim and the
windows awaited through the scenario driver.

Waits are for events (a window appears, is painted or goes, a file
changes), each with a generous timeout; a loaded machine only makes them
slower."""

import collections
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import winerun
from xvfb_screen import Screen  # the X screen of tools/xvfb-screen

REPO = winerun.REPO
BUILD = winerun.BUILD
TEMPLATE = winerun.TEMPLATE
TEMPLATE64 = winerun.TEMPLATE64
WINE_SIM = os.path.join(REPO, "tools", "wine-sim")
AMBRISK_EXE = os.path.join(BUILD, "app", "Ambrisk.exe")
SETUP_EXE = os.path.join(BUILD, "app", "AmbriskCustomAct.exe")
DRIVER_EXE = os.path.join(BUILD, "tests", "e2e", "ambrisk_driver.exe")
ARTIFACTS = os.environ.get("AMBRISK_ARTIFACTS", os.path.join(REPO, "build", "artifacts"))

IDM_SHOWPOPUP, IDM_ABOUT, IDM_AUTOSTART, IDM_HIDE = 40001, 40002, 40003, 40004

STAMP = re.compile(rb"\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] ")

# Where Windows keeps whether its image is complete (the setup action reads it).
STATE_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Setup\State"

Window = collections.namedtuple("Window", "x y width height visible iconic")

POPUP, ABOUT, CONTROLLER = "NorvaneAmbriskPopup", "NorvaneAmbriskAbout", "NorvaneAmbrisk"

# Upper bounds for what a loaded machine may take; the waits end as soon as
# their event comes.
WAIT_MS = 30000
WAIT_S = WAIT_MS / 1000

DETACHED = winerun.DETACHED


# The machines of this process that are not closed yet. A test run that is
# ended (ctest's time limit, Ctrl-C) closes them before it goes, so that no
# prefix, server or screen outlives it.
_open_machines = set()


def _close_open_machines(signum, frame):
    for m in list(_open_machines):
        m.close()
    os._exit(128 + signum)


signal.signal(signal.SIGTERM, _close_open_machines)
signal.signal(signal.SIGINT, _close_open_machines)


class Machine:
    """One simulated notebook: a Wine prefix, a firmware state folder, an X
    screen and the prefix's wineserver. A start that fails at any step (the
    boot can time out) leaves nothing behind, and close() removes it all."""

    def __init__(self, block="01 01 00 00", baseboard=None, faults=(), lang="en_US.UTF-8",
                 template=TEMPLATE, arch="win32"):
        self.root = tempfile.mkdtemp(prefix="ambrisk-e2e-")
        self.prefix = os.path.join(self.root, "prefix")
        self.state = os.path.join(self.root, "state")
        self.screen = None
        self.env = None
        _open_machines.add(self)
        try:
            os.makedirs(self.state)
            winerun.new_prefix(self.prefix, template)
            self.set_block(block)
            if baseboard is not None:
                self.set_baseboard(baseboard)
            for f in faults:
                self.add_fault(f)
            # The screen comes last, just before the first Wine process, which
            # fixes the display for the prefix.
            self.screen = Screen()
            env = winerun.wine_env(self.prefix, arch, WINEDEBUG="-all", AMBRISK_SIM_DIR=self.state,
                                   DISPLAY=self.screen.display)
            for name in ("LANG", "LC_ALL", "LC_MESSAGES"):
                env.pop(name, None)
            env["LANG"] = lang
            self.env = env
            # The machine's server stays until close() ends it.
            winerun.start_server(self.env, persist=None)
        except BaseException:
            self.close()
            raise

    def close(self):
        _open_machines.discard(self)
        try:
            if self.env is not None:
                winerun.kill_server(self.env)
        finally:
            if self.screen is not None:
                self.screen.close()
            shutil.rmtree(self.root, ignore_errors=True)

    def set_double_click_time(self, ms):
        """The user's double-click time; a program started afterwards reads it."""
        subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Mouse", "/v", "DoubleClickSpeed",
                        "/t", "REG_SZ", "/d", str(ms), "/f"], env=self.env, check=True,
                       timeout=WAIT_S, **DETACHED)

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

    def ignored_faults(self):
        """The fault lines that the simulator could not read and ignored."""
        return [c for c in self.calls() if c.startswith("fault ignored ")]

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

    def wait_exit(self, proc, timeout=2 * WAIT_S):
        """The exit code of a program from start() once it has ended, or None
        when it had not by the deadline; such a program is killed with the
        rest of the prefix's programs, so that nothing outlives the test."""
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            winerun.kill_server(self.env)
            proc.kill()
            proc.wait()
            return None

    def driver(self, *args, timeout_ms=0):
        """Runs the scenario driver in the prefix; gives (exit code, output).
        timeout_ms is the longest the driver itself waits."""
        proc = subprocess.run(["wine", DRIVER_EXE, *[str(a) for a in args]], env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=timeout_ms / 1000 + WAIT_S)
        return proc.returncode, proc.stdout.decode("latin-1").strip()

    def _place(self, verb, cls, timeout_ms):
        timeout_ms = max(0, int(timeout_ms))
        code, out = self.driver(verb, cls, timeout_ms, timeout_ms=timeout_ms)
        if code != 0:
            return None
        return Window(*(int(v) for v in out.split()))

    def window(self, cls, timeout_ms=WAIT_MS):
        """Window(x, y, width, height, visible, iconic) of the first window of a
        class once there is one, or None when none came in time."""
        return self._place("window", cls, timeout_ms)

    def painted(self, cls, timeout_ms=WAIT_MS):
        """As window(), once the window is visible and has painted all it had
        to: ready for the pointer and for screenshots."""
        return self._place("painted", cls, timeout_ms)

    def wait_gone(self, cls, timeout_ms=WAIT_MS):
        timeout_ms = max(0, int(timeout_ms))
        return self.driver("gone", cls, timeout_ms, timeout_ms=timeout_ms)[0] == 0

    def command(self, ident):
        return self.driver("command", ident)[0] == 0

    def double_click_time(self):
        """GetDoubleClickTime() in the prefix, in milliseconds."""
        return int(self.driver("double-click-time")[1])

    def wait_until(self, predicate, timeout=WAIT_S, step=0.2):
        """Checks predicate until it holds or the timeout is over; gives its
        last result. For files and screenshots, which give no event."""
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
                       timeout=WAIT_S, **DETACHED)
        return path

    def screenshot_until(self, name, predicate, timeout=WAIT_S):
        """Takes screenshots until predicate(path) holds or the timeout is
        over; gives the path of the last, which the caller checks in full."""
        path = [None]

        def holds():
            path[0] = self.screenshot(name)
            return predicate(path[0])
        self.wait_until(holds, timeout)
        return path[0]

    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], check=False, env=self.env,
                       timeout=WAIT_S, **DETACHED)

    def x_window(self, place):
        """The X window of the tray application's top-level window at place (a
        Window); Wine's desktop holds one X window per top-level window."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True, timeout=WAIT_S).stdout.decode()
        geometry = "%dx%d+%d+%d" % (place.width, place.height, place.x, place.y)
        found = [line.split()[0] for line in tree.splitlines()
                 if '"ambrisk.exe"' in line and geometry in line.split()]
        return found[0] if found else None

    def press_key(self, place, key):
        """Presses and releases a real key in the window at place: gives it the
        X focus first (after a click on the icon the focus stays on Wine's
        taskbar), as a user's click would."""
        xid = self.x_window(place)
        assert xid is not None, "no X window at %r" % (place,)
        subprocess.run(["xdotool", "windowfocus", "--sync", xid, "key", key], env=self.env, check=True,
                       timeout=WAIT_S, **DETACHED)

    def click(self, x, y, button=1):
        """Moves the pointer there and clicks; the X server delivers the two
        in this order. (xdotool's --sync would wait in vain when the pointer
        is there already.)"""
        self.xdotool("mousemove", x, y, "click", button)
