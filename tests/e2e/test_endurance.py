"""Endurance: one Ambrisk.exe process through thousands of firmware
operations. Every read and write creates the platform object and leaves
COM again, so its in-process server is loaded and unloaded each time; the
program must outlive what that costs."""

import time
import unittest

from harness import CONTROLLER, IDM_HIDE, MachineTest

# Another session switches Off, this one returns to the console: the
# program reads the firmware, reads it again and writes On, three
# operations each time.
SWITCHES = 1000
CYCLE = ["put 01 00 00 00",  # the other session
         "get 01 00 00 00", "get 01 00 00 00", "put 01 01 00 00"]


class Endurance(MachineTest):
    def test_three_thousand_firmware_operations_in_one_process(self):
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        proc = self.m.start("/byrunkey")
        self.assertIsNotNone(self.m.window(CONTROLLER), "no controller window")
        before = len(self.m.transfers())
        start = time.monotonic()
        code, out = self.m.driver("switch-back", SWITCHES, timeout_ms=600000)
        took = time.monotonic() - start
        self.assertIsNone(proc.poll(), "Ambrisk.exe ended with %r after %s switches"
                          % (proc.poll(), out))
        self.assertEqual((code, out), (0, str(SWITCHES)))
        # The other session's read comes first in each cycle.
        transfers = [t for t in self.m.transfers()[before:] if t != "get 01 01 00 00"]
        self.assertEqual(transfers, CYCLE * SWITCHES)
        print("\n%d firmware operations of Ambrisk.exe in %.1f s" % (3 * SWITCHES, took))
        self.assertTrue(self.m.command(IDM_HIDE))
        self.assertEqual(self.m.wait_exit(proc), 0)


if __name__ == "__main__":
    unittest.main()
