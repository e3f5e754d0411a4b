"""The hardening of the two shipped programs, read from the built files by
check_pe.py, and the faults that check finds in programs built to have
them."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("AMBRISK_BUILD", os.path.join(HERE, "..", "..", "build", "windows"))
CHECK = os.path.join(HERE, "check_pe.py")


def check(*paths):
    proc = subprocess.run([sys.executable, CHECK, *paths], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)
    out = proc.stdout.decode("utf-8", "replace")
    return proc.returncode, out, [line for line in out.splitlines() if line.startswith("FAIL: ")]


class ShippedPrograms(unittest.TestCase):
    def test_both_programs_are_hardened(self):
        for name, imports in [
                ("Ambrisk.exe", "GDI32.dll, gdiplus.dll, KERNEL32.dll, msvcrt.dll, ole32.dll, "
                                "OLEAUT32.dll, SHELL32.dll, USER32.dll, WTSAPI32.dll"),
                ("AmbriskCustomAct.exe", "ADVAPI32.dll, KERNEL32.dll, msvcrt.dll, ole32.dll, "
                                         "OLEAUT32.dll, SHELL32.dll, USER32.dll, WTSAPI32.dll")]:
            with self.subTest(program=name):
                code, out, failures = check(os.path.join(BUILD, "app", name))
                self.assertEqual((code, failures), (0, []), out)
                self.assertIn("DllCharacteristics 0x8540 (DYNAMIC_BASE NX_COMPAT NO_SEH "
                              "TERMINAL_SERVER_AWARE), subsystem 2 6.1", out)
                self.assertIn("imports: " + imports + "\n", out)

    def test_the_setup_action_fits_in_64_kb(self):
        # The setup action formats with the C runtime, not with the
        # toolchain's own printf engine, which alone would take 21 KB more.
        size = os.path.getsize(os.path.join(BUILD, "app", "AmbriskCustomAct.exe"))
        self.assertLessEqual(size, 64 * 1024)


class FaultsFound(unittest.TestCase):
    def test_each_fault_is_named(self):
        cases = [
            # Linked with the shipped programs' options, with three faults.
            ("tests/release/hardening_probe.exe", [
                "FAIL: hardening_probe.exe: section .wx is writable and executable",
                "FAIL: hardening_probe.exe: section .text stores to fs:[0]",
                "FAIL: hardening_probe.exe: imports from libhardening_probe_dll.dll, "
                "not a System32 DLL"]),
            # A console program with the toolchain's default link options.
            ("tests/rsrc/rsrc_twice_probe.exe", [
                "FAIL: rsrc_twice_probe.exe: no TERMINAL_SERVER_AWARE",
                "FAIL: rsrc_twice_probe.exe: no NO_SEH",
                "FAIL: rsrc_twice_probe.exe: subsystem 3, not the graphical one",
                "FAIL: rsrc_twice_probe.exe: subsystem version 4.0, not 6.1"]),
        ]
        for program, expected in cases:
            with self.subTest(program=program):
                code, out, failures = check(os.path.join(BUILD, program))
                self.assertEqual(code, 1, out)
                self.assertEqual(len(failures), len(expected), out)
                for start in expected:
                    self.assertTrue(any(line.startswith(start) for line in failures),
                                    "%r\n%s" % (start, out))

    def test_a_file_that_is_no_image_is_refused(self):
        code, out, _ = check(os.path.join(HERE, "check_pe.py"))
        self.assertEqual(code, 2, out)
        self.assertIn("no DOS header", out)


if __name__ == "__main__":
    unittest.main()
