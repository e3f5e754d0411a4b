"""A DLL planted beside the programs, in a downloads folder, under the name of
a System32 DLL that is not a KnownDLL (gdiplus.dll, wtsapi32.dll), with
Windows' rule for such a name: the program's own folder first
(WINEDLLOVERRIDES native first). A program that imports them statically
loads the plants; neither shipped program does."""

import os
import shutil
import unittest

from harness import BUILD, CONTROLLER, IDM_HIDE, IDM_SHOWPOPUP, POPUP, WAIT_MS
from setup_machine import COMPLETED, SETUP_EXE, SetupTest

AMBRISK_EXE = os.path.join(BUILD, "app", "Ambrisk.exe")
PLANTED = os.path.join(BUILD, "tests", "e2e", "planted")
PLANTS = ("gdiplus.dll", "wtsapi32.dll")


class PlantedDll(SetupTest):
    def setUp(self):
        super().setUp()
        self.downloads = os.path.join(self.drive_c, "Downloads")
        os.makedirs(self.downloads)
        for path in (AMBRISK_EXE, SETUP_EXE, os.path.join(PLANTED, "planted_probe.exe"),
                     *(os.path.join(PLANTED, "dlls", name) for name in PLANTS)):
            shutil.copy(path, self.downloads)
        self.m.env["WINEDLLOVERRIDES"] = ";".join(
            "%s=n,b" % os.path.splitext(name)[0] for name in PLANTS)

    def loaded(self):
        """(DLL, program) of each load of a plant."""
        path = os.path.join(self.downloads, "planted.trace")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return sorted((dll.lower(), program) for dll, program in
                          (line.split(" ", 1) for line in f.read().splitlines()))

    def test_a_program_with_static_imports_loads_both_plants(self):
        # What the scenario below would see of a program that let them in.
        code, _ = self.run_through_driver("C:\\Downloads\\planted_probe.exe")
        self.assertEqual(code, 0)
        self.assertEqual(self.loaded(), [(name, "C:\\Downloads\\planted_probe.exe")
                                         for name in PLANTS])

    def test_neither_program_loads_a_plant(self):
        # The setup action as the user runs it from the download, to its end.
        code, _ = self.run_through_driver("C:\\Downloads\\AmbriskCustomAct.exe", "-install")
        self.assertEqual(code, 0)
        self.assertEqual(self.setup_log(), [COMPLETED])
        # The tray application through what needs both DLLs: the session
        # notification (wtsapi32) at its start, the popup drawn with GDI+.
        tray = self.m.start(exe=os.path.join(self.downloads, "Ambrisk.exe"))
        self.assertIsNotNone(self.m.window(CONTROLLER, 2 * WAIT_MS), "no controller window")
        self.assertTrue(self.m.command(IDM_SHOWPOPUP))
        self.assertIsNotNone(self.m.painted(POPUP), "the popup was not drawn")
        self.assertTrue(self.m.command(IDM_HIDE))
        self.assertEqual(self.m.wait_exit(tray), 0)
        self.assertEqual(self.loaded(), [])


if __name__ == "__main__":
    unittest.main()
