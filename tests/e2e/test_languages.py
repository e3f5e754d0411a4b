"""The string table as Wine's loader picks it for the user's UI language,
which Wine takes from the Linux locale."""

import os
import subprocess
import unittest

from harness import AMBRISK_EXE, DRIVER_EXE, REPO, Machine

SOURCE = os.path.join(REPO, "app", "resources", "strings", "strings.tsv")


def translations():
    """{(tag, id): text} of the translation source."""
    table = {}
    with open(SOURCE, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#") or line.startswith("lang\t"):
                continue
            tag, ident, text = line.split("\t")
            table[tag, int(ident)] = text.replace("\\n", "\n").replace("\\\\", "\\")
    return table


class LoaderPicksTheUsersLanguage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = translations()
        cls.m = Machine()
        cls.addClassCleanup(cls.m.close)

    def load(self, lang, ident):
        env = dict(self.m.env, LANG=lang)
        env.pop("LC_ALL", None)
        proc = subprocess.run(["wine", DRIVER_EXE, "string", AMBRISK_EXE, str(ident)], env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=60)
        self.assertEqual(proc.returncode, 0, "string %d not loaded under %s" % (ident, lang))
        return proc.stdout.decode("utf-8")

    def test_locales_give_their_tables(self):
        cases = [
            ("ar_EG.UTF-8", "ar"),   # 0x0C01 falls back to the neutral Arabic table
            ("he_IL.UTF-8", "he"),
            ("ja_JP.UTF-8", "ja"),
            ("zh_CN.UTF-8", "zh-Hans"),  # 0x0804 falls back to the neutral Simplified table
            ("zh_TW.UTF-8", "zh-Hant"),
            ("zh_HK.UTF-8", "zh-Hant"),  # 0x0C04, Traditional like Taiwan, not the neutral table
            ("de_DE.UTF-8", "de"),
            ("sr_RS.UTF-8@latin", "sr-Latn"),  # 0x241A, an exact table
            ("pt_BR.UTF-8", "pt-BR"),
            ("en_US.UTF-8", "en-US"),
        ]
        for lang, tag in cases:
            for ident in (107, 113, 122):
                with self.subTest(lang=lang, id=ident):
                    self.assertEqual(self.load(lang, ident), self.table[tag, ident])

    def test_a_language_without_a_table_falls_back_to_english(self):
        # Welsh has no table of its own; the loader falls back to the
        # program's English resources.
        self.assertEqual(self.load("cy_GB.UTF-8", 113), self.table["en-US", 113])


if __name__ == "__main__":
    unittest.main()
