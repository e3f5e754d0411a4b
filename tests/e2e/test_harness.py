"""The harness itself: a machine that cannot start, or that ends, leaves
neither its X screen nor its folder behind; a fault line that the simulator
cannot read fails the scenario."""

import os
import subprocess
import unittest
from unittest import mock

import harness


class Leftovers(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isdir(harness.TEMPLATE), "tools/test prepares the template prefix")
        # Remember what each machine makes.
        self.roots, self.screens = [], []
        real_mkdtemp, real_screen = harness.notebook.tempfile.mkdtemp, harness.notebook.Screen

        def mkdtemp(**kwargs):
            self.roots.append(real_mkdtemp(**kwargs))
            return self.roots[-1]

        def screen():
            self.screens.append(real_screen())
            return self.screens[-1]
        for patch in (mock.patch.object(harness.notebook.tempfile, "mkdtemp", mkdtemp),
                      mock.patch.object(harness.notebook, "Screen", screen)):
            patch.start()
            self.addCleanup(patch.stop)

    def assert_nothing_left(self):
        self.assertEqual(len(self.roots), 1)
        self.assertFalse(os.path.exists(self.roots[0]), "the machine's folder is still there")
        for screen in self.screens:
            self.assertIsNotNone(screen.proc.poll(), "Xvfb still runs")

    def test_a_boot_that_times_out_leaves_nothing(self):
        real_run = subprocess.run

        def run(args, **kwargs):
            if args[0] == "wineboot":
                raise subprocess.TimeoutExpired(args, kwargs.get("timeout"))
            return real_run(args, **kwargs)
        with mock.patch.object(harness.notebook.subprocess, "run", run):
            with self.assertRaises(subprocess.TimeoutExpired):
                harness.Machine()
        self.assertEqual(len(self.screens), 1, "the screen was not started before the boot")
        self.assert_nothing_left()

    def test_a_screen_that_does_not_start_leaves_nothing(self):
        def screen():
            raise RuntimeError("Xvfb did not start")
        with mock.patch.object(harness.notebook, "Screen", screen):
            with self.assertRaises(RuntimeError):
                harness.Machine()
        self.assert_nothing_left()

    def test_close_ends_the_screen_and_removes_the_folder(self):
        m = harness.Machine()
        self.assertTrue(os.path.isdir(m.prefix))
        self.assertEqual(m.double_click_time(), 500)  # Wine's default: no setting carried over
        m.close()
        self.assert_nothing_left()


class IgnoredFaults(unittest.TestCase):
    def test_a_mistyped_fault_fails_the_scenario(self):
        m = harness.Machine(faults=["put 0x8000400G count=1"])
        self.addCleanup(m.close)
        code, _ = m.run("-uninstall", exe=harness.SETUP_EXE)
        self.assertEqual(code, 0)
        self.assertIn("fault ignored put 0x8000400G count=1", m.ignored_faults())
        with self.assertRaisesRegex(AssertionError, "ignored these fault lines"):
            harness.assert_no_ignored_faults(self, m)

    def test_a_fault_it_reads_passes(self):
        m = harness.Machine(faults=["put 0x80004005 count=1"])
        self.addCleanup(m.close)
        m.run("-uninstall", exe=harness.SETUP_EXE)
        self.assertTrue(m.calls(), "the setup action did not reach the simulator")
        harness.assert_no_ignored_faults(self, m)


if __name__ == "__main__":
    unittest.main()
