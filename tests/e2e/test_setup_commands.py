"""AmbriskCustomAct.exe from the installer's side: which command lines do
something, install as far as Wine's task scheduler lets it, and uninstall."""

import os
import unittest

from setup_machine import COMPLETED, TASK_FAILED, SetupTest


TASK = ("Norvane", "Norvane Ambrisk", "Norvane Ambrisk Start at Logon")
FORMER_TASK = ("Corvanta", "Norvane Ambrisk", "Norvane Ambrisk Start at Logon")


class CommandSelection(SetupTest):
    def test_no_command_or_another_text_does_nothing(self):
        for args in [(), ("-inst",), ("install",), ("--install",)]:
            with self.subTest(args=args):
                code, _ = self.run_setup(*args)
                self.assertEqual(code, 0)
                self.assertEqual(self.m.calls(), [], "the firmware or the task scheduler was asked")
                self.assertIsNone(self.setup_log())
        self.assertEqual(self.control_panel_item(), (False, False))

    def test_install_in_capitals_installs(self):
        code, _ = self.run_setup("-INSTALL")  # ends by itself: no box
        self.assertEqual(code, 0)
        self.assertEqual(self.setup_log(), [COMPLETED])
        self.assertIn("fw read 01 01 00 00", self.m.calls())
        self.assertEqual(self.control_panel_item(), (True, True))
        self.assertTrue(os.path.isfile(self.task(*TASK)))
        self.assertEqual(self.m.block(), "01 01 00 00")

    def test_uninstall_with_text_behind_it(self):
        self.m.set_block("01 01 00 5A")
        self.assertEqual(self.run_setup("/install")[0], 0)
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        self.m.write_data("Ambrisk.log", b"[2026-01-01 00:00:00] x\r\n")

        code, _ = self.run_setup("/Uninstall", "now")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.block(), "01 00 00 5A")
        self.assertEqual([c for c in self.m.calls() if c.startswith("fw ")],
                         ["fw read 01 01 00 5A", "fw read 01 01 00 5A", "fw write 01 00 00 5A"])
        self.assertEqual(self.control_panel_item(), (False, False))
        self.assertFalse(os.path.exists(self.task("Norvane")), "the task or its folders are left")
        self.assertFalse(os.path.exists(os.path.dirname(self.m.data_folder())), "user data left")
        self.assertEqual(self.setup_log(), [COMPLETED], "uninstall logged")


class Install(SetupTest):
    def test_former_installations_task_is_replaced(self):
        self.seed_task(*FORMER_TASK)
        code, _ = self.run_setup("-install")
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(self.task("Corvanta")))
        self.assertTrue(os.path.isfile(self.task(*TASK)))

    def test_task_failure_keeps_the_control_panel_item(self):
        self.m.add_fault("tasks-register 0x80070005")
        code, _ = self.run_setup("-install")  # ends by itself: no box
        self.assertEqual(code, 1603)
        log = self.setup_log()
        self.assertEqual(log[-1], TASK_FAILED)
        self.assertNotIn(COMPLETED, log)
        self.assertEqual(self.control_panel_item(), (True, True))
        self.assertFalse(os.path.exists(self.task(*TASK)))

    def test_without_the_log_folder_nothing_is_logged_or_made(self):
        os.rmdir(os.path.join(self.drive_c, "Preloadbay", "Logs"))
        os.rmdir(os.path.join(self.drive_c, "Preloadbay"))
        self.m.add_fault("tasks-register 0x80070005")
        self.assertEqual(self.run_setup("-install")[0], 1603)
        self.assertFalse(os.path.exists(os.path.join(self.drive_c, "Preloadbay")))


class UninstallWithoutTheBlock(SetupTest):
    """A read that delivers nothing writes nothing back; the rest of
    uninstall still runs and the exit code stays 0."""

    block = "11 01 00 5A"

    def check(self, fault, line):
        self.m.add_fault(fault)
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        code, _ = self.run_setup("-uninstall")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.block(), "11 01 00 5A")
        self.assertEqual([c for c in self.m.calls() if c.startswith("fw write")], [])
        self.assertFalse(os.path.exists(self.m.data_folder()), "the rest of uninstall did not run")
        # Said in the log (and, as a warning, in the event log).
        self.assertEqual(self.setup_log(), [line])
        # Nothing was kept for an undo: it leaves the firmware alone.
        self.assertEqual(self.run_setup("-restore")[0], 0)
        self.assertEqual([c for c in self.m.calls() if c.startswith("fw write")], [])

    def test_read_fails(self):
        self.check("wmi-get-object 0x80041002 wrzBIntM count=1",  # the read only
                   "Uninstall: The firmware block could not be read (0x80041002); its mode is left "
                   "as it is.\r\n")

    def test_read_delivers_no_four_bytes(self):
        self.check("fw-data-length 8 count=1",
                   "Uninstall: The firmware gave no block; its mode is left as it is.\r\n")


class UndoOfARemoval(SetupTest):
    """What the installer's rollback and commit of a removal run."""

    block = "01 01 00 5A"

    def test_restore_writes_back_the_block_the_removal_read_once(self):
        self.assertEqual(self.run_setup("-install")[0], 0)
        self.assertEqual(self.run_setup("-uninstall")[0], 0)
        self.assertEqual(self.m.block(), "01 00 00 5A")
        self.assertEqual(self.control_panel_item(), (False, False))
        before = len(self.m.calls())
        self.assertEqual(self.run_setup("-restore")[0], 0)
        self.assertEqual([c for c in self.m.calls()[before:] if c.startswith("fw ")],
                         ["fw write 01 01 00 5A"])
        self.assertEqual(self.m.block(), "01 01 00 5A")
        self.assertEqual(self.control_panel_item(), (True, True))
        self.assertTrue(os.path.isfile(self.task(*TASK)))
        self.assertFalse(self.key_exists(r"HKLM\SOFTWARE\Norvane"), "the kept block is left")
        # Used once: a second undo writes nothing.
        before = len(self.m.calls())
        self.assertEqual(self.run_setup("-restore")[0], 0)
        self.assertEqual([c for c in self.m.calls()[before:] if c.startswith("fw ")], [])
        self.assertEqual(self.setup_log(), [COMPLETED])

    def test_commit_forgets_the_block_and_touches_nothing_else(self):
        self.assertEqual(self.run_setup("-uninstall")[0], 0)
        self.assertTrue(self.key_exists(r"HKLM\SOFTWARE\Norvane\Norvane Ambrisk"))
        before = len(self.m.calls())
        self.assertEqual(self.run_setup("-commit")[0], 0)
        self.assertEqual(self.m.calls()[before:], [])
        self.assertFalse(self.key_exists(r"HKLM\SOFTWARE\Norvane"), "the kept block is left")
        self.assertEqual(self.run_setup("-restore")[0], 0)
        self.assertEqual(self.m.block(), "01 00 00 5A")


if __name__ == "__main__":
    unittest.main()
