"""Checks that the portable code stays portable: a file under a core/ folder
includes only the C and C++ standard headers, other core/ headers and the
plain-define resource.h, and never tests for a Windows build."""

import os
import re
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PROGRAM_FOLDERS = ("common", "app", "setup")

STANDARD = set(
    "algorithm array atomic cassert cctype cerrno cinttypes climits cmath cstdarg cstddef "
    "cstdint cstdio cstdlib cstring ctime cwchar cwctype functional initializer_list iterator "
    "limits memory new numeric optional string string_view tuple type_traits utility vector "
    "assert.h ctype.h errno.h inttypes.h limits.h stdarg.h stddef.h stdint.h stdio.h stdlib.h "
    "string.h wchar.h".split())
# Plain defines shared with the resource script; it includes no platform header.
SHARED_PLAIN = {"resource.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
PLATFORM_TEST = re.compile(r'^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|_MSC_VER|__MINGW32__|WINAPI)\b', re.M)


def core_files():
    for program in PROGRAM_FOLDERS:
        core = os.path.join(ROOT, program, "core")
        if not os.path.isdir(core):
            continue
        for name in sorted(os.listdir(core)):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(core, name)


def core_headers():
    return {os.path.basename(p) for p in core_files() if p.endswith(".h")}


class CoreIncludes(unittest.TestCase):
    def test_core_folders_exist(self):
        self.assertTrue(any(True for _ in core_files()), "no core/ sources found")

    def test_core_files_include_no_platform_header(self):
        allowed = STANDARD | SHARED_PLAIN | core_headers()
        for path in core_files():
            with open(path, encoding="utf-8") as f:
                text = f.read()
            rel = os.path.relpath(path, ROOT)
            for kind, header in INCLUDE.findall(text):
                with self.subTest(file=rel, header=header):
                    self.assertIn(header, allowed,
                                  "%s includes %s%s%s, which is not portable" %
                                  (rel, kind, header, ">" if kind == "<" else '"'))
            with self.subTest(file=rel, check="platform test"):
                self.assertIsNone(PLATFORM_TEST.search(text),
                                  "%s has a Windows-only branch" % rel)

    def test_resource_header_is_plain(self):
        for program in PROGRAM_FOLDERS:
            path = os.path.join(ROOT, program, "resource.h")
            if not os.path.exists(path):
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            self.assertEqual(INCLUDE.findall(text), [], "%s must include nothing" % path)


if __name__ == "__main__":
    unittest.main()
