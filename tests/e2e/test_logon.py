"""The logon task starts the tray application as Windows would: the task as
the Task Scheduler double keeps it in the state folder, started by
tools/wine-sim --logon from the program folder with "/byrunkey"."""

import os
import shutil
import subprocess
import unittest

from harness import AMBRISK_EXE, CONTROLLER, IDM_HIDE, POPUP, WINE_SIM, MachineTest
from setup_machine import SetupTest

TASK = "\\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon"
PROGRAM = "C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe"


def stored_task(path):
    """A task file of the Task Scheduler double, as its keys and values."""
    with open(path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


class Logon(SetupTest, MachineTest):
    """A machine with the program in its folder and the logon task as the
    setup action registers it (its values are checked where they are made:
    tests/native/task_definition_test.cpp, and where they are handed to the
    Task Scheduler: tests/windows/logon_task_test.cpp)."""

    def setUp(self):
        super().setUp()
        folder = os.path.join(self.drive_c, "Program Files", "Norvane", "Norvane Ambrisk")
        os.makedirs(folder)
        shutil.copy(AMBRISK_EXE, os.path.join(folder, "Ambrisk.exe"))
        self.assertEqual(self.run_setup("-install")[0], 0)
        self.task_file = self.task(*TASK.strip("\\").split("\\"))
        task = stored_task(self.task_file)
        # How the double's logon starts what the task names.
        self.start_line = 'logon start %s: "%s" %s' % (TASK, task["action1.Path"],
                                                        task["action1.Arguments"])

    def logon(self, *args):
        """tools/wine-sim --logon in this machine, started; wait() gives the
        program's exit code (--wait)."""
        return subprocess.Popen([WINE_SIM, "--prefix", self.m.prefix, "--state", self.m.state,
                                 "--logon", "--", "--wait", *args], env=self.m.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def started(self):
        return [c for c in self.m.calls() if c.startswith("logon ")]

    def test_start_at_logon_on_shows_the_icon_without_the_popup(self):
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        proc = self.logon()
        self.assertIsNotNone(self.m.window(CONTROLLER), "no controller window")
        self.assertEqual(self.started(), [self.start_line])
        self.drain_controller()
        self.assertIsNone(self.m.window(POPUP, 0), "a logon start shows no popup")
        self.assertTrue(self.m.command(IDM_HIDE))
        self.assertEqual(self.m.wait_exit(proc), 0)

    def test_start_at_logon_off_ends_after_the_firmware_is_reconciled(self):
        # Started by hand the program would stay resident; from the logon
        # task with start at logon off it ends at once.
        self.m.set_block("01 00 00 00")
        self.m.write_data("Ambrisk.ini", b"autostart=off\r\nmode=on\r\n")
        proc = self.logon(TASK)
        self.assertEqual(self.m.wait_exit(proc), 0)
        self.assertEqual(self.started(), [self.start_line])
        self.assertEqual(self.m.block(), "01 01 00 00")
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=off\r\nmode=on\r\n")

    def test_disabled_task_starts_nothing(self):
        # The registration's flags with TASK_DISABLE (8) added.
        with open(self.task_file, encoding="utf-8") as f:
            text = f.read()
        flags = int(stored_task(self.task_file)["registration.flags"])
        self.assertEqual(flags & 8, 0, "registered disabled")
        with open(self.task_file, "w", encoding="utf-8", newline="\n") as f:
            f.write(text.replace("registration.flags=%d\n" % flags,
                                 "registration.flags=%d\n" % (flags | 8)))
        self.assertEqual(self.m.wait_exit(self.logon()), 1)
        self.assertEqual(self.started(), [])
        self.assertEqual(self.m.transfers(), [])

    def test_missing_program_is_named_as_missing(self):
        os.remove(os.path.join(self.m.prefix, "drive_c", "Program Files", "Norvane",
                               "Norvane Ambrisk", "Ambrisk.exe"))
        proc = subprocess.run([WINE_SIM, "--prefix", self.m.prefix, "--state", self.m.state,
                               "--logon", "--", "--wait"], env=self.m.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=300)
        self.assertEqual(proc.returncode, 2)
        self.assertIn('fwsim_logon: cannot start %s: "%s" /byrunkey (error 2: the program\'s '
                      'file is missing)' % (TASK, PROGRAM), proc.stdout.decode(errors="replace"))
        self.assertEqual(self.started(), ['logon start failed %s: "%s" /byrunkey' % (TASK, PROGRAM)])


if __name__ == "__main__":
    unittest.main()
