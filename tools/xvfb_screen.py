"""The Python side of tools/xvfb-screen, for the end-to-end harness and the
footprint benchmark: a private X screen the size of Wine's virtual desktop."""

import os
import select
import subprocess

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xvfb-screen")


class Screen:
    """A running Xvfb; `display` is ":N". close() ends it; so does a start
    that fails or takes longer than `timeout` seconds."""

    def __init__(self, timeout=60):
        self.proc = subprocess.Popen([SCRIPT], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        try:
            ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
            number = self.proc.stdout.readline().decode().strip() if ready else ""
            if not number:
                raise RuntimeError("Xvfb did not start")
        except BaseException:
            self.close()
            raise
        self.display = ":" + number

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
