"""The setup action's scenarios: AmbriskCustomAct.exe run in a fresh Wine
prefix against the simulated firmware, through a Windows-side driver that
reports the program's full exit code and reads and dismisses its message
box."""

import os
import re
import subprocess
import tempfile
import unittest

from harness import (BUILD, SETUP_EXE, STATE_KEY, TEMPLATE, Machine,  # noqa: F401
                     assert_no_ignored_faults)

SETUP_DRIVER = os.path.join(BUILD, "tests", "e2e", "setup_driver.exe")

CAPTION = "Norvane Ambrisk Setup"
ITEM = r"CLSID\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}"
NAMESPACE = (r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\ControlPanel\NameSpace"
             r"\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}")

STAMP = re.compile(rb"\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] ")

# What the refusals log and show.
NOT_SUPPORTED = ("Install: This system does not support Ambrisk (does not support accelerometer or "
                 "thermal control or both).\r\n", "Your product does not support Norvane Ambrisk.")
KELVANE = ("Install: This is Kelvane supported system.\r\n",
           "Your product does not support Norvane Ambrisk (this system supports Norvane Kelvane "
           "instead, use Norvane Kelvane)")
FLAGS_CONTRADICT = ("Install: Accelerometer and Kelvane bit co-exist.\r\n",
                    "Your product does not support Norvane Ambrisk (BIOS flag incorrect)")

TASK_FAILED = "Install: Failed adding a task to the task scheduler.\r\n"
COMPLETED = "Install: Custom Setup completed successfully.\r\n"

IDOK = 1
WS_EX_TOPMOST = 0x8


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Box:
    """What the driver read from a message box."""

    def __init__(self, report):
        fields = {}
        for line in report.splitlines():
            key, _, value = line.partition(" ")
            fields[key] = value
        self.exstyle = int(fields["exstyle"], 16)
        self.owned = fields["owner"] == "1"
        self.buttons = [int(b) for b in fields["buttons"].split()]
        self.icon = fields["icon"]
        self.text = fields["text"]


class SetupTest(unittest.TestCase):
    """A fresh machine per test, with C:\\Preloadbay\\Logs made unless
    log_folder is False and a complete Windows image unless image_state
    says otherwise (None: no State key at all)."""

    block = "01 01 00 00"
    log_folder = True
    image_state = "IMAGE_STATE_COMPLETE"
    # The prefix to copy and its architecture (TEMPLATE64 and "win64" for a
    # 64-bit Windows).
    template = TEMPLATE
    arch = "win32"

    def setUp(self):
        self.assertTrue(os.path.exists(SETUP_EXE), "build the windows preset first")
        self.assertTrue(os.path.exists(SETUP_DRIVER), "build the windows preset first")
        self.assertTrue(os.path.isdir(self.template), "tools/test prepares the template prefix")
        self.m = Machine(block=self.block, template=self.template, arch=self.arch)
        self.addCleanup(self.m.close)
        self.addCleanup(assert_no_ignored_faults, self, self.m)
        self.drive_c = os.path.join(self.m.prefix, "drive_c")
        if self.log_folder:
            os.makedirs(os.path.join(self.drive_c, "Preloadbay", "Logs"))
        if self.image_state is not None:
            self.set_image_state(self.image_state)

    # -- the prefix --------------------------------------------------------
    def wine(self, *args, timeout=120):
        return subprocess.run(["wine", *args], env=self.m.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)

    def set_image_state(self, value):
        proc = self.wine("reg", "add", STATE_KEY, "/v", "ImageState", "/t", "REG_SZ", "/d", value, "/f")
        self.assertEqual(proc.returncode, 0, "cannot set ImageState")

    def key_exists(self, key):
        return self.wine("reg", "query", key).returncode == 0

    def control_panel_item(self):
        """(class key present, namespace entry present)."""
        return self.key_exists("HKCR\\" + ITEM), self.key_exists(NAMESPACE)

    def task(self, *folders):
        """The Task Scheduler double's file or folder of a task path, e.g.
        task("Norvane", "Norvane Ambrisk", "Norvane Ambrisk Start at Logon")."""
        return os.path.join(self.m.state, "tasks", *folders)

    def seed_task(self, *path):
        """Registers a task of another program at that path."""
        os.makedirs(self.task(*path[:-1]), exist_ok=True)
        with open(self.task(*path), "w") as f:
            f.write("registration.flags=6\ntrigger1.Type=9\naction1.Type=0\n"
                    "action1.Path=C:\\windows\\system32\\cmd.exe\n")

    def setup_log(self):
        """The setup log's entries, time stamps checked and stripped, each
        with its own line end (or none); None when there is no log file."""
        path = os.path.join(self.drive_c, "Preloadbay", "Logs", "AmbriskSetup.log")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            raw = f.read()
        if not raw:
            return []
        self.assertTrue(STAMP.match(raw), "log does not start with a time stamp: %r" % raw[:40])
        return [entry.decode("latin-1") for entry in STAMP.split(raw)[1:]]

    # -- the program -----------------------------------------------------
    def run_setup(self, *args, box=False, timeout=120):
        """Runs the setup action to its end; gives (exit code, Box or None).
        With box=True its message box is awaited, read and dismissed; without,
        the run must end by itself (a box would keep it waiting)."""
        return self.run_through_driver(windows_path(SETUP_EXE), *args, box=box, timeout=timeout)

    def run_through_driver(self, program, *args, box=False, timeout=120, debug=None):
        """Runs a Windows program (its Windows path) to its end through the
        driver, which reports the full exit code; gives (exit code, Box or
        None), the setup action's box handled as for run_setup. With debug,
        Wine's debug channels for the run (WINEDEBUG), whose messages are
        then in self.wine_messages."""
        env = self.m.env if debug is None else dict(self.m.env, WINEDEBUG=debug)
        messages = tempfile.TemporaryFile() if debug is not None else subprocess.DEVNULL
        proc = subprocess.Popen(["wine", SETUP_DRIVER, "run", program, *args],
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=messages)
        report = None
        try:
            if box:
                shown = self.wine(SETUP_DRIVER, "box", CAPTION, str(1000 * min(timeout, 90)),
                                  timeout=timeout)
                self.assertEqual(shown.returncode, 0, "no message box came")
                report = Box(shown.stdout.decode("utf-8"))
            out, _ = proc.communicate(timeout=timeout)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if debug is not None:
                messages.seek(0)
                self.wine_messages = messages.read().decode("utf-8", "replace")
                messages.close()
        match = re.search(rb"exit (\d+)", out)
        self.assertIsNotNone(match, "the driver reported no exit code: %r" % out)
        return int(match.group(1)), report

    def assert_error_box(self, box, text):
        self.assertEqual(box.text, text)
        self.assertEqual(box.buttons, [IDOK])
        self.assertEqual(box.icon, "error")
        self.assertTrue(box.exstyle & WS_EX_TOPMOST, "not system-modal: 0x%X" % box.exstyle)
        self.assertFalse(box.owned)
