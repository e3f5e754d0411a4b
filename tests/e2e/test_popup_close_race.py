"""A popup closed and a new one opened before the controller has taken the
closed popup's last request: the new popup stays open."""

import time
import unittest

from harness import IDM_AUTOSTART, POPUP, WAIT_MS, MachineTest


class PopupCloseRace(MachineTest):
    def test_popup_opened_while_the_old_ones_close_request_waits_stays_open(self):
        self.start_resident(ini=b"autostart=on\r\nmode=on\r\n")
        self.assertIsNotNone(self.m.painted(POPUP), "no popup at the start by hand")
        # The new popup's own auto-close is not what this is about: held open
        # by a press inside it, the pair of popups tried again when the press
        # came after its timer.
        def reopen():
            if self.m.window(POPUP, 0) is None:
                self.open_on_request()
            requested = time.monotonic()
            code, _ = self.m.driver("reopen", POPUP, WAIT_MS, timeout_ms=WAIT_MS)
            self.assertEqual(code, 0, "no new popup stayed open after the close")
            return requested
        self.assertIsNotNone(self.open_and_hold(open_popup=reopen))
        # The closed popup's request was queued before the new popup existed;
        # a command posted now is handled after it. Its effect on the file
        # says it has been handled.
        self.assertTrue(self.m.command(IDM_AUTOSTART))
        self.assertTrue(self.m.wait_until(
            lambda: (self.m.read_data("Ambrisk.ini") or b"").startswith(b"autostart=off")),
            "the controller did not get to the command")
        popup = self.m.window(POPUP, 0)
        self.assertIsNotNone(popup, "the new popup was closed by the old one's request")
        self.assertTrue(popup.visible)


if __name__ == "__main__":
    unittest.main()
