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
                # gdiplus.dll and wtsapi32.dll, which are not KnownDLLs, are
                # delay-loaded by Ambrisk.exe and looked up at run time by the
                # setup action (tests/rsrc/check_dll_search.py).
                # ADVAPI32.dll: the stack protector's canary comes from
                # CryptGenRandom.
                ("Ambrisk.exe", "ADVAPI32.dll, GDI32.dll, KERNEL32.dll, msvcrt.dll, ole32.dll, "
                                "OLEAUT32.dll, SHELL32.dll, USER32.dll"),
                ("AmbriskCustomAct.exe", "ADVAPI32.dll, KERNEL32.dll, msvcrt.dll, ole32.dll, "
                                         "OLEAUT32.dll, SHELL32.dll, USER32.dll")]:
            with self.subTest(program=name):
                code, out, failures = check(os.path.join(BUILD, "app", name))
                self.assertEqual((code, failures), (0, []), out)
                self.assertIn("DllCharacteristics 0x8540 (DYNAMIC_BASE NX_COMPAT NO_SEH "
                              "TERMINAL_SERVER_AWARE), subsystem 2 6.1", out)
                self.assertIn("imports: " + imports + "\n", out)
                self.assertRegex(out, r"load configuration: 72 bytes, security cookie at 0x[0-9A-F]{8}, "
                                      r"0 SEH handlers\n")
                self.assertRegex(out, r"stack protector: [1-9][0-9]* checks of the security cookie; "
                                      r"control-flow guard: no\n")

    def test_the_setup_action_fits_in_64_kb(self):
        # The setup action formats with the C runtime, not with the
        # toolchain's own printf engine, which alone would take 21 KB more.
        size = os.path.getsize(os.path.join(BUILD, "app", "AmbriskCustomAct.exe"))
        self.assertLessEqual(size, 64 * 1024)


class FaultsFound(unittest.TestCase):
    def test_each_fault_is_named(self):
        cases = [
            # Linked with the shipped programs' options, with three faults,
            # and without the load-configuration directory.
            ("tests/release/hardening_probe.exe", [
                "FAIL: hardening_probe.exe: section .wx is writable and executable",
                "FAIL: hardening_probe.exe: section .text stores to fs:[0]",
                "FAIL: hardening_probe.exe: no load-configuration directory: no security cookie",
                "FAIL: hardening_probe.exe: imports from libhardening_probe_dll.dll, "
                "not a System32 DLL"]),
            # The directory and the cookie, but code built without the stack
            # protector.
            ("tests/release/load_config_probe.exe", [
                "FAIL: load_config_probe.exe: no function checks the security cookie: "
                "no stack protector"]),
            # A console program with the toolchain's default link options.
            ("tests/rsrc/rsrc_twice_probe.exe", [
                "FAIL: rsrc_twice_probe.exe: no TERMINAL_SERVER_AWARE",
                "FAIL: rsrc_twice_probe.exe: no NO_SEH",
                "FAIL: rsrc_twice_probe.exe: subsystem 3, not the graphical one",
                "FAIL: rsrc_twice_probe.exe: subsystem version 4.0, not 6.1",
                "FAIL: rsrc_twice_probe.exe: no load-configuration directory"]),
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
