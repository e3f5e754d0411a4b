"""One version: the project line of the top-level CMakeLists.txt is the only
place the number is written; the built programs' version blocks, the tray
application's manifest and the package carry it."""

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
SKIPPED_FOLDERS = {".git", "build", "__pycache__"}


def project_version(root=REPO):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"^project\(\s*\S+\s+VERSION\s+(\d+)\.(\d+)\.(\d+)\.(\d+)\b", f.read(), re.M)
    assert match, "no four-field VERSION in the project line"
    return tuple(int(n) for n in match.groups())


def written_by_hand(root, version):
    """(path, line number, line) of every place in the tree, the project line
    left out, where the version is written as a.b.c.d or a,b,c,d."""
    dotted = r"\.".join(str(n) for n in version)
    commas = r"\s*,\s*".join(str(n) for n in version)
    pattern = re.compile(r"(?<![\d.])(?:%s|%s)(?!\d|\.\d)" % (dotted, commas))
    found = []
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if f not in SKIPPED_FOLDERS)
        for name in sorted(files):
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            if b"\0" in data:
                continue  # not text
            relative = os.path.relpath(path, root)
            for number, line in enumerate(data.decode("utf-8", "replace").splitlines(), 1):
                if pattern.search(line):
                    if relative == "CMakeLists.txt" and line.startswith("project("):
                        continue
                    found.append((relative, number, line.strip()))
    return found


def version_resource(path):
    """(file version, product version) of the fixed part and the FileVersion
    and ProductVersion strings of a program's version block."""
    with open(path, "rb") as f:
        data = f.read()
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    assert fixed >= 0, "no fixed file information in %s" % path
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", data, fixed + 8)

    def fields(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    def string(key):
        at = data.find(key.encode("utf-16-le") + b"\0\0", fixed)
        assert at >= 0, "no %s string in %s" % (key, path)
        at = (at + 2 * len(key) + 2 + 3) & ~3
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")

    return (fields(file_ms, file_ls), fields(product_ms, product_ls),
            string("FileVersion"), string("ProductVersion"))


def package_property(package, name):
    out = subprocess.run(["msiinfo", "export", package, "Property"], check=True,
                         stdout=subprocess.PIPE, timeout=60).stdout.decode()
    return re.search(r"^%s\t(.*?)\r?$" % name, out, re.M).group(1)


class OneVersion(unittest.TestCase):
    def test_the_number_is_written_only_in_the_project_line(self):
        self.assertEqual(written_by_hand(REPO, project_version()), [])

    def test_a_number_written_by_hand_is_found(self):
        root = tempfile.mkdtemp(prefix="ambrisk-version-")
        self.addCleanup(shutil.rmtree, root)
        files = {
            "CMakeLists.txt": "project(P VERSION 3.1.4.1 LANGUAGES C)\n",
            "a.rc": "FILEVERSION 3,1,4,1\n PRODUCTVERSION 3, 1, 4, 1\n",
            "b.md": "Version 3.1.4.1 of the product.\nNot 13.1.4.1, 3.1.4.10 or 3.1.4.1.2.\n",
            "c.manifest": '<assemblyIdentity version="3.1.4.1"/>\n',
            "build/out.txt": "3.1.4.1\n",
            "art.bin": "3.1.4.1\0",
        }
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        version = project_version(root)
        self.assertEqual(version, (3, 1, 4, 1))
        self.assertEqual([(p, n) for p, n, _ in written_by_hand(root, version)],
                         [("a.rc", 1), ("a.rc", 2), ("b.md", 1), ("c.manifest", 1)])


class BuiltVersion(unittest.TestCase):
    def setUp(self):
        self.version = ".".join(str(n) for n in project_version())

    def test_the_programs_carry_the_project_version(self):
        for name in ("Ambrisk.exe", "AmbriskCustomAct.exe"):
            with self.subTest(program=name):
                self.assertEqual(version_resource(os.path.join(BUILD, "app", name)),
                                 (self.version,) * 4)

    def test_the_manifest_carries_the_project_version(self):
        with open(os.path.join(BUILD, "app", "Ambrisk.exe"), "rb") as f:
            data = f.read()
        identity = re.search(rb'<assemblyIdentity type="win32" name="Norvane\.Ambrisk" '
                             rb'version="([^"]*)"', data)
        self.assertIsNotNone(identity, "no assembly identity in the manifest")
        self.assertEqual(identity.group(1).decode(), self.version)

    @unittest.skipUnless(shutil.which("msiinfo"), "msitools is not installed")
    def test_the_package_carries_the_project_version(self):
        package = os.path.join(BUILD, "installer", "ambrisk.msi")
        previous = os.path.join(BUILD, "installer", "ambrisk-previous.msi")
        self.assertEqual(package_property(package, "ProductVersion"), self.version)
        self.assertNotEqual(package_property(package, "ProductCode"),
                            package_property(previous, "ProductCode"))


if __name__ == "__main__":
    unittest.main()
