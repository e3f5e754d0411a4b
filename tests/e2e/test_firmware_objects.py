"""Every platform object the tray application creates for a firmware
operation ends within that operation: over many operations of one resident
process, the call log's creations and ends never drift apart."""

import unittest

from harness import IDM_HIDE, MachineTest

SWITCHES = 50


def outstanding(calls):
    """The most objects alive at once, and those alive at the end."""
    alive = most = 0
    for line in calls:
        if line == "create":
            alive += 1
            most = max(most, alive)
        elif line == "release":
            alive -= 1
    return most, alive


class FirmwareObjects(MachineTest):
    def test_each_operation_ends_its_object(self):
        self.m.write_data("Ambrisk.ini", b"autostart=on\r\nmode=on\r\n")
        proc = self.start_resident("/byrunkey")
        # Each switch back is another session's write through its own object,
        # held for all of them, and three operations of the program: two
        # reads and a write, each with an object of its own.
        code, out = self.m.driver("switch-back", SWITCHES, timeout_ms=300000)
        self.assertEqual((code, out), (0, str(SWITCHES)))
        calls = self.m.calls()
        self.assertGreaterEqual(calls.count("create"), 3 * SWITCHES + 1)
        most, alive = outstanding(calls)
        # The driver's object and at most one of the program's.
        self.assertLessEqual(most, 2, "an operation left its object alive")
        self.assertEqual(alive, 0, "objects alive after the last operation")
        self.assertTrue(self.m.command(IDM_HIDE))
        self.assertEqual(proc.wait(timeout=60), 0)


if __name__ == "__main__":
    unittest.main()
