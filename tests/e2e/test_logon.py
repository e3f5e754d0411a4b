"""The logon task starts the tray application as Windows would: the task as
the Task Scheduler double keeps it in the state folder, started by
tools/wine-sim --logon from the program folder with "/byrunkey"."""

import os
import shutil
import subprocess
import unittest

from harness import AMBRISK_EXE, CONTROLLER, IDM_HIDE, POPUP, WINE_SIM, MachineTest

TASK = "\\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon"
PROGRAM = "C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe"

# The task as its registration leaves it.
REGISTERED = """registration.flags=6
registration.logonType=4
registration.user.vt=0x8
registration.user=S-1-5-32-545
registration.password.vt=0x0
registration.sddl.vt=0x8
registration.sddl=
info.Author=Norvane Inc.
info.Date=2013-05-01T02:10:00
info.Description=Start Norvane Ambrisk at Logon
settings.MultipleInstances=0
settings.DisallowStartIfOnBatteries=false
settings.StopIfGoingOnBatteries=false
settings.ExecutionTimeLimit=PT0S
idle.StopOnIdleEnd=false
trigger1.Type=9
trigger1.UserId=<null>
trigger1.Delay=PT30S
action1.Type=0
action1.Path=%s
action1.Arguments=/byrunkey
principal.Id=AllUsers
""" % PROGRAM


class Logon(MachineTest):
    def setUp(self):
        super().setUp()
        folder = os.path.join(self.m.prefix, "drive_c", "Program Files", "Norvane",
                              "Norvane Ambrisk")
        os.makedirs(folder)
        shutil.copy(AMBRISK_EXE, os.path.join(folder, "Ambrisk.exe"))
        task = os.path.join(self.m.state, "tasks", *TASK.strip("\\").split("\\"))
        os.makedirs(os.path.dirname(task))
        with open(task, "w", newline="\n") as f:
            f.write(REGISTERED)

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
        self.assertEqual(self.started(), ['logon start %s: "%s" /byrunkey' % (TASK, PROGRAM)])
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
        self.assertEqual(self.started(), ['logon start %s: "%s" /byrunkey' % (TASK, PROGRAM)])
        self.assertEqual(self.m.block(), "01 01 00 00")
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=off\r\nmode=on\r\n")

    def test_disabled_task_starts_nothing(self):
        task = os.path.join(self.m.state, "tasks", *TASK.strip("\\").split("\\"))
        with open(task, "w", newline="\n") as f:
            f.write(REGISTERED.replace("registration.flags=6", "registration.flags=14"))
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
