"""Checks the string-table source and its generator, tools/gen-strings.

Run from the repository root:
    python3 -m unittest discover -s tests/resources -p 'test_*.py'
"""

import importlib.machinery
import importlib.util
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(ROOT, "tools", "gen-strings")
SOURCE = os.path.join(ROOT, "app", "resources", "strings", "strings.tsv")


def project_version():
    """major.minor of the project line, as the build gives it to the generator."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as handle:
        match = re.search(r"^project\(\s*\S+\s+VERSION\s+(\d+)\.(\d+)\.", handle.read(), re.M)
    assert match, "no VERSION in the project line"
    return "%s.%s" % match.groups()


VERSION = project_version()
WINDRES = shutil.which("i686-w64-mingw32-windres")


def load_generator():
    loader = importlib.machinery.SourceFileLoader("gen_strings", GENERATOR)
    spec = importlib.util.spec_from_loader("gen_strings", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


gen = load_generator()

with open(SOURCE, encoding="utf-8") as _handle:
    SOURCE_TEXT = _handle.read()

# The English texts that other parts of the product rely on, character for
# character (’ is U+2019, … is U+2026).
ENGLISH = {
    103: "Norvane Ambrisk - Off",
    104: "Norvane Ambrisk - On",
    105: "Norvane Ambrisk - Auto",
    106: "Norvane Ambrisk",
    107: "Off",
    108: "On",
    109: "Auto",
    110: "About",
    111: "Set Norvane Ambrisk Mode",
    112: "About Norvane Ambrisk\u2026",
    113: "Show Norvane Ambrisk icon on Startup",
    114: "Hide",
    115: "Customize your notebook PC\u2019s temperature settings",
    121: "About Norvane Ambrisk",
    122: "When you are using your notebook on the move or when lounging around "
         "the house, Norvane Ambrisk helps deliver the optimum level of comfort "
         "by automatically adjusting performance and internal fan settings.",
    123: "When Norvane Ambrisk is on, it automatically detects if your notebook "
         "is not in a stationary position and makes further adjustments to "
         "performance and fan settings to keep the surface temperature of your "
         "notebook at the optimum level of comfort.",
    124: "When Norvane Ambrisk is off, performance and fan settings are not "
         "adjusted beyond your notebook\u2019s default cooling settings. When your "
         "notebook is not in a stationary position, the surface temperature of "
         "your notebook may therefore be higher than it would be with Norvane "
         "Ambrisk on.",
    127: "Version {version}",
    128: "Arial",
}

ALL_LANGIDS = (
    0x0001, 0x0002, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x000A, 0x000B,
    0x000C, 0x000D, 0x000E, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015,
    0x0018, 0x0019, 0x001A, 0x001B, 0x001D, 0x001E, 0x001F, 0x0024, 0x0025,
    0x0026, 0x0027, 0x0404, 0x0409, 0x0416, 0x0816,
    0x081A, 0x0C04, 0x1404, 0x181A, 0x241A, 0x2C1A,
)
ALL_IDS = tuple(range(103, 116)) + tuple(range(121, 129))


# --- editing the real source into faulty variants ---------------------------

def set_text(source, tag, sid, text):
    prefix = "%s\t%d\t" % (tag, sid)
    lines = source.split("\n")
    hits = [i for i, line in enumerate(lines) if line.startswith(prefix)]
    if len(hits) != 1:
        raise AssertionError("fixture: no single row %s %d" % (tag, sid))
    lines[hits[0]] = prefix + text
    return "\n".join(lines)


def get_text(source, tag, sid):
    prefix = "%s\t%d\t" % (tag, sid)
    for line in source.split("\n"):
        if line.startswith(prefix):
            return line[len(prefix):]
    raise AssertionError("fixture: no row %s %d" % (tag, sid))


def edit_text(tag, sid, change):
    return lambda src: set_text(src, tag, sid, change(get_text(src, tag, sid)))


def drop_rows(tag, sid=None):
    prefix = "%s\t" % tag if sid is None else "%s\t%d\t" % (tag, sid)

    def edit(src):
        lines = src.split("\n")
        kept = [line for line in lines if not line.startswith(prefix)]
        if len(kept) == len(lines):
            raise AssertionError("fixture: nothing to drop for %r" % prefix)
        return "\n".join(kept)
    return edit


def append_row(line):
    return lambda src: src.rstrip("\n") + "\n" + line + "\n"


def problems_of(data):
    """Runs parse and validate on bytes; returns the list of problems."""
    try:
        gen.validate(gen.parse(data, "strings.tsv"))
    except gen.SourceError as exc:
        return exc.problems
    return []


# Each case: what is wrong, how the real source is changed, and a fragment the
# report must contain.
FAULTS = (
    ("107 over its 20-unit buffer",
     edit_text("de", 107, lambda t: "Ausgeschaltet-Modus!"),
     "de 107: 21 UTF-16 units with the terminator, the buffer holds 20"),
    ("units are UTF-16, not code points (10 astral characters = 20 units)",
     edit_text("ja", 108, lambda t: "\U0001F600" * 10),
     "ja 108: 21 UTF-16 units"),
    ("122 over its 500-unit buffer",
     edit_text("fr", 122, lambda t: t + " " + "x" * 300),
     "fr 122:"),
    ("translation without the product name",
     edit_text("fr", 111, lambda t: "Définir le mode"),
     "fr 111: contains 'Norvane Ambrisk' 0 time(s), the English text 1"),
    ("product name given once where English has it twice",
     edit_text("it", 124, lambda t: t.replace("quando Norvane Ambrisk", "quando è")),
     "it 124: contains 'Norvane Ambrisk' 1 time(s), the English text 2"),
    ("product name inflected",
     edit_text("fi", 122, lambda t: t.replace("Norvane Ambrisk", "Norvane Ambriskin")),
     "fi 122: 'Norvane Ambrisk' is fused with 'i'"),
    ("part of the product name on its own",
     edit_text("de", 122, lambda t: t + " Ambrisk"),
     "de 122: contains 'Ambrisk' outside the full name"),
    ("a whole language missing",
     drop_rows("ko"),
     "language ko (Korean) is missing"),
    ("one string of a language missing",
     drop_rows("th", 110),
     "th (Thai) lacks string id(s) 110"),
    ("font face other than Arial",
     edit_text("ja", 128, lambda t: "MS UI Gothic"),
     "ja 128: the font face must be 'Arial'"),
    ("control character",
     edit_text("es", 114, lambda t: t + "\u0007"),
     "es 114: U+0007 control character"),
    ("replacement character from a bad conversion",
     edit_text("pl", 114, lambda t: "Ukry\ufffd"),
     "pl 114: U+FFFD replacement character"),
    ("private-use character",
     edit_text("ru", 114, lambda t: t + "\ue000"),
     "ru 114: U+E000 private-use character"),
    ("byte-order mark inside a text",
     edit_text("sv", 114, lambda t: "\ufeff" + t),
     "sv 114: U+FEFF byte-order mark"),
    ("escape other than \\n and \\\\",
     edit_text("nl", 114, lambda t: t + "\\t"),
     "nl 114: unknown escape \\t"),
    ("tab inside a text",
     edit_text("nl", 114, lambda t: t + "\tmore"),
     "expected 3 tab-separated columns, found 4"),
    ("row given twice",
     append_row("de\t114\tVerbergen"),
     "de 114: already given on line"),
    ("unknown language tag",
     append_row("xx\t114\tHide"),
     "unknown language tag 'xx'"),
    ("string id that does not exist",
     append_row("de\t116\tAus"),
     "unknown string id '116'"),
    ("line feed count differs from English",
     edit_text("pl", 126, lambda t: t + "\\nDruga linia."),
     "pl 126: has 1 line feed(s), the English text 0"),
    ("version number typed by hand",
     edit_text("it", 127, lambda t: "Versione 2.2"),
     "it 127: must hold {version} once, found 0 time(s)"),
    ("version put in twice",
     edit_text("it", 127, lambda t: t + " ({version})"),
     "it 127: must hold {version} once, found 2 time(s)"),
    ("version in another text",
     edit_text("it", 114, lambda t: t + " {version}"),
     "it 114: holds {version}, which only string 127 may"),
    ("description names a mode by another word than the label",
     edit_text("de", 126, lambda t: t.replace("„Ein“", "„An“")),
     "de 126: does not name the mode 'Ein' (string 108)"),
    ("leading white space",
     edit_text("cs", 114, lambda t: " " + t),
     "cs 114: leading or trailing white space"),
    ("empty text",
     edit_text("cs", 110, lambda t: ""),
     "cs 110: empty text"),
)


class RealSourceTest(unittest.TestCase):

    def setUp(self):
        self.table = gen.load(SOURCE)

    def test_every_language_has_every_string(self):
        tags = {tag for tag, _, _ in gen.LANGUAGES}
        self.assertEqual(len(tags), 34)
        emitted = sorted(l for _, _, ids in gen.LANGUAGES for l in ids)
        self.assertEqual(emitted, sorted(ALL_LANGIDS))
        self.assertEqual(set(self.table.texts),
                         {(tag, sid) for tag in tags for sid in ALL_IDS})

    def test_english_texts_are_exact(self):
        for sid, text in ENGLISH.items():
            with self.subTest(id=sid):
                self.assertEqual(self.table.texts[("en-US", sid)], text)

    def test_english_descriptions_of_the_modes(self):
        auto = self.table.texts[("en-US", 125)]
        first, second = auto.split("\n")  # exactly two lines
        self.assertTrue(first and second)
        self.assertIn('"Off"', auto)
        self.assertIn('"On"', auto)
        self.assertIn("Norvane Ambrisk", auto)
        icon = self.table.texts[("en-US", 126)]
        self.assertNotIn("\n", icon)
        self.assertIn('"On"', icon)
        self.assertIn("Norvane Ambrisk", icon)

    def test_lithuanian_name_is_quoted(self):
        self.assertEqual(self.table.texts[("lt", 106)], "\u201eNorvane Ambrisk\u201c")

    # The same thing under the same name in every place of one language: a
    # mode renamed in the popup but not in the tooltip, or a menu item that
    # promises another window than the one that opens, reads as two things.

    def test_tooltips_name_the_mode_by_its_label(self):
        for tag, _, _ in gen.LANGUAGES:
            for tip, label in ((103, 107), (104, 108), (105, 109)):
                with self.subTest(lang=tag, id=tip):
                    self.assertEqual(self.table.texts[(tag, tip)],
                                     "Norvane Ambrisk - " + self.table.texts[(tag, label)])

    def test_menu_item_names_the_window_it_opens(self):
        # 112 (context menu) is the heading of the About window (121) and "…"
        for tag, _, _ in gen.LANGUAGES:
            with self.subTest(lang=tag):
                self.assertEqual(self.table.texts[(tag, 112)],
                                 self.table.texts[(tag, 121)] + "\u2026")

    def test_popup_link_names_the_window_it_opens(self):
        # The link's first word stands in the heading; only the first, since
        # a preposition may merge with an article there ("Acerca de" and
        # "Acerca do Norvane Ambrisk").
        for tag, _, _ in gen.LANGUAGES:
            with self.subTest(lang=tag):
                word = self.table.texts[(tag, 110)].split()[0]
                self.assertIn(word.casefold(), self.table.texts[(tag, 121)].casefold())

    def test_crlf_line_ends_are_accepted(self):
        data = SOURCE_TEXT.replace("\n", "\r\n").encode("utf-8")
        self.assertEqual(problems_of(data), [])


class ValidatorTest(unittest.TestCase):

    def test_the_unchanged_source_passes(self):
        self.assertEqual(problems_of(SOURCE_TEXT.encode("utf-8")), [])

    def test_each_fault_is_reported(self):
        for what, edit, expected in FAULTS:
            with self.subTest(what):
                problems = problems_of(edit(SOURCE_TEXT).encode("utf-8"))
                self.assertTrue(any(expected in p for p in problems),
                                "%r not in %r" % (expected, problems))

    def test_bytes_that_are_not_utf8(self):
        data = SOURCE_TEXT.encode("utf-8").replace("Skryť".encode("utf-8"),
                                                   "Skry\xe5".encode("latin-1"))
        problems = problems_of(data)
        self.assertEqual(len(problems), 1)
        self.assertIn("not valid UTF-8", problems[0])

    def test_a_missing_header_is_reported(self):
        data = SOURCE_TEXT.replace("lang\tid\ttext\n", "").encode("utf-8")
        self.assertTrue(any("column header" in p for p in problems_of(data)))


def read_string_tables(data):
    """Decodes the RT_STRING entries of a compiled .res file.

    Returns {(langid, string id): text}."""
    def read_name(buf, off):
        (first,) = struct.unpack_from("<H", buf, off)
        if first == 0xFFFF:
            return struct.unpack_from("<H", buf, off + 2)[0], off + 4
        end = off
        while struct.unpack_from("<H", buf, end)[0]:
            end += 2
        return buf[off:end].decode("utf-16-le"), end + 2

    strings = {}
    pos = 0
    while pos + 8 <= len(data):
        size, header_size = struct.unpack_from("<II", data, pos)
        header = data[pos + 8:pos + header_size]
        rtype, off = read_name(header, 0)
        name, off = read_name(header, off)
        off = (off + 3) & ~3
        _, _, lang = struct.unpack_from("<IHH", header, off)
        body = data[pos + header_size:pos + header_size + size]
        if rtype == 6:
            at = 0
            for index in range(16):
                (length,) = struct.unpack_from("<H", body, at)
                at += 2
                if length:
                    strings[(lang, (name - 1) * 16 + index)] = \
                        body[at:at + 2 * length].decode("utf-16-le")
                at += 2 * length
        pos = (pos + header_size + size + 3) & ~3
    return strings


class GeneratorOutputTest(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def run_generator(self, source, output):
        return subprocess.run([sys.executable, GENERATOR, source, output, VERSION],
                              capture_output=True, text=True)

    def test_blocks_and_language_statements(self):
        out = os.path.join(self.tmp.name, "strings.rc")
        result = self.run_generator(SOURCE, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, encoding="utf-8") as handle:
            text = handle.read()
        self.assertTrue(text.startswith("#pragma code_page(65001)\n"))
        self.assertEqual(text.count("\nSTRINGTABLE\n"), len(ALL_LANGIDS))
        blocks = [line for line in text.split("\n") if line.startswith("LANGUAGE ")]
        # one per table, then the reset to English for what follows
        self.assertEqual(blocks[-1], "LANGUAGE 0x09, 0x01")
        self.assertEqual(
            blocks[:-1],
            ["LANGUAGE 0x%02X, 0x%02X" % (l & 0x3FF, l >> 10) for l in ALL_LANGIDS])
        for line, expected in (("LANGUAGE 0x07, 0x00", 0x0007),
                               ("LANGUAGE 0x04, 0x01", 0x0404),
                               ("LANGUAGE 0x1A, 0x02", 0x081A),
                               ("LANGUAGE 0x1A, 0x09", 0x241A)):
            self.assertIn(line, blocks, hex(expected))

    def test_output_is_stable_and_not_rewritten(self):
        out = os.path.join(self.tmp.name, "strings.rc")
        self.assertEqual(self.run_generator(SOURCE, out).returncode, 0)
        first = os.stat(out)
        with open(out, "rb") as handle:
            content = handle.read()
        self.assertEqual(self.run_generator(SOURCE, out).returncode, 0)
        second = os.stat(out)
        self.assertEqual(first.st_ino, second.st_ino)
        self.assertEqual(first.st_mtime_ns, second.st_mtime_ns)
        with open(out, "rb") as handle:
            self.assertEqual(handle.read(), content)

    def test_invalid_source_fails_without_output(self):
        bad = os.path.join(self.tmp.name, "bad.tsv")
        with open(bad, "w", encoding="utf-8") as handle:
            handle.write(set_text(drop_rows("ko")(SOURCE_TEXT), "de", 107,
                                  "Ausgeschaltet-Modus!"))
        out = os.path.join(self.tmp.name, "strings.rc")
        result = self.run_generator(bad, out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("language ko (Korean) is missing", result.stderr)
        self.assertIn("de 107: 21 UTF-16 units", result.stderr)
        self.assertFalse(os.path.exists(out))

    def test_usage(self):
        result = subprocess.run([sys.executable, GENERATOR, SOURCE],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage:", result.stderr)

    def test_rc_literal_escapes(self):
        for text, literal in (('say "On"', '"say ""On"""'),
                              ("a\\b", '"a\\\\b"'),
                              ("one\ntwo", '"one\\ntwo"'),
                              ("Info über…", '"Info über…"')):
            with self.subTest(text=text):
                self.assertEqual(gen.rc_literal(text), literal)

    @unittest.skipIf(WINDRES is None, "i686-w64-mingw32-windres is not installed")
    def test_resource_compiler_round_trip(self):
        table = gen.load(SOURCE)
        # One text with every character that needs escaping.
        table.texts[("en-US", 109)] = 'C:\\Temp\\n "Auto" \\\n""end'
        rc = os.path.join(self.tmp.name, "strings.rc")
        res = os.path.join(self.tmp.name, "strings.res")
        with open(rc, "w", encoding="utf-8", newline="\n") as handle:
            handle.write(gen.render(table, "strings.tsv", VERSION))
        result = subprocess.run([WINDRES, "-i", rc, "-o", res],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(res, "rb") as handle:
            compiled = read_string_tables(handle.read())

        expected = {}
        for tag, _, langids in gen.LANGUAGES:
            for langid in langids:
                for sid in ALL_IDS:
                    expected[(langid, sid)] = gen.shown(table, tag, sid, VERSION)
        self.assertEqual(set(compiled), set(expected))
        for key in sorted(expected):
            if compiled[key] != expected[key]:
                self.fail("0x%04X %d: compiled %r, source %r"
                          % (key[0], key[1], compiled[key], expected[key]))
        # a few scripts by eye: Japanese, Arabic, Thai, and ’ and …
        self.assertEqual(compiled[(0x0011, 107)], "オフ")
        self.assertEqual(compiled[(0x0001, 108)], "تشغيل")
        self.assertEqual(compiled[(0x001E, 108)], "เปิด")
        self.assertEqual(compiled[(0x0409, 115)], ENGLISH[115])
        self.assertEqual(compiled[(0x0409, 112)], ENGLISH[112])
        self.assertEqual(compiled[(0x2C1A, 113)], compiled[(0x081A, 113)])

    @unittest.skipIf(WINDRES is None, "i686-w64-mingw32-windres is not installed")
    def test_each_langid_carries_its_own_languages_texts(self):
        # Written from the Windows LANGID table, not from the generator: a
        # table emitted under another language's LANGID shows here.
        languages = {
            0x0001: "ar", 0x0002: "bg", 0x0004: "zh-Hans", 0x0005: "cs", 0x0006: "da",
            0x0007: "de", 0x0008: "el", 0x000A: "es", 0x000B: "fi", 0x000C: "fr",
            0x000D: "he", 0x000E: "hu", 0x0010: "it", 0x0011: "ja", 0x0012: "ko",
            0x0013: "nl", 0x0014: "nb", 0x0015: "pl", 0x0018: "ro", 0x0019: "ru",
            0x001A: "hr", 0x001B: "sk", 0x001D: "sv", 0x001E: "th", 0x001F: "tr",
            0x0024: "sl", 0x0025: "et", 0x0026: "lv", 0x0027: "lt", 0x0404: "zh-Hant",
            0x0409: "en-US", 0x0416: "pt-BR", 0x0816: "pt-PT", 0x081A: "sr-Latn",
            0x0C04: "zh-Hant", 0x1404: "zh-Hant",
            0x181A: "sr-Latn", 0x241A: "sr-Latn", 0x2C1A: "sr-Latn",
        }
        rc = os.path.join(self.tmp.name, "strings.rc")
        res = os.path.join(self.tmp.name, "strings.res")
        result = self.run_generator(SOURCE, rc)
        self.assertEqual(result.returncode, 0, result.stderr)
        result = subprocess.run([WINDRES, "-i", rc, "-o", res], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(res, "rb") as handle:
            compiled = read_string_tables(handle.read())
        table = gen.load(SOURCE)
        self.assertEqual({lang for lang, _ in compiled}, set(languages))
        for (langid, sid), text in sorted(compiled.items()):
            tag = languages[langid]
            source = gen.shown(table, tag, sid, VERSION)
            if text != source:
                self.fail("0x%04X (%s) string %d: %r is not the source's %r"
                          % (langid, tag, sid, text, source))
        self.assertEqual(compiled[(0x0409, 127)], "Version " + VERSION)


# The regions of the languages the tables are written in: (LANGID, region,
# the script its users read), from the Windows LANGID table.
REGIONS = (
    (0x0401, "ar-SA", "Arab"), (0x0801, "ar-IQ", "Arab"), (0x0C01, "ar-EG", "Arab"),
    (0x1001, "ar-LY", "Arab"), (0x1401, "ar-DZ", "Arab"), (0x1801, "ar-MA", "Arab"),
    (0x1C01, "ar-TN", "Arab"), (0x2001, "ar-OM", "Arab"), (0x2401, "ar-YE", "Arab"),
    (0x2801, "ar-SY", "Arab"), (0x2C01, "ar-JO", "Arab"), (0x3001, "ar-LB", "Arab"),
    (0x3401, "ar-KW", "Arab"), (0x3801, "ar-AE", "Arab"), (0x3C01, "ar-BH", "Arab"),
    (0x4001, "ar-QA", "Arab"),
    (0x0402, "bg-BG", "Cyrl"),
    (0x0804, "zh-CN", "Hans"), (0x1004, "zh-SG", "Hans"),
    (0x0404, "zh-TW", "Hant"), (0x0C04, "zh-HK", "Hant"), (0x1404, "zh-MO", "Hant"),
    (0x0405, "cs-CZ", "Latn"), (0x0406, "da-DK", "Latn"),
    (0x0407, "de-DE", "Latn"), (0x0807, "de-CH", "Latn"), (0x0C07, "de-AT", "Latn"),
    (0x1007, "de-LU", "Latn"), (0x1407, "de-LI", "Latn"),
    (0x0408, "el-GR", "Grek"),
    (0x0409, "en-US", "Latn"), (0x0809, "en-GB", "Latn"), (0x0C09, "en-AU", "Latn"),
    (0x1009, "en-CA", "Latn"), (0x1409, "en-NZ", "Latn"), (0x1809, "en-IE", "Latn"),
    (0x4009, "en-IN", "Latn"),
    (0x040A, "es-ES_tradnl", "Latn"), (0x080A, "es-MX", "Latn"), (0x0C0A, "es-ES", "Latn"),
    (0x2C0A, "es-AR", "Latn"), (0x540A, "es-US", "Latn"),
    (0x040B, "fi-FI", "Latn"),
    (0x040C, "fr-FR", "Latn"), (0x080C, "fr-BE", "Latn"), (0x0C0C, "fr-CA", "Latn"),
    (0x100C, "fr-CH", "Latn"), (0x140C, "fr-LU", "Latn"),
    (0x040D, "he-IL", "Hebr"), (0x040E, "hu-HU", "Latn"),
    (0x0410, "it-IT", "Latn"), (0x0810, "it-CH", "Latn"),
    (0x0411, "ja-JP", "Jpan"), (0x0412, "ko-KR", "Kore"),
    (0x0413, "nl-NL", "Latn"), (0x0813, "nl-BE", "Latn"),
    (0x0414, "nb-NO", "Latn"), (0x0814, "nn-NO", "Latn"),
    (0x0415, "pl-PL", "Latn"),
    (0x0416, "pt-BR", "Latn"), (0x0816, "pt-PT", "Latn"),
    (0x0418, "ro-RO", "Latn"), (0x0818, "ro-MD", "Latn"),
    (0x0419, "ru-RU", "Cyrl"), (0x0819, "ru-MD", "Cyrl"),
    (0x041A, "hr-HR", "Latn"), (0x101A, "hr-BA", "Latn"), (0x141A, "bs-Latn-BA", "Latn"),
    (0x081A, "sr-Latn-CS", "Latn"), (0x181A, "sr-Latn-BA", "Latn"),
    (0x241A, "sr-Latn-RS", "Latn"), (0x2C1A, "sr-Latn-ME", "Latn"),
    (0x041B, "sk-SK", "Latn"), (0x041D, "sv-SE", "Latn"), (0x081D, "sv-FI", "Latn"),
    (0x041E, "th-TH", "Thai"), (0x041F, "tr-TR", "Latn"), (0x0424, "sl-SI", "Latn"),
    (0x0425, "et-EE", "Latn"), (0x0426, "lv-LV", "Latn"), (0x0427, "lt-LT", "Latn"),
)

# The script each table is written in.
TABLE_SCRIPTS = {
    "ar": "Arab", "bg": "Cyrl", "zh-Hans": "Hans", "zh-Hant": "Hant", "el": "Grek",
    "he": "Hebr", "ja": "Jpan", "ko": "Kore", "ru": "Cyrl", "th": "Thai",
}

# The table of the English (United States) LANGID, where the search ends when
# neither the exact LANGID nor the neutral one of its primary language has a
# table.
DEFAULT_LANGID = 0x0409


def table_for_ui_language(langid, tables):
    """(table tag, LANGID found, how) that the string loader gives a user of
    this UI language: the exact LANGID, then the primary language with
    SUBLANG_NEUTRAL, then the English default. tables maps LANGIDs to tags."""
    for candidate, how in ((langid, "exact"), (langid & 0x3FF, "neutral"),
                           (DEFAULT_LANGID, "default")):
        if candidate in tables:
            return tables[candidate], candidate, how
    return None, None, "none"


def emitted_tables():
    return {langid: tag for tag, _, langids in gen.LANGUAGES for langid in langids}


class RegionTablesTest(unittest.TestCase):
    # A user reads the table the loader gives for their UI language in the
    # script of their region: a Hong Kong user in Traditional, not in the
    # Simplified table under the neutral 0x0004.

    def test_every_region_gets_a_table_in_its_own_script(self):
        tables = emitted_tables()
        for langid, region, script in REGIONS:
            tag, found, how = table_for_ui_language(langid, tables)
            with self.subTest(region=region, langid="0x%04X" % langid, table=tag, how=how):
                self.assertIsNotNone(tag)
                self.assertEqual(TABLE_SCRIPTS.get(tag, "Latn"), script)
                if how == "default":
                    self.assertEqual(langid & 0x3FF, 0x09, "only English regions end at the default")

    def test_the_search_order(self):
        # Written against a table set of its own, so that the order itself is
        # checked, not the shipped tables.
        tables = {0x0004: "neutral", 0x0404: "exact", 0x0409: "default"}
        for langid, expected in ((0x0404, ("exact", 0x0404, "exact")),
                                 (0x0C04, ("neutral", 0x0004, "neutral")),
                                 (0x0419, ("default", 0x0409, "default"))):
            with self.subTest(langid="0x%04X" % langid):
                self.assertEqual(table_for_ui_language(langid, tables), expected)
        self.assertEqual(table_for_ui_language(0x0419, {}), (None, None, "none"))


def print_regions():
    """Says, for each region, which table a user of its UI language gets."""
    tables = emitted_tables()
    for langid, region, script in REGIONS:
        tag, found, how = table_for_ui_language(langid, tables)
        print("0x%04X %-14s %-4s -> %-8s (0x%04X, %s)" % (langid, region, script, tag, found, how))


if __name__ == "__main__":
    if sys.argv[1:] == ["--regions"]:
        print_regions()
    else:
        unittest.main()
