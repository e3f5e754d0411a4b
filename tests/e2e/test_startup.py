"""Start-up of Ambrisk.exe against the simulated firmware: switches, support
gates, the firmware wait and the reconciliation of Ambrisk.ini."""

import os
import unittest

from harness import IDM_HIDE, MachineTest


# Wine accepts the session registration but always refuses to undo it, so a
# run that shows the icon ends with this line there.
WINE_UNREGISTER = ["WM_DESTROY: WTSUnRegisterSessionNotification() failed"]


class OptOut(MachineTest):
    def test_opt_out_in_capitals_ends_at_once_without_trace(self):
        code, _ = self.m.run("-NOSYSTRAY")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.calls(), [])
        self.assertFalse(os.path.exists(self.m.data_folder()))

    def test_slash_form_with_text_behind_it(self):
        code, _ = self.m.run("/nosystrayplease")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.calls(), [])


class SupportGates(MachineTest):
    def gate(self, block, baseboard, line):
        self.m.set_block(block)
        if baseboard is not None:
            self.m.set_baseboard(baseboard)
        code, _ = self.m.run("/byrunkey")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.log_lines(), [line])
        self.assertIsNone(self.m.read_data("Ambrisk.ini"))
        self.assertEqual(self.m.block(), block)
        self.assertEqual([c for c in self.m.transfers() if c.startswith("put")], [])

    def test_feature_bit_clear(self):
        self.gate("00 01 00 00", None, "This system does not support accelerometer.")

    def test_sibling_model_in_lower_case(self):
        self.gate("01 01 00 00", ["9d41"], "This is Kelvane supported system. Cannot use Ambrisk. "
                  "Use Kelvane instead.")

    def test_last_baseboard_instance_decides(self):
        self.m.set_baseboard(["9E07", "8A12"])
        self.m.write_data("Ambrisk.ini", b"autostart=off\r\nmode=on\r\n")
        code, _ = self.m.run("/byrunkey")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.log_lines(), [])
        self.assertIn("wmi next Product=8A12", self.m.calls())


class Settings(MachineTest):
    def test_first_start_without_settings_writes_on_and_the_file(self):
        proc = self.m.start()
        self.assertIsNotNone(self.m.window("NorvaneAmbrisk"), "no controller window")
        self.assertTrue(self.m.command(IDM_HIDE))
        self.assertEqual(self.m.wait_exit(proc), 0)
        self.assertEqual(self.m.log_lines(), WINE_UNREGISTER)
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=on\r\nmode=on\r\n")
        # A read at start-up, then the refresh and the write of On, although
        # the firmware was On already.
        self.assertEqual(self.m.transfers(), ["get 01 01 00 00", "get 01 01 00 00", "put 01 01 00 00"])

    def test_logon_start_with_autostart_off_still_reconciles(self):
        self.m.write_data("Ambrisk.ini", b"autostart=off\r\nmode=off\r\n")
        self.m.set_block("01 01 00 5A")
        code, _ = self.m.run("-byrunkey")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.block(), "01 00 00 5A")
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=off\r\nmode=off\r\n")

    def test_refused_stored_mode_is_replaced_in_the_file(self):
        self.m.write_data("Ambrisk.ini", b"autostart=off\r\nmode=off\r\n")
        self.m.add_fault("put 0x80004005")
        code, _ = self.m.run("/byrunkey")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.read_data("Ambrisk.ini"), b"autostart=off\r\nmode=on\r\n")
        self.assertEqual(self.m.log_lines(), [
            "SetThermalControl(): Set Diags.ThermalControl failed 0x80004005",
            "SetAmbriskMode(): SetThermalControl() failed 0x80004005",
        ])
        self.assertEqual(self.m.block(), "01 01 00 00")


class Firmware(MachineTest):
    def test_invalid_block_is_repaired(self):
        self.m.set_block("11 01 01 00")
        self.m.write_data("Ambrisk.ini", b"autostart=off\r\nmode=on\r\n")
        code, _ = self.m.run("/byrunkey")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.block(), "11 01 00 00")
        self.assertEqual(self.m.log_lines(), [
            "InitThermalControl(): BIOS returned invalid Ambrisk 2.0 Mode (byte1-0x11, "
            "byte2(mobile)-0x1, byte3(stationary)-0x1. Set to default (On) mode."])

    def test_firmware_answering_at_the_first_retry(self):
        self.m.add_fault("get 0x80004005 count=1")
        self.m.write_data("Ambrisk.ini", b"autostart=off\r\nmode=on\r\n")
        code, took = self.m.run("/byrunkey")
        self.assertEqual(code, 0)
        self.assertGreaterEqual(took, 10.0)
        self.assertEqual(self.m.log_lines(), [
            "GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x80004005",
            "WM_CREATE: InitThermalControl() failed.",
            "WM_CREATE: InitThermalControl() succeeded after 1 time(s) of retry",
        ])

    def test_unregistered_object_is_waited_for(self):
        # Creation refused: the first read fails, the retry finds the object.
        self.m.add_fault("create 0x80080005 count=1")
        self.m.write_data("Ambrisk.ini", b"autostart=off\r\nmode=on\r\n")
        code, _ = self.m.run("/byrunkey")
        self.assertEqual(code, 0)
        lines = self.m.log_lines()
        self.assertEqual(lines[0], "GetThermalControl(): Get ThermalDiags.ThermalControl Failed 0x80080005")
        self.assertEqual(lines[-1], "WM_CREATE: InitThermalControl() succeeded after 1 time(s) of retry")


if __name__ == "__main__":
    unittest.main()
