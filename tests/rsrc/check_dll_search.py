#!/usr/bin/env python3
"""Checks that a shipped program lets no DLL from its own folder in.

Usage: check_dll_search.py PROGRAM.exe...

Windows resolves a program's static imports before its first instruction,
and looks for each DLL in the program's folder first, unless the DLL is on
the KnownDLLs list (HKLM\\System\\CurrentControlSet\\Control\\Session
Manager\\KnownDLLs), which it always takes from System32. A program started
from a downloads folder would load a DLL planted there under such a name.
Fails unless each image
  - imports statically only DLLs on the KnownDLLs list of every Windows the
    programs run on (7 to 11), and
  - imports SetDefaultDllDirectories from KERNEL32 and calls it with
    LOAD_LIBRARY_SEARCH_SYSTEM32 (0x800) as the first call of the function
    that makes the call (the program's entry point), so that every DLL
    loaded later (delay-loaded or looked up at run time) comes from System32.
Reads the disassembly of i686-w64-mingw32-objdump. tests/e2e's
test_planted_dll shows the same under Wine with a planted DLL.
"""

import re
import struct
import subprocess
import sys

IMPORT_DIRECTORY = 1
SEARCH_SYSTEM32 = 0x800

# The KnownDLLs that Windows 7 and Windows 10 and 11 have in common (lower
# case); ntdll.dll is loaded into every process before anything else. Not on
# it, and so never imported statically: gdiplus.dll, wtsapi32.dll, uxtheme.dll,
# version.dll, and the like.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll",
    "ntdll.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}


def static_imports(data):
    """{DLL name: {function name: virtual address of its import address
    table entry}} of the image's import directory."""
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

    imports = {}
    entry = at(directory_rva)
    while True:
        lookup, _, _, name_rva, first = struct.unpack_from("<IIIII", data, entry)
        if name_rva == 0:
            return imports
        functions = imports.setdefault(name(name_rva), {})
        index = 0
        while True:
            thunk = struct.unpack_from("<I", data, at(lookup or first) + 4 * index)[0]
            if thunk == 0:
                break
            if not thunk & 0x80000000:
                functions[name(thunk + 2)] = image_base + first + 4 * index
            index += 1
        entry += 20


def check(path):
    """The problems of one image, as FAIL lines."""
    with open(path, "rb") as handle:
        data = handle.read()
    imports = static_imports(data)
    problems = ["FAIL: %s imports %s statically, which is not a KnownDLL" % (path, dll)
                for dll in sorted(imports, key=str.lower) if dll.lower() not in KNOWN_DLLS]
    kernel32 = {dll.lower(): functions for dll, functions in imports.items()}.get("kernel32.dll", {})
    slot = kernel32.get("SetDefaultDllDirectories")
    if slot is None:
        return problems + ["FAIL: %s does not import SetDefaultDllDirectories" % path]
    return problems + first_call(path, slot)


def first_call(path, slot):
    """A FAIL line unless SetDefaultDllDirectories(0x800), whose import table
    entry is at slot, is the first call of its function."""
    listing = subprocess.run(["i686-w64-mingw32-objdump", "-d", "--no-show-raw-insn", path],
                             capture_output=True, text=True, check=True).stdout
    lines = [l for l in listing.splitlines() if re.match(r"^\s+[0-9a-f]+:\t", l)]
    instructions = [l.split("\t", 1)[1].strip() for l in lines]
    target = "*0x%x" % slot
    calls = [i for i, ins in enumerate(instructions) if ins.startswith("call") and target in ins]
    if not calls:
        return ["FAIL: %s: SetDefaultDllDirectories (slot 0x%X) is imported but never called"
                % (path, slot)]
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
            return []
        print("%s: call at %s: argument %s, %d calls before it" % (
            path, lines[i].split(":")[0].strip(), "0x800" if argument else "not 0x800",
            len(earlier)))
    return ["FAIL: %s: SetDefaultDllDirectories(0x800) is not the first call of its function"
            % path]


def main(paths):
    status = 0
    for path in paths:
        problems = check(path)
        for line in problems:
            print(line)
        if problems:
            status = 1
        else:
            print("ok: %s imports only KnownDLLs statically and calls SetDefaultDllDirectories(0x%X) "
                  "first" % (path, SEARCH_SYSTEM32))
    return status


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: check_dll_search.py PROGRAM.exe...")
    sys.exit(main(sys.argv[1:]))
