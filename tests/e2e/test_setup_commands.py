"""AmbriskCustomAct.exe from the installer's side: which command lines do
something, install as far as Wine's task scheduler lets it, and uninstall."""

import os
import unittest

from setup_machine import TASK_FAILED, SetupTest


class CommandSelection(SetupTest):
    def test_no_command_or_another_text_does_nothing(self):
        for args in [(), ("-inst",), ("install",), ("--install",)]:
            with self.subTest(args=args):
                code, _ = self.run_setup(*args)
                self.assertEqual(code, 0)
                self.assertEqual(self.m.calls(), [], "the firmware was asked")
                self.assertIsNone(self.setup_log())
        self.assertEqual(self.control_panel_item(), (False, False))

    def test_install_in_capitals_installs(self):
        # Wine's task scheduler cannot make a logon trigger, so the task fails:
        # 1603 without a box (the run ends by itself), the item stays registered.
        code, _ = self.run_setup("-INSTALL")
        self.assertEqual(code, 1603)
        self.assertIn("fw read 01 01 00 00", self.m.calls())
        log = self.setup_log()
        self.assertEqual(log[-1], TASK_FAILED)
        self.assertNotIn("Install: Custom Setup completed successfully.\r\n", log)
        self.assertEqual(self.control_panel_item(), (True, True))
        self.assertEqual(self.m.block(), "01 01 00 00")

    def test_uninstall_with_text_behind_it(self):
        self.m.set_block("01 01 00 5A")
        self.run_setup("/install")
        self.assertEqual(self.control_panel_item(), (True, True))
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        self.m.write_data("Ambrisk.log", b"[2026-01-01 00:00:00] x\r\n")
        log_before = self.setup_log()

        code, _ = self.run_setup("/Uninstall", "now")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.block(), "01 00 00 5A")
        self.assertEqual([c for c in self.m.calls() if c.startswith("fw ")],
                         ["fw read 01 01 00 5A", "fw read 01 01 00 5A", "fw write 01 00 00 5A"])
        self.assertEqual(self.control_panel_item(), (False, False))
        self.assertFalse(os.path.exists(os.path.dirname(self.m.data_folder())), "user data left")
        # Uninstall logs nothing of its own; what the task's removal reports
        # about Wine's task scheduler is its own.
        added = self.setup_log()[len(log_before):]
        self.assertEqual([e for e in added if not e.startswith("DeleteTaskScheduler(): ")], [])


class UninstallWithoutTheBlock(SetupTest):
    """A read that delivers nothing writes nothing back; the rest of
    uninstall still runs and the exit code stays 0."""

    block = "11 01 00 5A"

    def check(self, fault):
        self.m.add_fault(fault)
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        code, _ = self.run_setup("-uninstall")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.block(), "11 01 00 5A")
        self.assertEqual([c for c in self.m.calls() if c.startswith("fw write")], [])
        self.assertFalse(os.path.exists(self.m.data_folder()), "the rest of uninstall did not run")

    def test_read_fails(self):
        self.check("wmi-get-object 0x80041002 wrzBIntM count=1")  # the read only

    def test_read_delivers_no_four_bytes(self):
        self.check("fw-data-length 8 count=1")


if __name__ == "__main__":
    unittest.main()
