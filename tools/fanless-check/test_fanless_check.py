"""fanless-check on the committed tables: they are what make-tables writes,
and each gets its answer, its reason and its exit code; a file in the other
form, a file too short for its form and a file that cannot be read are
refused with exit code 2 and a message that says why."""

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
            (["--bare", "fanless.dmi"], 0, "fanless: build identifier BUILDID#20, no cooling device\n"),
        ]
        for args, code, out in cases:
            with self.subTest(args=args):
                path_args = args[:-1] + [os.path.join(TABLES, args[-1])]
                self.assertEqual(check(*path_args)[:2], (code, out))

    def test_file_in_the_other_form_is_refused_with_the_form_it_wants(self):
        dump = "is not a dump with the 8-byte header"
        bare = "is not a file of SMBIOS structures only"
        cases = [
            # A bare table without --bare: its first eight bytes give no
            # header's length that fits the file.
            (["fanless.dmi"], dump + " (as the firmware table provider delivers it): the header "
             "gives 0 bytes of structures, 63 follow it (a file of the structures only, as "
             "/sys/firmware/dmi/tables/DMI, wants --bare)"),
            # A dump whose header gives more than the file holds.
            (["cut-short.bin"], dump + " (as the firmware table provider delivers it): the header "
             "gives 4096 bytes of structures, 62 follow it"),
            # A dump with --bare: its header's length fits the file.
            (["--bare", "fanless.bin"], bare + " (as /sys/firmware/dmi/tables/DMI): it does not "
             "start with a structure; it is a dump with the 8-byte header: leave out --bare"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                path_args = args[:-1] + [os.path.join(TABLES, args[-1])]
                code, out, err = check(*path_args)
                self.assertEqual((code, out), (2, ""))
                self.assertIn(message, err)

    def test_short_files_are_refused_in_either_form(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                ([], b"", "is not a dump with the 8-byte header (as the firmware table provider "
                 "delivers it): it holds 0 bytes"),
                ([], b"\0\3\4\0", "it holds 4 bytes"),
                (["--bare"], b"", "is not a file of SMBIOS structures only"),
                (["--bare"], b"\x01\x1b\x01", "is not a file of SMBIOS structures only"),
            ]
            for i, (option, data, message) in enumerate(cases):
                with self.subTest(option=option, data=data):
                    path = os.path.join(folder, "t%d" % i)
                    with open(path, "wb") as f:
                        f.write(data)
                    code, out, err = check(*option, path)
                    self.assertEqual((code, out), (2, ""))
                    self.assertIn(message, err)

    def test_unreadable_file_says_why_and_wrong_usage(self):
        cases = [
            (os.path.join(TABLES, "missing.bin"), "cannot read %s: No such file or directory" %
             os.path.join(TABLES, "missing.bin")),
            (TABLES, "cannot read %s: Is a directory" % TABLES),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                code, out, err = check(path)
                self.assertEqual((code, out), (2, ""))
                self.assertIn(message, err)
        for args in [[], ["--bare"], ["--raw", "x"], ["a", "b"]]:
            with self.subTest(args=args):
                self.assertEqual(check(*args)[0], 2)


if __name__ == "__main__":
    unittest.main()
