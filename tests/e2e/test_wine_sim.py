"""tools/wine-sim as a user runs it by hand: it says at once when a program
with windows has no screen, prints what the program logged when it ends
(and where the log is, when the prefix stays), and keeps each --machine in
its own prefix and state folder."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import AMBRISK_EXE, REPO, WINE_SIM
from xvfb_screen import Screen

# A model of the sibling product: the tray application logs why it does
# not run and ends at once.
SIBLING = ("--block", "01 01 00 00", "--baseboard", "9D41")
SIBLING_LINE = "This is Kelvane supported system. Cannot use Ambrisk. Use Kelvane instead."
NO_SCREEN = "wine-sim: warning: no screen"


def wine_sim(*args, display=None):
    """Runs tools/wine-sim to its end; gives (exit code, stderr)."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    run = subprocess.run([WINE_SIM, *args], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
    return run.returncode, run.stderr.decode("utf-8", "replace")


class Screens(unittest.TestCase):
    def test_a_program_with_windows_and_no_screen_is_warned_about_before_it_runs(self):
        for program in (AMBRISK_EXE, "--logon"):
            with self.subTest(program=program):
                args = ["--logon"] if program == "--logon" else [*SIBLING, "--", program]
                _, err = wine_sim(*args)
                self.assertIn(NO_SCREEN, err)
                if program == AMBRISK_EXE:
                    self.assertLess(err.index(NO_SCREEN), err.index(SIBLING_LINE),
                                    "the warning came only after the run")

    def test_a_screen_gives_no_warning(self):
        screen = Screen()
        self.addCleanup(screen.close)
        code, err = wine_sim(*SIBLING, "--", AMBRISK_EXE, display=screen.display)
        self.assertEqual(code, 0, err)
        self.assertNotIn(NO_SCREEN, err)


class Logs(unittest.TestCase):
    def test_the_log_of_a_temporary_prefix_is_printed(self):
        code, err = wine_sim(*SIBLING, "--", AMBRISK_EXE)
        self.assertEqual(code, 0, err)
        self.assertIn("wine-sim: the program's log (removed with the prefix):", err)
        self.assertRegex(err, r"\n  \[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] " + re.escape(SIBLING_LINE))

    def test_a_kept_prefix_names_its_log_and_prints_only_the_new_lines(self):
        root = tempfile.mkdtemp(prefix="ambrisk-wine-sim-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        prefix = os.path.join(root, "prefix")
        args = ("--prefix", prefix, "--state", os.path.join(root, "state"), *SIBLING,
                "--", AMBRISK_EXE)
        wine_sim(*args)
        code, err = wine_sim(*args)
        self.assertEqual(code, 0, err)
        match = re.search(r"wine-sim: the program's log: (.*Ambrisk\.log):\n", err)
        self.assertIsNotNone(match, err)
        self.assertTrue(match.group(1).startswith(prefix + "/drive_c/users/"), match.group(1))
        self.assertEqual(err.count(SIBLING_LINE), 1, "lines of the run before printed again:\n" + err)
        with open(match.group(1), "rb") as f:
            self.assertEqual(f.read().count(SIBLING_LINE.encode()), 2)


class Machines(unittest.TestCase):
    def test_each_machine_has_its_own_prefix_and_state_that_stay(self):
        names = ["test-wine-sim-%d-%s" % (os.getpid(), n) for n in ("a", "b")]
        for name in names:
            self.addCleanup(shutil.rmtree, os.path.join(REPO, "build", "sim", name), ignore_errors=True)
        seen = {}
        for name in names + names[:1]:
            code, err = wine_sim("--machine", name, *SIBLING, "--", AMBRISK_EXE)
            self.assertEqual(code, 0, err)
            paths = re.search(r"wine-sim: prefix=(\S+) state=(\S+)", err).groups()
            self.assertEqual(seen.setdefault(name, paths), paths, "a machine moved")
            for path in paths:
                self.assertTrue(os.path.isdir(path), path)
                self.assertIn(os.path.join("build", "sim", name), path)
        self.assertNotEqual(seen[names[0]], seen[names[1]])

    def test_a_machine_name_that_is_a_path_is_refused(self):
        for name in ("../elsewhere", "a/b", ".."):
            with self.subTest(name=name):
                code, err = wine_sim("--machine", name, "--", AMBRISK_EXE)
                self.assertEqual(code, 2)
                self.assertIn("--machine wants a plain name", err)


if __name__ == "__main__":
    unittest.main()
