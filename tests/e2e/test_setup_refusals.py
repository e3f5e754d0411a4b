"""AmbriskCustomAct.exe -install on machines it must refuse: exit code 1603,
the log line, and the error box unless Windows is still preparing its
image."""

import os
import unittest

from setup_machine import (FLAGS_CONTRADICT, KELVANE, NOT_SUPPORTED, SetupTest)

# block, baseboard, faults, (log line, box text)
REFUSALS = {
    "feature bit clear": ("00 01 00 00", None, [], NOT_SUPPORTED),
    "sibling model": ("01 01 00 00", ["9D41"], [], KELVANE),
    "feature bit clear on a sibling model": ("10 01 00 00", ["9d41"], [], NOT_SUPPORTED),
    "flags 0x11": ("11 01 00 00", ["8A12"], [], FLAGS_CONTRADICT),
    "firmware unreadable": ("01 01 00 00", None, ["wmi-get-object 0x80041002 wrzBIntM"], NOT_SUPPORTED),
}


class RefusalChecks:
    """What every refusal scenario does; mixed into SetupTest cases."""

    def prepare(self, name):
        """Sets the machine up for the refusal; gives (log line, box text)."""
        block, baseboard, faults, expected = REFUSALS[name]
        self.m.set_block(block)
        self.m.set_baseboard(baseboard or [])
        faults_file = os.path.join(self.m.state, "faults")
        if os.path.exists(faults_file):
            os.remove(faults_file)
        for f in faults:
            self.m.add_fault(f)
        return expected

    def check_refused(self, name, log_after=()):
        line, text = self.prepare(name)
        code, box = self.run_setup("-install", box=True)
        self.assertEqual(code, 1603)
        self.assert_error_box(box, text)
        self.assertEqual(self.setup_log(), [line, *log_after])
        self.assertEqual(self.control_panel_item(), (False, False))
        self.assertEqual([c for c in self.m.calls() if c.startswith(("fw write", "tasks "))], [])


class Refusal(RefusalChecks, SetupTest):
    def test_feature_bit_clear(self):
        self.check_refused("feature bit clear")

    def test_sibling_model(self):
        self.check_refused("sibling model")
        self.assertIn("wmi next Product=9D41", self.m.calls())

    def test_feature_bit_before_the_sibling_model(self):
        self.check_refused("feature bit clear on a sibling model")

    def test_contradictory_flags(self):
        self.check_refused("flags 0x11")

    def test_firmware_unreadable(self):
        self.check_refused("firmware unreadable")


class RefusalWhileTheImageIsPrepared(RefusalChecks, SetupTest):
    image_state = "IMAGE_STATE_UNDEPLOYABLE"

    def test_each_refusal_without_a_box(self):
        log = os.path.join(self.drive_c, "Preloadbay", "Logs", "AmbriskSetup.log")
        for name in REFUSALS:
            with self.subTest(name):
                if os.path.exists(log):
                    os.remove(log)
                line, _ = self.prepare(name)
                code, _ = self.run_setup("-install")  # ends by itself: no box
                self.assertEqual(code, 1603)
                self.assertEqual(self.setup_log(), [line])
                self.assertEqual(self.control_panel_item(), (False, False))


class RefusalWithoutTheImageState(RefusalChecks, SetupTest):
    image_state = None

    def test_box_is_shown_and_the_unreadable_state_logged(self):
        self.check_refused("flags 0x11", log_after=[
            "InPinProcess(): Could not open HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
            "CurrentVersion\\Setup\\State\r\n"])


class RefusalWithoutTheLogFolder(SetupTest):
    log_folder = False

    def test_nothing_is_logged_or_made(self):
        self.m.set_block("00 01 00 00")
        code, box = self.run_setup("/install", box=True)
        self.assertEqual(code, 1603)
        self.assert_error_box(box, NOT_SUPPORTED[1])
        self.assertFalse(os.path.exists(os.path.join(self.drive_c, "Preloadbay")))


if __name__ == "__main__":
    unittest.main()
