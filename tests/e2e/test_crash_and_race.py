"""The settings file through a kill at any moment of a write, and two copies
of the program started at the same moment.

The number of rounds comes from AMBRISK_ROUNDS (default 8; tools/fault-matrix
--crash runs 100 kill rounds and 20 start rounds)."""

import os
import random
import signal
import time
import unittest

from harness import CONTROLLER, WAIT_S, MachineTest

IDM_AUTOSTART, IDM_HIDE = 40003, 40004
ROUNDS = int(os.environ.get("AMBRISK_ROUNDS", "8"))

ON_ON = b"autostart=on\r\nmode=on\r\n"
OFF_ON = b"autostart=off\r\nmode=on\r\n"


def program_pids(prefix):
    """The Linux processes of this prefix's Ambrisk.exe."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read()
            if b"Ambrisk.exe" not in cmdline or b"wine-sim" in cmdline:
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in env:
            pids.append(int(entry))
    return pids


class KillWhileWriting(MachineTest):
    def kill_program(self, proc):
        pids = program_pids(self.m.prefix)
        self.assertTrue(pids, "no Ambrisk.exe to kill")
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.assertIsNotNone(self.m.wait_exit(proc), "the start outlived the kill of Ambrisk.exe")
        self.assertTrue(self.m.wait_gone(CONTROLLER), "the program outlived its kill")

    def assert_complete(self, allowed, round_no):
        data = self.m.read_data("Ambrisk.ini")
        self.assertIn(data, allowed, "round %d left %r" % (round_no, data))

    def test_toggle_loop(self):
        rng = random.Random(7)
        self.m.write_data("Ambrisk.ini", ON_ON)
        for round_no in range(ROUNDS):
            proc = self.m.start("/byrunkey")
            self.assertIsNotNone(self.m.window(CONTROLLER))
            # A burst of toggles, each a complete rewrite of the file; the kill
            # lands somewhere in it.
            for _ in range(rng.randint(1, 6)):
                self.m.driver("command", IDM_AUTOSTART)
            time.sleep(rng.uniform(0.0, 0.05))
            self.kill_program(proc)
            self.assert_complete((ON_ON, OFF_ON), round_no)
            if self.m.read_data("Ambrisk.ini") == OFF_ON:
                # start at logon off would end the next /byrunkey start at once
                self.m.write_data("Ambrisk.ini", ON_ON)
        # The next start leaves no temporary file behind.
        proc = self.m.start("/byrunkey")
        self.assertIsNotNone(self.m.window(CONTROLLER))
        self.assertNotIn("Ambrisk.new", os.listdir(self.m.data_folder()))
        self.m.command(IDM_HIDE)
        self.assertEqual(self.m.wait_exit(proc), 0)

    def test_start_loop(self):
        # A file without its mode is rewritten by every start; the kill comes
        # at any moment of the start.
        rng = random.Random(11)
        incomplete = b"autostart=on\r\n"
        for round_no in range(ROUNDS):
            self.m.write_data("Ambrisk.ini", incomplete)
            proc = self.m.start("/byrunkey")
            # The delay counts from the moment the program exists (Wine takes
            # a while to get there on a busy machine); the start stays
            # resident, so there is always something to kill.
            self.assertTrue(self.m.wait_until(lambda: program_pids(self.m.prefix), step=0.02),
                            "round %d: no Ambrisk.exe came" % round_no)
            time.sleep(rng.uniform(0.0, 2.3))
            self.kill_program(proc)
            self.assert_complete((incomplete, ON_ON), round_no)
        proc = self.m.start("/byrunkey")
        self.assertIsNotNone(self.m.window(CONTROLLER))
        self.assertTrue(self.m.wait_until(lambda: self.m.read_data("Ambrisk.ini") == ON_ON))
        self.assertFalse(os.path.exists(os.path.join(self.m.data_folder(), "Ambrisk.new")))
        self.m.command(IDM_HIDE)
        self.assertEqual(self.m.wait_exit(proc), 0)


class TwoStartsAtOnce(MachineTest):
    def test_both_end_cleanly_and_nothing_is_lost(self):
        rounds = max(2, ROUNDS // 4)
        for round_no in range(rounds):
            self.m.set_block("01 00 00 00")
            self.m.write_data("Ambrisk.ini", ON_ON)
            first = self.m.start("/byrunkey")
            second = self.m.start("/byrunkey")
            self.assertIsNotNone(self.m.window(CONTROLLER))

            # Each copy, resident or handed over, ends: Hide until none is left.
            def both_ended():
                if first.poll() is not None and second.poll() is not None:
                    return True
                if self.m.window(CONTROLLER, 500) is not None:
                    self.m.command(IDM_HIDE)
                return False
            self.m.wait_until(both_ended, 2 * WAIT_S)
            self.assertEqual(self.m.wait_exit(first, 0), 0, "round %d" % round_no)
            self.assertEqual(self.m.wait_exit(second, 0), 0, "round %d" % round_no)
            self.assertEqual(self.m.read_data("Ambrisk.ini"), ON_ON, "round %d" % round_no)
            self.assertEqual(self.m.block(), "01 01 00 00", "round %d" % round_no)


if __name__ == "__main__":
    unittest.main()
