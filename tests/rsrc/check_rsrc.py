#!/usr/bin/env python3
"""Checks the resources linked into a Windows program.

Usage: check_rsrc.py PROGRAM.exe

Reads the image's resource directory (type, name, language) and fails when
  - a resource (type, name, language) is listed more than once, or
  - the resource section holds bytes that neither the directory nor a
    resource it lists uses (beyond the few bytes of alignment between
    entries), as when a resource script's content is linked twice and the
    linker keeps only one copy in the directory.
Prints the sections of the image and the resources by type either way.
Exit status: 0 when the resources are sound, 1 when not, 2 when the file is
not a PE image this can read.
"""

import collections
import struct
import sys

RESOURCE_DIRECTORY = 2  # index in the optional header's data directories
# Resource data and directory tables start on boundaries of 8 (data) or 4
# (tables) bytes; less than this between two items is alignment.
PADDING = 8

TYPE_NAMES = {
    1: "CURSOR", 2: "BITMAP", 3: "ICON", 4: "MENU", 5: "DIALOG", 6: "STRING",
    7: "FONTDIR", 8: "FONT", 9: "ACCELERATOR", 10: "RCDATA", 11: "MESSAGETABLE",
    12: "GROUP_CURSOR", 14: "GROUP_ICON", 16: "VERSION", 17: "DLGINCLUDE",
    19: "PLUGPLAY", 20: "VXD", 21: "ANICURSOR", 22: "ANIICON", 23: "HTML", 24: "MANIFEST",
}


class BadImage(Exception):
    pass


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise BadImage("no DOS header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise BadImage("no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = self.u16(optional)
        if magic == 0x10B:
            directories = optional + 96
        elif magic == 0x20B:
            directories = optional + 112
        else:
            raise BadImage("unknown optional header 0x%X" % magic)
        count = self.u32(directories - 4)
        self.pe, self.optional, self.directories, self.directory_count = pe, optional, directories, count
        if count <= RESOURCE_DIRECTORY:
            self.resource_rva = self.resource_size = 0
        else:
            self.resource_rva, self.resource_size = struct.unpack_from(
                "<II", data, directories + 8 * RESOURCE_DIRECTORY)
        self.sections = []
        self.section_flags = []  # the sections' characteristics, in the same order
        table = optional + optional_size
        for i in range(sections):
            name, vsize, va, rsize, roff = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("ascii", "replace"), vsize, va, rsize, roff))
            self.section_flags.append(self.u32(table + 40 * i + 36))

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def section_of(self, rva):
        for s in self.sections:
            if s[2] <= rva < s[2] + max(s[1], s[3]):
                return s
        return None

    def offset_of(self, rva, length):
        s = self.section_of(rva)
        if s is None or rva + length > s[2] + s[3]:
            raise BadImage("RVA 0x%X (+%d) is not in the file" % (rva, length))
        return s[4] + rva - s[2]


def type_name(t):
    if isinstance(t, str):
        return t
    return TYPE_NAMES.get(t, str(t))


class Resources:
    """The resource directory: every (type, name, language) entry with its
    data, and every byte range the directory and the data occupy, relative to
    the directory's start."""

    def __init__(self, image):
        self.image = image
        self.base = image.resource_rva
        self.entries = []  # ((type, name, language), size)
        self.used = []     # (start, length)
        self.problems = []
        self._tables = set()
        if self.base:
            self._table(0, ())

    def _read(self, relative, length):
        offset = self.image.offset_of(self.base + relative, length)
        return self.image.data[offset:offset + length]

    def _name(self, relative):
        length = struct.unpack("<H", self._read(relative, 2))[0]
        self.used.append((relative, 2 + 2 * length))
        return self._read(relative + 2, 2 * length).decode("utf-16-le", "replace")

    def _table(self, relative, path):
        if relative in self._tables:
            self.problems.append("directory table at 0x%X is reached twice" % relative)
            return
        self._tables.add(relative)
        named, numbered = struct.unpack("<12xHH", self._read(relative, 16))
        count = named + numbered
        self.used.append((relative, 16 + 8 * count))
        seen = set()
        for i in range(count):
            key, target = struct.unpack("<II", self._read(relative + 16 + 8 * i, 8))
            name = self._name(key & 0x7FFFFFFF) if key & 0x80000000 else key
            if name in seen:
                self.problems.append("%s is listed twice in one directory table" %
                                     describe(path + (name,)))
            seen.add(name)
            if target & 0x80000000:
                if len(path) >= 2:
                    self.problems.append("%s: directory deeper than type, name, language" %
                                         describe(path + (name,)))
                    continue
                self._table(target & 0x7FFFFFFF, path + (name,))
            else:
                if len(path) != 2:
                    self.problems.append("%s: data outside the type, name, language levels" %
                                         describe(path + (name,)))
                self.used.append((target, 16))
                rva, size = struct.unpack("<II", self._read(target, 8))
                self.used.append((rva - self.base, size))
                self.entries.append((path + (name,), size))

    def unused(self, extent):
        """Byte ranges of [0, extent) that nothing uses, alignment left out."""
        gaps = []
        position = 0
        for start, length in sorted(self.used) + [(extent, 0)]:
            if start > position:
                gap = start - position
                if gap >= PADDING or (start < extent and start % 4):
                    gaps.append((position, gap))
            position = max(position, start + length)
        return gaps


def describe(path):
    parts = []
    for level, value in zip(("type", "name", "language"), path):
        if level == "type":
            parts.append(type_name(value))
        elif level == "language" and isinstance(value, int):
            parts.append("0x%04X" % value)
        else:
            parts.append(str(value))
    return "/".join(parts)


def check(path):
    with open(path, "rb") as f:
        image = Image(f.read())
    print("%s: %d bytes" % (path, len(image.data)))
    print("  %-8s %10s %10s" % ("section", "size", "in file"))
    for name, vsize, _, rsize, _ in image.sections:
        print("  %-8s %10d %10d" % (name, vsize, rsize))

    problems = []
    if not image.resource_rva:
        print("  no resources")
        return problems
    resources = Resources(image)
    problems += resources.problems

    counts = collections.Counter(key for key, _ in resources.entries)
    for key, n in sorted(counts.items(), key=lambda kv: describe(kv[0])):
        if n > 1:
            problems.append("%s is linked %d times" % (describe(key), n))

    # The extent of the resources: the data directory's size, or the whole of
    # a section of their own when that is larger.
    extent = image.resource_size
    section = image.section_of(image.resource_rva)
    if section is not None and section[0] == ".rsrc":
        extent = max(extent, section[2] + section[1] - image.resource_rva)
    gaps = resources.unused(extent)
    if gaps:
        problems.append("%d bytes of the resource section are used by no resource "
                        "(largest: %d bytes at +0x%X)" % (sum(g[1] for g in gaps),
                                                         max(g[1] for g in gaps),
                                                         max(gaps, key=lambda g: g[1])[0]))

    by_type = collections.OrderedDict()
    for key, size in sorted(resources.entries, key=lambda e: describe(e[0])):
        n, total = by_type.get(type_name(key[0]), (0, 0))
        by_type[type_name(key[0])] = (n + 1, total + size)
    data = sum(size for _, size in resources.entries)
    print("  %-12s %6s %10s" % ("resources", "count", "bytes"))
    for name, (n, total) in by_type.items():
        print("  %-12s %6d %10d" % (name, n, total))
    print("  %-12s %6d %10d (directory and alignment %d, section %d)" %
          ("all", len(resources.entries), data, extent - data, extent))
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        problems = check(sys.argv[1])
    except (OSError, BadImage, struct.error) as e:
        print("check_rsrc: %s: %s" % (sys.argv[1], e), file=sys.stderr)
        return 2
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
