"""End-to-end scenarios: the real programs in a fresh Wine prefix with the
simulated firmware, driven through tools/wine-sim and checked by what they
leave behind (exit code, log, Ambrisk.ini, firmware bytes, call log)."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("AMBRISK_BUILD", os.path.join(REPO, "build", "windows"))
TEMPLATE = os.environ.get("AMBRISK_TEMPLATE", os.path.join(REPO, "build", "wine", "template"))
WINE_SIM = os.path.join(REPO, "tools", "wine-sim")
AMBRISK_EXE = os.path.join(BUILD, "app", "Ambrisk.exe")

STAMP = re.compile(rb"\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] ")


class Machine:
    """One simulated notebook: a Wine prefix and a firmware state folder."""

    def __init__(self, block="01 01 00 00", baseboard=None, faults=()):
        self.root = tempfile.mkdtemp(prefix="ambrisk-e2e-")
        self.prefix = os.path.join(self.root, "prefix")
        self.state = os.path.join(self.root, "state")
        os.makedirs(self.state)
        shutil.copytree(TEMPLATE, self.prefix, symlinks=True)
        self.set_block(block)
        if baseboard is not None:
            self.set_baseboard(baseboard)
        for f in faults:
            self.add_fault(f)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEARCH="win32",
                        WINEDEBUG="-all", AMBRISK_SIM_DIR=self.state)
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineboot"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.root, ignore_errors=True)

    # -- firmware --------------------------------------------------------
    def set_block(self, hex_bytes):
        with open(os.path.join(self.state, "block"), "w") as f:
            f.write(hex_bytes + "\n")

    def block(self):
        with open(os.path.join(self.state, "block")) as f:
            return f.read().strip()

    def set_baseboard(self, products):
        with open(os.path.join(self.state, "baseboard"), "w") as f:
            f.write("".join(p + "\n" for p in products))

    def add_fault(self, line):
        with open(os.path.join(self.state, "faults"), "a") as f:
            f.write(line + "\n")

    def calls(self):
        path = os.path.join(self.state, "calls.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [l.rstrip("\r\n") for l in f]

    def transfers(self):
        """The firmware reads and writes of the call log."""
        return [c for c in self.calls() if c.startswith(("get", "put"))]

    # -- the user's files ------------------------------------------------
    def local_appdata(self):
        users = [u for u in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*"))
                 if os.path.basename(u) != "Public"]
        assert users, "no user profile in the prefix"
        return os.path.join(users[0], "AppData", "Local")

    def data_folder(self):
        return os.path.join(self.local_appdata(), "Norvane", "Norvane Ambrisk")

    def read_data(self, name):
        path = os.path.join(self.data_folder(), name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def write_data(self, name, data):
        os.makedirs(self.data_folder(), exist_ok=True)
        with open(os.path.join(self.data_folder(), name), "wb") as f:
            f.write(data)

    def log_lines(self):
        """The log's messages, time stamps checked and stripped."""
        raw = self.read_data("Ambrisk.log")
        if raw is None:
            return []
        lines = []
        for line in raw.split(b"\r\n"):
            if not line:
                continue
            assert STAMP.match(line), "entry without time stamp: %r" % line
            lines.append(STAMP.sub(b"", line).decode("latin-1"))
        return lines

    # -- programs --------------------------------------------------------
    def run(self, *args, exe=AMBRISK_EXE, timeout=120):
        """Runs a program to its end; gives its exit code and how long it took."""
        start = time.monotonic()
        proc = subprocess.run([WINE_SIM, "--prefix", self.prefix, "--state", self.state, "--", exe,
                               *args], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return proc.returncode, time.monotonic() - start


class MachineTest(unittest.TestCase):
    """A test case with a fresh machine per test."""

    block = "01 01 00 00"

    def setUp(self):
        self.assertTrue(os.path.exists(AMBRISK_EXE), "build the windows preset first")
        self.assertTrue(os.path.isdir(TEMPLATE), "tools/test prepares the template prefix")
        self.m = Machine(block=self.block)
        self.addCleanup(self.m.close)
