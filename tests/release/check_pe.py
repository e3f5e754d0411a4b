#!/usr/bin/env python3
"""Checks the hardening of a shipped Windows program.

Usage: check_pe.py PROGRAM.exe...

Reads each image's headers, sections and imports and fails when
  - DllCharacteristics lacks DYNAMIC_BASE, NX_COMPAT, TERMINAL_SERVER_AWARE
    or NO_SEH, or the image has no base relocations to move it with (or says
    they were stripped);
  - it is not a graphical-subsystem program for subsystem version 6.1
    (Windows 7);
  - a section is both writable and executable;
  - it imports (directly or delay-loaded) from a DLL that is not one of
    Windows' own in System32;
  - an executable section stores to fs:[0], the head of the thread's SEH
    chain: the image registers a handler, which NO_SEH forbids;
  - it has no load-configuration directory, or one without a security
    cookie in a writable section, or with an SEH handler table (NO_SEH says
    there is none);
  - no function of an executable section checks the security cookie before
    it returns (sub, xor or cmp of a register with it): the code is not
    built with the stack protector, whose canary the cookie is.
Prints each image's flags either way, with the control-flow guard's
(GUARD_CF), which the GNU toolchain does not emit and which is not required. Exit status: 0 when every image is
sound, 1 when not, 2 when a file is not a PE image this can read.
"""

import os
import re
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "rsrc"))
from check_rsrc import BadImage, Image  # noqa: E402

DLL_CHARACTERISTICS = {
    0x0040: "DYNAMIC_BASE", 0x0080: "FORCE_INTEGRITY", 0x0100: "NX_COMPAT",
    0x0200: "NO_ISOLATION", 0x0400: "NO_SEH", 0x0800: "NO_BIND", 0x1000: "APPCONTAINER",
    0x2000: "WDM_DRIVER", 0x4000: "GUARD_CF", 0x8000: "TERMINAL_SERVER_AWARE",
}
REQUIRED = ("DYNAMIC_BASE", "NX_COMPAT", "TERMINAL_SERVER_AWARE", "NO_SEH")
RELOCS_STRIPPED = 0x0001
SUBSYSTEM_GUI = 2
SUBSYSTEM_VERSION = (6, 1)
MEM_EXECUTE, MEM_WRITE = 0x20000000, 0x80000000
IMPORT_DIRECTORY, RELOC_DIRECTORY, LOAD_CONFIG_DIRECTORY, DELAY_IMPORT_DIRECTORY = 1, 5, 10, 13
# Offsets in the 32-bit load-configuration directory.
LOAD_CONFIG_SECURITY_COOKIE, LOAD_CONFIG_SE_HANDLER_TABLE, LOAD_CONFIG_SE_HANDLER_COUNT = 0x3C, 0x40, 0x44

# DLLs of Windows 7 and later that live in System32 (lower case).
SYSTEM32 = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll", "gdi32.dll",
    "gdiplus.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ntdll.dll", "ole32.dll",
    "oleaut32.dll", "powrprof.dll", "rpcrt4.dll", "secur32.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll", "taskschd.dll", "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll",
    "wbemuuid.dll", "wevtapi.dll", "wintrust.dll", "ws2_32.dll", "wtsapi32.dll",
}

# Stores to fs:[0]: mov fs:[0], eax (64 A3 disp32); mov fs:[0], r32
# (64 89 /r with a disp32 operand); pop dword fs:[0] (64 8F 05 disp32).
SEH_CHAIN_STORE = re.compile(
    rb"\x64(?:\xA3|\x89[\x05\x0D\x15\x1D\x25\x2D\x35\x3D]|\x8F\x05)\x00\x00\x00\x00", re.S)


def directory(image, index):
    if index >= image.directory_count:
        return 0, 0
    return struct.unpack_from("<II", image.data, image.directories + 8 * index)


def c_string(image, rva):
    offset = image.offset_of(rva, 1)
    end = image.data.index(b"\0", offset)
    return image.data[offset:end].decode("ascii", "replace")


def imported_dlls(image):
    names = []
    rva, _ = directory(image, IMPORT_DIRECTORY)
    while rva:
        name = struct.unpack_from("<I", image.data, image.offset_of(rva, 20) + 12)[0]
        if name == 0:
            break
        names.append(c_string(image, name))
        rva += 20
    rva, _ = directory(image, DELAY_IMPORT_DIRECTORY)
    while rva:
        attributes, name = struct.unpack_from("<II", image.data, image.offset_of(rva, 32))
        if name == 0:
            break
        # Version 1 descriptors hold RVAs; the old ones virtual addresses.
        if not attributes & 1:
            name -= struct.unpack_from("<I", image.data, image.optional + 28)[0]
        names.append(c_string(image, name) + " (delay-loaded)")
        rva += 32
    return names


def load_config(image, problems):
    """The load-configuration directory's security cookie, checked: its
    virtual address, or None."""
    rva, size = directory(image, LOAD_CONFIG_DIRECTORY)
    if rva == 0:
        problems.append("no load-configuration directory: no security cookie")
        print("  load configuration: none")
        return None
    at = image.offset_of(rva, LOAD_CONFIG_SE_HANDLER_COUNT + 4)
    length, = struct.unpack_from("<I", image.data, at)
    cookie, table, count = struct.unpack_from("<III", image.data, at + LOAD_CONFIG_SECURITY_COOKIE)
    print("  load configuration: %d bytes, security cookie at 0x%08X, %d SEH handlers" % (
        length, cookie, count))
    if length < LOAD_CONFIG_SE_HANDLER_COUNT + 4 or size != length:
        problems.append("load-configuration directory of %d bytes (the entry says %d)" % (length, size))
    if table or count:
        problems.append("an SEH handler table in an image that says NO_SEH")
    image_base, = struct.unpack_from("<I", image.data, image.optional + 28)
    section = image.section_of(cookie - image_base) if cookie else None
    if section is None or not image.section_flags[image.sections.index(section)] & MEM_WRITE:
        problems.append("no security cookie in a writable section")
        return None
    return cookie


def cookie_checks(image, cookie):
    """How many instructions of the executable sections compare a register
    with the cookie (sub, xor or cmp r32, [cookie]), as the stack
    protector's check does before a function returns."""
    check = re.compile(rb"[\x2B\x33\x3B][\x05\x0D\x15\x1D\x25\x2D\x35\x3D]" +
                       re.escape(struct.pack("<I", cookie)))
    return sum(len(check.findall(image.data, offset, offset + size))
               for (_, _, _, size, offset), section_flags in zip(image.sections, image.section_flags)
               if section_flags & MEM_EXECUTE)


def check(path):
    with open(path, "rb") as f:
        image = Image(f.read())
    data = image.data
    problems = []
    characteristics, = struct.unpack_from("<H", data, image.pe + 22)
    subsystem_version = struct.unpack_from("<HH", data, image.optional + 48)
    subsystem, dll_characteristics = struct.unpack_from("<HH", data, image.optional + 68)
    flags = [name for bit, name in sorted(DLL_CHARACTERISTICS.items()) if dll_characteristics & bit]
    print("%s: DllCharacteristics 0x%04X (%s), subsystem %d %d.%d" % (
        path, dll_characteristics, " ".join(flags) or "none", subsystem, *subsystem_version))

    for name in REQUIRED:
        if name not in flags:
            problems.append("no %s" % name)
    _, relocations = directory(image, RELOC_DIRECTORY)
    if characteristics & RELOCS_STRIPPED or relocations == 0:
        problems.append("no base relocations: the image cannot be moved")
    if subsystem != SUBSYSTEM_GUI:
        problems.append("subsystem %d, not the graphical one" % subsystem)
    if subsystem_version != SUBSYSTEM_VERSION:
        problems.append("subsystem version %d.%d, not %d.%d" % (*subsystem_version, *SUBSYSTEM_VERSION))

    for (name, _, _, size, offset), section_flags in zip(image.sections, image.section_flags):
        kinds = "".join(k for k, bit in (("W", MEM_WRITE), ("X", MEM_EXECUTE)) if section_flags & bit)
        print("  %-8s 0x%08X %s" % (name, section_flags, kinds))
        if section_flags & MEM_WRITE and section_flags & MEM_EXECUTE:
            problems.append("section %s is writable and executable" % name)
        if section_flags & MEM_EXECUTE:
            found = SEH_CHAIN_STORE.search(data, offset, offset + size)
            if found:
                problems.append("section %s stores to fs:[0] at file offset 0x%X: an SEH handler "
                                "is registered" % (name, found.start()))

    cookie = load_config(image, problems)
    if cookie is not None:
        checks = cookie_checks(image, cookie)
        print("  stack protector: %d checks of the security cookie; control-flow guard: %s" % (
            checks, "yes" if "GUARD_CF" in flags else "no"))
        if checks == 0:
            problems.append("no function checks the security cookie: no stack protector")

    dlls = imported_dlls(image)
    print("  imports: " + ", ".join(dlls))
    for dll in dlls:
        if dll.split(" ")[0].lower() not in SYSTEM32:
            problems.append("imports from %s, not a System32 DLL" % dll)
    return problems


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    status = 0
    for path in sys.argv[1:]:
        try:
            problems = check(path)
        except (OSError, BadImage, struct.error, ValueError) as e:
            print("check_pe: %s: %s" % (path, e), file=sys.stderr)
            return 2
        for p in problems:
            print("FAIL: %s: %s" % (os.path.basename(path), p))
        if problems:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
