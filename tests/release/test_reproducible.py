"""Reproducible builds: tools/release --check builds the work tree twice, in
two source and build folders of other names, one after the other, and finds
the two programs and the package byte for byte the same. What it reports when
a build differs, and the package step's rule for the package code, are
checked on the built files."""

import importlib.machinery
import importlib.util
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("AMBRISK_BUILD", os.path.join(REPO, "build", "windows"))
RELEASE = os.path.join(REPO, "tools", "release")
REPRODUCIBLE_MSI = os.path.join(REPO, "installer", "reproducible-msi")


def load(path, name):
    loader = importlib.machinery.SourceFileLoader(name, path)
    spec = importlib.util.spec_from_loader(name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def summary(package):
    out = subprocess.run(["msiinfo", "suminfo", package], check=True, stdout=subprocess.PIPE,
                         env=dict(os.environ, TZ="UTC"), timeout=60).stdout.decode()
    return (re.search(r"^Revision number \(UUID\): (\S+)", out, re.M).group(1),
            re.search(r"^Created: (.*)$", out, re.M).group(1))


class TwoBuilds(unittest.TestCase):
    def test_two_builds_in_other_folders_give_the_same_bytes(self):
        proc = subprocess.run([RELEASE, "--check", "-j", "4"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=1500)
        out = proc.stdout.decode("utf-8", "replace")
        self.assertEqual(proc.returncode, 0, out)
        self.assertIn("release: the two builds are identical", out)
        for name in ("Ambrisk.exe", "AmbriskCustomAct.exe", "ambrisk.msi"):
            self.assertRegex(out, r"(?m)^([0-9a-f]{64})  \1  %s$" % re.escape(name))


class BuiltPrograms(unittest.TestCase):
    def test_the_programs_carry_no_link_time(self):
        # The check's two builds share SOURCE_DATE_EPOCH, which the linker
        # would take as the time; a build without it must not carry its own.
        for name in ("Ambrisk.exe", "AmbriskCustomAct.exe"):
            with self.subTest(program=name), open(os.path.join(BUILD, "app", name), "rb") as f:
                data = f.read()
            pe, = struct.unpack_from("<I", data, 0x3C)
            self.assertEqual(struct.unpack_from("<I", data, pe + 8)[0], 0)


class WhatDiffers(unittest.TestCase):
    def setUp(self):
        self.release = load(RELEASE, "release")
        self.folder = tempfile.mkdtemp(prefix="ambrisk-differs-")
        self.addCleanup(shutil.rmtree, self.folder)

    def copies(self, source, change):
        """The built file and a copy changed by change(bytearray)."""
        first = os.path.join(self.folder, "first-" + os.path.basename(source))
        second = os.path.join(self.folder, "second-" + os.path.basename(source))
        shutil.copyfile(source, first)
        with open(source, "rb") as f:
            data = bytearray(f.read())
        change(data)
        with open(second, "wb") as f:
            f.write(data)
        return first, second

    def test_a_changed_time_stamp_and_a_changed_section_are_named(self):
        program = os.path.join(BUILD, "app", "AmbriskCustomAct.exe")

        def stamp_and_code(data):
            pe, = struct.unpack_from("<I", data, 0x3C)
            struct.pack_into("<I", data, pe + 8, 0x5F5E1000)
            data[0x1000 + 16] ^= 0xFF  # the first code section's file offset (4096 alignment)

        lines = self.release.explain("AmbriskCustomAct.exe", *self.copies(program, stamp_and_code))
        size = os.path.getsize(program)
        self.assertEqual(lines[0], "AmbriskCustomAct.exe: 4 bytes differ (%d and %d bytes long)"
                         % (size, size))
        self.assertIn("  differs: time stamp", lines)
        self.assertIn("  differs: section .text", lines)
        self.assertNotIn("  differs: section .rsrc", lines)

    @unittest.skipUnless(shutil.which("msiinfo"), "msitools is not installed")
    def test_a_changed_package_code_is_named_by_its_stream(self):
        package = os.path.join(BUILD, "installer", "ambrisk.msi")
        code, _ = summary(package)
        other = "{%s}" % ("0" * 8 + code[9:-1])

        def new_code(data):
            at = data.index(code.encode("ascii"))
            data[at:at + len(code)] = other.encode("ascii")

        lines = self.release.explain("ambrisk.msi", *self.copies(package, new_code))
        self.assertEqual([line for line in lines if "differs" in line],
                         ["  differs: stream '\\x05SummaryInformation'"])


@unittest.skipUnless(shutil.which("msiinfo"), "msitools is not installed")
class PackageCode(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ambrisk-package-code-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.package = os.path.join(self.folder, "ambrisk.msi")
        shutil.copyfile(os.path.join(BUILD, "installer", "ambrisk.msi"), self.package)

    def rewrite(self, version, epoch, *options):
        proc = subprocess.run([REPRODUCIBLE_MSI, *options, self.package, version],
                              env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode())
        with open(self.package, "rb") as f:
            return f.read()

    def test_the_code_follows_the_version_and_the_times_follow_the_epoch(self):
        first = self.rewrite("2.0.0.1", 1700000000)
        first_code, first_created = summary(self.package)
        self.assertEqual(self.rewrite("2.0.0.1", 1700000000), first, "not the same bytes again")
        self.assertRegex(first_code, r"^\{[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                     r"[0-9A-F]{12}\}$")
        self.assertEqual(first_created, "Tue Nov 14 22:13:20 2023")

        self.rewrite("2.0.0.2", 1700000000)
        self.assertNotEqual(summary(self.package)[0], first_code, "another version, the same code")
        self.rewrite("2.0.0.1", 1800000000)
        self.assertEqual(summary(self.package)[1], "Fri Jan 15 08:00:00 2027")

        # The files in the package's cabinet carry the epoch too, as DOS date
        # and time: 2027-01-15 08:00:00.
        cab = subprocess.run(["msiinfo", "extract", self.package, "ambrisk.cab"], check=True,
                             stdout=subprocess.PIPE, timeout=60).stdout
        self.assertEqual(cab[:4], b"MSCF")
        files_at, = struct.unpack_from("<I", cab, 16)
        count, = struct.unpack_from("<H", cab, 28)
        times, at = [], files_at
        for _ in range(count):
            date, time = struct.unpack_from("<HH", cab, at + 10)
            end = cab.index(b"\0", at + 16)
            times.append((cab[at + 16:end].decode(), date, time))
            at = end + 1
        self.assertEqual(sorted(times), [("AmbriskExe", 0x5E2F, 0x4000),
                                         ("CustomActExe", 0x5E2F, 0x4000)])

    def test_the_code_follows_the_content(self):
        # Two packages of one version: the same content gives the same code,
        # other content (a byte of the cabinet's data) another; and the code
        # tools/release passes for a package of signed programs is taken.
        self.rewrite("2.0.0.1", 1700000000)
        same = summary(self.package)[0]
        with open(self.package, "rb") as f:
            data = bytearray(f.read())
        data[data.index(b"MSCF") + 200] ^= 0x01
        with open(self.package, "wb") as f:
            f.write(data)
        self.rewrite("2.0.0.1", 1700000000)
        other = summary(self.package)[0]
        shutil.copyfile(os.path.join(BUILD, "installer", "ambrisk.msi"), self.package)
        self.rewrite("2.0.0.1", 1700000000)
        self.assertEqual(summary(self.package)[0], same, "the same content, another code")
        self.assertNotEqual(other, same, "other content of the same version, the same code")

        given = "{0123ABCD-4567-5890-ABCD-EF0123456789}"
        self.rewrite("2.0.0.1", 1700000000, "--package-code", given)
        self.assertEqual(summary(self.package)[0], given)
        for bad in ("0123ABCD-4567-5890-ABCD-EF0123456789", "{0123abcd-4567-5890-abcd-ef0123456789}"):
            with self.subTest(code=bad):
                proc = subprocess.run([REPRODUCIBLE_MSI, "--package-code", bad, self.package,
                                       "2.0.0.1"], stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, timeout=60)
                self.assertEqual(proc.returncode, 1)
                self.assertIn("is not a package code", proc.stdout.decode())

    def test_a_file_that_is_no_package_is_refused_and_left_alone(self):
        with open(self.package, "wb") as f:
            f.write(b"MZ not a package")
        proc = subprocess.run([REPRODUCIBLE_MSI, self.package, "2.0.0.1"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("not a compound file", proc.stdout.decode())
        with open(self.package, "rb") as f:
            self.assertEqual(f.read(), b"MZ not a package")


if __name__ == "__main__":
    unittest.main()
