#!/usr/bin/env python3
"""Checks that an elevated program restricts its DLL search before anything else.

Usage: check_dll_search.py PROGRAM.exe

Fails unless the image imports SetDefaultDllDirectories from KERNEL32 and
its code calls it with LOAD_LIBRARY_SEARCH_SYSTEM32 (0x800) as the first call
of the function that makes the call (the program's entry point). Under Wine
a planted DLL shows nothing, as every later load is a static import or a full
path, so the built image is what can be checked. Reads the disassembly of
i686-w64-mingw32-objdump.
"""

import re
import struct
import subprocess
import sys

IMPORT_DIRECTORY = 1
SEARCH_SYSTEM32 = 0x800


def import_slot(data, dll, function):
    """The virtual address of the import address table entry of function."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    image_base = struct.unpack_from("<I", data, optional + 28)[0]
    directory_rva = struct.unpack_from("<I", data, optional + 96 + 8 * IMPORT_DIRECTORY)[0]
    table = optional + optional_size
    spans = []
    for i in range(sections):
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        spans.append((rva, max(size, raw_size), raw))

    def at(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA 0x%X outside the sections" % rva)

    def name(rva):
        off = at(rva)
        return data[off:data.index(b"\0", off)].decode("ascii")

    entry = at(directory_rva)
    while True:
        lookup, _, _, name_rva, first = struct.unpack_from("<IIIII", data, entry)
        if name_rva == 0:
            return None
        if name(name_rva).lower() == dll.lower():
            index = 0
            while True:
                thunk = struct.unpack_from("<I", data, at(lookup or first) + 4 * index)[0]
                if thunk == 0:
                    break
                if not thunk & 0x80000000 and name(thunk + 2) == function:
                    return image_base + first + 4 * index
                index += 1
        entry += 20


def main(path):
    with open(path, "rb") as handle:
        data = handle.read()
    slot = import_slot(data, "KERNEL32.dll", "SetDefaultDllDirectories")
    if slot is None:
        print("FAIL: %s does not import SetDefaultDllDirectories" % path)
        return 1
    listing = subprocess.run(["i686-w64-mingw32-objdump", "-d", "--no-show-raw-insn", path],
                             capture_output=True, text=True, check=True).stdout
    lines = [l for l in listing.splitlines() if re.match(r"^\s+[0-9a-f]+:\t", l)]
    instructions = [l.split("\t", 1)[1].strip() for l in lines]
    target = "*0x%x" % slot
    calls = [i for i, ins in enumerate(instructions) if ins.startswith("call") and target in ins]
    if not calls:
        print("FAIL: SetDefaultDllDirectories (slot 0x%X) is imported but never called" % slot)
        return 1
    for i in calls:
        # The instructions of the enclosing function before the call: back to
        # the previous function's return or the padding between functions.
        start = i
        while start > 0 and not re.match(r"^(ret|int3|nop|xchg\s+%ax,%ax|lea\s+0x0)",
                                         instructions[start - 1]):
            start -= 1
        before = instructions[start:i]
        argument = any(re.search(r"\$0x%x\b" % SEARCH_SYSTEM32, ins) for ins in before)
        earlier = [ins for ins in before if ins.startswith("call")]
        if argument and not earlier:
            print("ok: SetDefaultDllDirectories(0x%X) is the first call of its function" %
                  SEARCH_SYSTEM32)
            return 0
        print("call at %s: argument %s, %d calls before it" % (lines[i].split(":")[0].strip(),
              "0x800" if argument else "not 0x800", len(earlier)))
    print("FAIL: SetDefaultDllDirectories(0x800) is not the first call of its function")
    return 1


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check_dll_search.py PROGRAM.exe")
    sys.exit(main(sys.argv[1]))
