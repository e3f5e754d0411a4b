"""fanless-check on the committed tables: they are what make-tables writes,
and each gets its answer, its reason and its exit code."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(HERE, "tables")
TOOL = os.environ.get("FANLESS_CHECK", "fanless-check")


def check(*args):
    proc = subprocess.run([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode()


class Tables(unittest.TestCase):
    def test_committed_tables_are_the_generators(self):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([sys.executable, os.path.join(HERE, "make-tables"), folder], check=True)
            made = sorted(os.listdir(folder))
            self.assertEqual(made, sorted(os.listdir(TABLES)))
            for name in made:
                with open(os.path.join(folder, name), "rb") as a, open(os.path.join(TABLES, name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), name)


class Answers(unittest.TestCase):
    def test_each_table(self):
        cases = [
            (["fanless.bin"], 0, "fanless: build identifier BUILDID#18WW10, no cooling device\n"),
            (["cooling-device.bin"], 1, "not fanless: build identifier BUILDID#18WW10, a cooling device\n"),
            (["older-build.bin"], 1, "not fanless: build identifier BUILDID#17WW1-3 is of an older build\n"),
            (["no-build-id.bin"], 1, "not fanless: no build identifier of a recent build, no cooling device\n"),
            (["cooling-behind-end.bin"], 0, "fanless: build identifier BUILDID#21, no cooling device\n"),
            (["cut-short.bin"], 1, "not fanless: no build identifier of a recent build, no cooling device\n"),
            (["--bare", "fanless.dmi"], 0, "fanless: build identifier BUILDID#20, no cooling device\n"),
            # The same bytes in the other form: the first eight bytes are taken
            # for a header, the walk finds nothing it knows.
            (["fanless.dmi"], 1, "not fanless: no build identifier of a recent build, no cooling device\n"),
        ]
        for args, code, out in cases:
            with self.subTest(args=args):
                path_args = args[:-1] + [os.path.join(TABLES, args[-1])]
                self.assertEqual(check(*path_args)[:2], (code, out))

    def test_unreadable_file_and_wrong_usage(self):
        code, out, err = check(os.path.join(TABLES, "missing.bin"))
        self.assertEqual((code, out), (2, ""))
        self.assertIn("cannot read", err)
        for args in [[], ["--bare"], ["--raw", "x"], ["a", "b"]]:
            with self.subTest(args=args):
                self.assertEqual(check(*args)[0], 2)


if __name__ == "__main__":
    unittest.main()
