"""Running tray applications at removal and upgrade, end to end: the
installed program in each state where the removal must still reach it (its
context menu open, in its start-up retries, hung, at the end of a session),
with the removal's old event name taken first by another program, and an
upgrade over a package whose own removal ends no copy.

Each case checks what follows the removal's start: the firmware calls (the
removal's read and Off write only, nothing from a copy after them), the exit
codes, the copies left and the setup log. The time a removal takes is
bounded below only where the wait is the behaviour (a hung copy is waited
for the full 20 s before it is terminated).

What Wine cannot show: one session and one user (RunEx's session, the
copies of other users), no Restart Manager and no 3010, every program as
the one user (tests/WINE.md)."""

import os
import shutil
import re
import subprocess
import sys
import time
import unittest

from harness import ABOUT, BUILD, CONTROLLER, DRIVER_EXE, IDM_ABOUT, MENU, WAIT_MS
from setup_machine import COMPLETED
from test_installer import PROGRAM, SETTINGS, TASK_PATH, InstallerTest

WITHOUT_REMOVAL = os.path.join(BUILD, "installer", "ambrisk-previous-without-removal.msi")

# What "-uninstall" logs for a copy that it had to end.
TERMINATED = "EndTrayApplications(): 1 tray application(s) did not end and were terminated\r\n"
# How long "-uninstall" and "-endapps" wait for the copies before they end them.
TRAY_END_WAIT_S = 20
# A copy the setup action terminated ends with ERROR_INSTALL_USEREXIT (1602),
# which the Windows tests read (StayingCopies); from the Unix side Wine's
# process of a terminated program gives no such code, only its end.
ENDED = "ended"
RUN_IN_SESSION = 'tasks RunEx %s flags 4 session %%s: "%s" /byrunkey' % (TASK_PATH, PROGRAM)

REMOVAL_CALLS = ["fw read 01 01 00 5A", "fw write 01 00 00 5A"]


def measure(case, **figures):
    """One line of figures for the record of a run (stderr)."""
    print("measure %s: %s" % (case, ", ".join("%s=%s" % kv for kv in sorted(figures.items()))),
          file=sys.stderr)


class RunningCopies(InstallerTest):
    block = "01 01 00 5A"

    def start_installed(self, *args):
        """Starts the installed program as a user would, with start at logon
        on; gives its process."""
        self.m.write_data("Ambrisk.ini", SETTINGS)
        return self.m.start(*args, exe=PROGRAM)

    def resident(self):
        """The installed program started by the logon task's switch, once
        its controller window is there."""
        proc = self.start_installed("/byrunkey")
        self.assertIsNotNone(self.m.window(CONTROLLER, 2 * WAIT_MS), "no controller window")
        self.addCleanup(lambda: proc.poll() is None and self.m.wait_exit(proc, 0))
        return proc

    def open_menu(self):
        self.assertEqual(self.m.driver("icon", "right")[0], 0)
        self.assertIsNotNone(self.m.window(MENU), "the context menu did not open")

    def copies(self):
        return int(self.m.driver("count", CONTROLLER)[1])

    def remove(self, case):
        """msiexec /x; gives (exit code, seconds, the firmware calls that
        followed its start)."""
        before = len(self.m.calls())
        start = time.monotonic()
        code, _ = self.msiexec("/x", "C:\\packages\\ambrisk.msi", "/qn",
                               debug="-all,err+eventlog,warn+eventlog")
        took = time.monotonic() - start
        calls = [c for c in self.m.calls()[before:] if c.startswith(("fw ", "get ", "put "))]
        measure(case, exit=code, seconds="%.1f" % took, calls=calls)
        return code, took, calls

    def assert_removed_alone(self, code, calls):
        self.assertEqual(code, 0)
        self.assertEqual(calls, REMOVAL_CALLS, "a copy touched the firmware")
        self.assertEqual(self.m.block(), "01 00 00 5A")
        self.assert_nothing_installed()
        # Nothing of the user's is made again after the removal took it.
        self.assertFalse(os.path.exists(self.m.data_folder()), "the data folder is back")


class Removal(RunningCopies):
    def test_copy_with_its_menu_open_ends_by_itself(self):
        self.install()
        proc = self.resident()
        self.open_menu()
        code, took, calls = self.remove("menu open")
        exit_code = self.m.wait_exit(proc)
        measure("menu open", copy_exit=exit_code, copies_left=self.copies())
        self.assertEqual(exit_code, 0, "the copy did not end as Hide ends it")
        self.assertEqual(self.setup_log(), [COMPLETED], "the copy had to be terminated")
        self.assert_removed_alone(code, calls)
        self.assertTrue(self.m.wait_gone(MENU, 0), "the menu stays")

    def test_copy_in_its_firmware_retries_ends_without_waiting_them_out(self):
        self.install()
        self.m.add_fault("get 0x80004005")  # the firmware interface never answers
        proc = self.start_installed("/byrunkey")
        self.assertTrue(self.m.wait_until(lambda: any(
            "InitThermalControl() failed" in line for line in self.m.log_lines())),
            "the copy did not get to its retries")
        code, took, calls = self.remove("firmware retries")
        exit_code = self.m.wait_exit(proc)
        measure("firmware retries", copy_exit=exit_code, copies_left=int(proc.poll() is None))
        self.assertEqual(exit_code, 0)
        self.assertEqual(self.setup_log(), [COMPLETED], "the copy had to be terminated")
        self.assertEqual([c for c in calls if not c.startswith("get ")], REMOVAL_CALLS)
        self.assertEqual(self.m.block(), "01 00 00 5A")
        self.assert_nothing_installed()

    def test_hung_copy_is_waited_for_and_then_terminated(self):
        self.install()
        proc = self.resident()
        self.assertEqual(self.m.driver("hang")[0], 0)
        code, took, calls = self.remove("hung copy")
        exit_code = self.m.wait_exit(proc)
        measure("hung copy", copy_exit=exit_code, copies_left=self.copies())
        self.assertIsNotNone(exit_code, "the hung copy still runs")
        # The whole wait first: a copy that is slow, not hung, may still end.
        self.assertGreaterEqual(took, TRAY_END_WAIT_S)
        self.assertEqual(self.setup_log(), [COMPLETED, TERMINATED])
        self.assertIn('warn:eventlog:ReportEventW L"%s"' % TERMINATED.rstrip("\r\n"),
                      self.wine_messages)
        self.assert_removed_alone(code, calls)
        self.assertEqual(self.copies(), 0)

    def test_old_event_name_taken_first_neither_keeps_nor_ends_a_copy(self):
        for kind in ("mutex", "event"):
            with self.subTest(kind=kind):
                if kind == "event":
                    self.m.set_block("01 01 00 5A")
                self.install()
                # Made before any copy runs, as a user who comes first would.
                squatter = subprocess.Popen(["wine", DRIVER_EXE, "squat", kind], env=self.m.env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.DEVNULL)
                try:
                    self.assertEqual(squatter.stdout.readline().strip(), b"ready")
                    proc = self.resident()
                    # A set event of that name tells the copy nothing.
                    self.assertTrue(self.m.command(IDM_ABOUT))
                    self.assertIsNotNone(self.m.window(ABOUT), "the copy does not answer")
                    self.assertIsNone(proc.poll(), "the copy ended")
                    code, took, calls = self.remove("squatted " + kind)
                    exit_code = self.m.wait_exit(proc)
                    measure("squatted " + kind, copy_exit=exit_code, copies_left=self.copies())
                finally:
                    squatter.kill()
                    squatter.wait()
                self.assertEqual(exit_code, 0)
                self.assertEqual(calls, REMOVAL_CALLS)
                self.assertEqual(self.m.block(), "01 00 00 5A")
                self.assert_nothing_installed()


class EndOfSession(RunningCopies):
    """The end of the session as the session manager (or the Restart
    Manager) tells it, with the context menu open."""

    def test_end_of_session_with_the_menu_open(self):
        self.install()
        rows = [
            # (driver verb, whether the program ends)
            ("end-session-cancelled", False),  # a logoff that was cancelled
            ("end-session", True),
        ]
        proc = self.resident()
        for verb, ends in rows:
            with self.subTest(verb=verb):
                self.open_menu()
                self.assertEqual(self.m.driver(verb)[0], 0)
                if ends:
                    self.assertEqual(self.m.wait_exit(proc), 0, "the process stays")
                    self.assertEqual(self.copies(), 0)
                else:
                    # Still there and answering; the menu is closed by the
                    # About window's activation.
                    self.assertTrue(self.m.command(IDM_ABOUT))
                    self.assertIsNotNone(self.m.window(ABOUT), "the copy does not answer")
                    self.assertIsNone(proc.poll(), "a cancelled logoff ended the program")
                    self.m.xdotool("key", "Escape")
                    self.assertTrue(self.m.wait_gone(MENU), "the menu stays")


class Upgrade(RunningCopies):
    """An upgrade over a package whose own removal ends no copy (built from
    this tree without its removal step): the new package's own action ends
    them before the older files go, and the logon task starts the new
    program again in their session."""

    def setUp(self):
        super().setUp()
        shutil.copy(WITHOUT_REMOVAL, os.path.join(self.drive_c, "packages"))

    def upgrade_over(self, hung, old_exit):
        """Installs the older package, starts its program (hung: as a copy
        that hears nothing), installs this one over it."""
        self.install("ambrisk-previous-without-removal.msi")
        old = self.resident()
        if hung:
            self.assertEqual(self.m.driver("hang")[0], 0)
        before = len(self.m.calls())
        start = time.monotonic()
        self.install()
        took = time.monotonic() - start
        after = self.m.calls()[before:]
        exit_code = self.m.wait_exit(old)
        self.assertIsNotNone(self.m.window(CONTROLLER, 2 * WAIT_MS),
                             "no new copy; calls since the upgrade began: %r; log: %r; setup log: %r"
                             % (self.m.calls()[before:], self.m.log_lines(), self.setup_log()))
        firmware = [c for c in after if c.startswith(("fw write", "put "))]
        measure("upgrade, old copy %s" % ("hung" if hung else "answering"), seconds="%.1f" % took,
                old_exit=exit_code, copies=self.copies(), firmware=firmware)
        if old_exit == ENDED:
            self.assertIsNotNone(exit_code, "the old copy still runs")
        else:
            self.assertEqual(exit_code, old_exit)
        runs = [c for c in after if c.startswith("tasks RunEx")]
        self.assertEqual(len(runs), 1, after)
        self.assertRegex(runs[0], "^%s$" % (re.escape(RUN_IN_SESSION) % r"\d+"))
        # The one copy there is the new program's, and it answers.
        self.assertEqual(self.copies(), 1)
        self.assertTrue(self.m.command(IDM_ABOUT))
        self.assertIsNotNone(self.m.window(ABOUT), "the new copy does not answer")
        # An upgrade keeps the firmware's mode.
        self.assertEqual(firmware, [])
        self.assertEqual(self.m.block(), "01 01 00 5A")
        expected = [COMPLETED, TERMINATED, COMPLETED] if hung else [COMPLETED, COMPLETED]
        self.assertEqual(self.setup_log(), expected)
        self.assert_installed()

    def test_answering_copy_ends_and_the_new_program_starts_in_its_session(self):
        self.upgrade_over(hung=False, old_exit=0)

    def test_copy_that_hears_nothing_is_terminated_before_the_older_files_go(self):
        self.upgrade_over(hung=True, old_exit=ENDED)


if __name__ == "__main__":
    unittest.main()
