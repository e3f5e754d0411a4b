"""One version: the project line of the top-level CMakeLists.txt is the only
place the number is written; the built programs' version blocks, the tray
application's manifest, the About window's version line in every language
and the package carry it."""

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


STRINGS_SOURCE = os.path.join("app", "resources", "strings", "strings.tsv")


def short_version_in_strings(root, version):
    """(line number, line) of every text of the strings source that writes the
    major.minor version by hand instead of {version}."""
    short = r"(?<![\d.])%d\.%d(?!\d|\.\d)" % version[:2]
    with open(os.path.join(root, STRINGS_SOURCE), encoding="utf-8") as f:
        return [(n, line.rstrip("\n")) for n, line in enumerate(f, 1)
                if not line.startswith("#") and re.search(short, line)]


def version_lines(path):
    """{language: string 127} of every string table of a program."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    directories = optional + (96 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 112)
    base = struct.unpack_from("<I", data, directories + 8 * 2)[0]  # the resource directory
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def at(rva):
        for vsize, va, rsize, raw in spans:
            if va <= rva < va + max(vsize, rsize):
                return raw + rva - va
        raise AssertionError("RVA 0x%X is not in %s" % (rva, path))

    def entries(relative):
        named, numbered = struct.unpack_from("<12xHH", data, at(base + relative))
        for i in range(named + numbered):
            yield struct.unpack_from("<II", data, at(base + relative) + 16 + 8 * i)

    def find(relative, wanted):
        for key, target in entries(relative):
            if key == wanted and target & 0x80000000:
                return target & 0x7FFFFFFF
        raise AssertionError("no resource %d in %s" % (wanted, path))

    block = find(find(0, 6), 127 // 16 + 1)  # RT_STRING, the block of 112-127
    lines = {}
    for language, target in entries(block):
        rva, size = struct.unpack_from("<II", data, at(base + target))
        offset = at(rva)
        for _ in range(127 % 16):
            offset += 2 + 2 * struct.unpack_from("<H", data, offset)[0]
        length = struct.unpack_from("<H", data, offset)[0]
        lines[language] = data[offset + 2:offset + 2 + 2 * length].decode("utf-16-le")
    return lines


def package_property(package, name):
    out = subprocess.run(["msiinfo", "export", package, "Property"], check=True,
                         stdout=subprocess.PIPE, timeout=60).stdout.decode()
    return re.search(r"^%s\t(.*?)\r?$" % name, out, re.M).group(1)


class OneVersion(unittest.TestCase):
    def test_the_number_is_written_only_in_the_project_line(self):
        self.assertEqual(written_by_hand(REPO, project_version()), [])

    def test_the_version_line_takes_its_number_from_the_build(self):
        self.assertEqual(short_version_in_strings(REPO, project_version()), [])

    def test_a_version_line_typed_by_hand_is_found(self):
        root = tempfile.mkdtemp(prefix="ambrisk-version-")
        self.addCleanup(shutil.rmtree, root)
        os.makedirs(os.path.join(root, os.path.dirname(STRINGS_SOURCE)))
        with open(os.path.join(root, STRINGS_SOURCE), "w", encoding="utf-8") as f:
            f.write("# 3.1 in a comment\nlang\tid\ttext\nen-US\t127\tVersion {version}\n"
                    "de\t127\tVersion 3.1\nfr\t127\tVersion 13.1 3.10 3.1.5\n")
        self.assertEqual(short_version_in_strings(root, (3, 1, 4, 1)), [(4, "de\t127\tVersion 3.1")])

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

    def test_every_version_line_shows_the_project_version(self):
        short = "%d.%d" % project_version()[:2]
        lines = version_lines(os.path.join(BUILD, "app", "Ambrisk.exe"))
        self.assertGreaterEqual(len(lines), 39)
        for language, line in sorted(lines.items()):
            with self.subTest(language="0x%04X" % language, line=line):
                self.assertEqual(re.findall(r"\d+(?:\.\d+)*", line), [short])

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
