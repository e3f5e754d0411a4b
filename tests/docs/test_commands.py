"""The commands that README.md, docs/ and sim/README.md show work as written.

Every command of the documents (each line of a code block, and each inline
command with arguments, or naming a program in tools/) has one entry in
COMMANDS below, which says how it is checked:
  Run       run as written from the top of the tree, in the documents'
            order, with /tmp/s and /tmp/p (the documents' state folder and
            prefix) replaced by folders of the check's own; its exit code
            and output are checked;
  Resident  as Run, for a tray application that stays: the check waits for
            its controller window in the run's prefix, chooses Hide and
            expects exit code 0;
  ByTest    a test of the tree runs it: the entry names a ctest test of the
            native or windows build (as ctest --show-only=json-v1 lists it)
            and the words that show it runs the command, each found in that
            test's command line or as a string of its Python source (not in
            a comment or a docstring);
  ByRun     the test command itself runs it (tools/test; CI runs that).
A command without an entry, an entry that no document shows any more, and a
command that does not work as written all fail. Each preset runs the
commands that need its build: native the native tools, windows the Wine
ones (with a private X screen), in groups of their own."""

import ast
import collections
import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tools"))
import winerun  # noqa: E402  (the Wine runner of tools/winerun.py)
DOCUMENTS = ("README.md", "docs/installing.md", "docs/releasing.md", "docs/testing.md", "docs/resources.md",
             "docs/glossary.md", "docs/layout.md", "sim/README.md")
# The group of commands this run checks: "native" (the native preset's
# tools), "windows" (the simulator's), "windows-installer", "windows-bench"
# and "windows-matrix" (one ctest each, so that the slow ones run side by side;
# the commands that run a build of build/windows share one group, so that
# no two builds of one tree run at once).
GROUP = os.environ.get("AMBRISK_DOCS_GROUP", "windows")
DRIVER = os.path.join(REPO, "build", "windows", "tests", "e2e", "ambrisk_driver.exe")
IDM_HIDE = 40004
# Upper bounds for a busy machine; each run ends as soon as it is done.
RUN_TIMEOUT = 600
WAIT_MS = 180000

Run = collections.namedtuple("Run", "group code output command", defaults=(None,))
Resident = collections.namedtuple("Resident", "group")
ByTest = collections.namedtuple("ByTest", "test words")
ByRun = collections.namedtuple("ByRun", "reason")

KELVANE = ('tools/wine-sim --prefix build/try/kelvane/prefix --state build/try/kelvane/state '
           '--block "01 01 00 00" --baseboard 9D41 -- build/windows/app/Ambrisk.exe')
INSTALL = ('tools/wine-sim --prefix build/try/install/prefix --state build/try/install/state '
           '--block "01 01 00 00" '
           "--task '\\Corvanta\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon' "
           "--hidden-task '\\Norvane\\Norvane Ambrisk\\Maintenance' "
           "-- build/windows/app/AmbriskCustomAct.exe -install")
UNINSTALL = ('tools/wine-sim --prefix build/try/uninstall/prefix --state build/try/uninstall/state '
             '--block "01 01 00 00" --fault "wmi-method 0x80004005 count=1" -- '
             'build/windows/app/AmbriskCustomAct.exe -uninstall')

MSI_INSTALL = ('tools/wine-sim --prefix build/try/msi/prefix --state build/try/msi/state '
               '--block "01 01 00 00" -- msiexec /i "Z:$PWD/build/windows/installer/ambrisk.msi" '
               '/qn /norestart; echo "install: $?"')
MSI_KELVANE = ('tools/wine-sim --prefix build/try/msi-kelvane/prefix --state build/try/msi-kelvane/state '
               '--block "01 01 00 00" --baseboard 9D41 -- '
               'msiexec /i "Z:$PWD/build/windows/installer/ambrisk.msi" /qn /norestart; '
               'echo "install: $?"')

COMMANDS = {
    # README.md
    # Without a screen, tools/demo builds and then runs its tour.
    "tools/demo": ByTest("docs.demo", ["tools/demo-tour"]),
    "tools/demo-tour": ByTest("docs.demo", ["tools/demo-tour"]),
    # The tour in the three languages, each in its own folder.
    "LANG=de_DE.UTF-8 tools/demo-tour build/demo-de": ByTest("docs.demo", ["de_DE.UTF-8"]),
    "LANG=ar_EG.UTF-8 tools/demo-tour build/demo-ar": ByTest("docs.demo", ["ar_EG.UTF-8"]),
    "LANG=ja_JP.UTF-8 tools/demo-tour build/demo-ja": ByTest("docs.demo", ["ja_JP.UTF-8"]),
    "tools/test": ByRun("the test command"),
    "tools/test -R REGEX": ByRun("the test command"),
    "tools/test --load N": ByRun("the test command"),
    "tools/bootstrap": ByRun("its first step"),
    "cmake --preset native": ByRun("its native configure step"),
    "cmake --preset windows": ByRun("its windows configure step"),
    "build/native/tools/fanless-check/fanless-check --bare /sys/firmware/dmi/tables/DMI":
        Run("native", (0, 1, 2), r"^fanless-check: |^(fanless|not fanless)"),
    "build/native/tools/fanless-check/fanless-check tools/fanless-check/tables/fanless.bin":
        Run("native", (0,), r"^fanless"),
    "tools/wine-sim --prefix build/try/hand/prefix --state build/try/hand/state "
    '--block "01 01 00 00" -- build/windows/app/Ambrisk.exe': Resident("windows"),
    "tools/wine-sim --help": Run("windows", (0,), r"--block"),
    # What the Installing section says Wine's msiexec gives for a repair.
    "msiexec /f": Run("windows-installer", (0,), r"^msiexec /f gave 69$",
                      'tools/wine-sim --prefix /tmp/p --state /tmp/s --block "01 01 00 5A" -- '
                      'msiexec /i "Z:$PWD/build/windows/installer/ambrisk.msi" /qn 2>/dev/null && '
                      'tools/wine-sim --prefix /tmp/p --state /tmp/s -- '
                      'msiexec /f "Z:$PWD/build/windows/installer/ambrisk.msi" /qn 2>/dev/null; '
                      'echo "msiexec /f gave $?"'),
    # Without a screen, as a check must run it: the recorded tour.
    "tools/demo-install": Run("windows-installer", (0,), r"demo-install: the task is gone",
                              "env -u DISPLAY tools/demo-install"),
    "tools/fuzz [-j N] [TARGET] [SECONDS]": ByTest("fuzz.smoke", ["tools/fuzz"]),
    "tools/fuzz": ByTest("fuzz.smoke", ["tools/fuzz"]),
    "tools/fuzz --smoke": ByTest("fuzz.smoke", ["tools/fuzz", "--smoke"]),
    "tools/fault-matrix": Run("windows-matrix", (0,), None,
                              "tools/fault-matrix --only 'put 0x80004005 count=1' --jobs 2"),
    "tools/fault-matrix --fast": Run("windows-matrix", (0,), None,
                                     "tools/fault-matrix --fast --only 'put 0x80004005 count=1' "
                                     "--jobs 2"),
    "tools/fault-matrix --subset": ByTest("e2e.fault_matrix_subset", ["tools/fault-matrix", "--subset"]),
    # --crash runs these scenarios with more rounds (AMBRISK_ROUNDS).
    "tools/fault-matrix --crash": ByTest("e2e.test_crash_and_race", ["AMBRISK_ROUNDS"]),
    "tools/gen-strings": ByTest("resources.sources", ["tools/gen-strings"]),
    "tools/make-artwork": ByTest("resources.sources", ["tools/make-artwork"]),
    "tools/bench-footprint": Run("windows-bench", (0,), r"start -> icon",
                                 "tools/bench-footprint --rounds 1 --idle 1"),
    "tools/bench-setup [ROUNDS]": Run("windows-bench", (0,), r"-install", "tools/bench-setup 1"),
    "cmake --build --preset windows && ctest --preset windows -R REGEX": ByRun("the test command"),
    "tests/rsrc/check_rsrc.py EXE": ByTest("rsrc.Ambrisk", ["tests/rsrc/check_rsrc.py"]),
    # Two builds of the two programs, with and without the stack protector.
    "tools/bench-hardening": Run("windows-bench", (0,), r"(?m)^Ambrisk\.exe +\.text +\d+ +\d+ +[+-]\d+$"),
    "tools/bench-paint [--runs N]": Run("windows-bench", (0,), r"^ms per paint", "tools/bench-paint --runs 1"),
    # The commands a management agent runs, under Wine's msiexec: the install
    # with its log, the removal by the ProductCode, and a repair after an
    # install.
    "msiexec /i ambrisk.msi /qn /norestart /l*v C:\\Windows\\Temp\\ambrisk-install.log":
        Run("windows-installer", (0,), r"^logged$",
            'tools/wine-sim --prefix /tmp/p --state /tmp/s --block "01 01 00 5A" -- '
            'msiexec /i "Z:$PWD/build/windows/installer/ambrisk.msi" /qn /norestart '
            '/l*v "C:\\Windows\\Temp\\ambrisk-install.log" 2>/dev/null && '
            'test -s /tmp/p/drive_c/windows/temp/ambrisk-install.log && echo logged'),
    "msiexec /x {A0C5B28C-666E-54A8-80FE-6C8B39896F6E} /qn /norestart":
        Run("windows-installer", (0,), None,
            'tools/wine-sim --prefix /tmp/p --state /tmp/s -- '
            'msiexec /x "{A0C5B28C-666E-54A8-80FE-6C8B39896F6E}" /qn /norestart 2>/dev/null'),
    "msiexec /i ambrisk.msi /qn /norestart REINSTALL=ALL REINSTALLMODE=vomus":
        Run("windows-installer", (0,), None,
            'tools/wine-sim --prefix /tmp/p --state /tmp/s --block "01 01 00 5A" -- '
            'msiexec /i "Z:$PWD/build/windows/installer/ambrisk.msi" /qn /norestart 2>/dev/null && '
            'tools/wine-sim --prefix /tmp/p --state /tmp/s -- '
            'msiexec /i "Z:$PWD/build/windows/installer/ambrisk.msi" /qn /norestart '
            'REINSTALL=ALL REINSTALLMODE=vomus 2>/dev/null'),
    # docs/installing.md: the package on the simulated notebook, each with
    # what the text says it leaves.
    MSI_INSTALL: Run("windows-installer", (0,), r"^install: 0\n(.*\n)*programs and task: yes$",
                     MSI_INSTALL + '; echo "programs and task: $(test -f "build/try/msi/prefix/drive_c/'
                     'Program Files/Norvane/Norvane Ambrisk/Ambrisk.exe" && test -f "build/try/msi/state/'
                     'tasks/Norvane/Norvane Ambrisk/Norvane Ambrisk Start at Logon" && echo yes)"'),
    'tools/wine-sim --prefix build/try/msi-gone/prefix --state build/try/msi-gone/state -- '
    'msiexec /x "{A0C5B28C-666E-54A8-80FE-6C8B39896F6E}" /qn /norestart; echo "removal: $?"':
        Run("windows-installer", (0,), r"^removal: 69$"),
    MSI_KELVANE: Run("windows-installer", (0,), r"^install: 91\n(.*\n)*nothing stays: yes$",
                     MSI_KELVANE + '; echo "nothing stays: $(test ! -e "build/try/msi-kelvane/prefix/'
                     'drive_c/Program Files/Norvane" && test ! -e build/try/msi-kelvane/state/tasks/'
                     'Norvane && echo yes)"'),
    # tools/release: the signed check runs the whole release path (build,
    # sign, package, sign, sums); without --sign the same path skips signing.
    "tools/release --check": ByTest("release.reproducible", ["tools/release", "--check"]),
    "tools/release --sign 'pkcs11:token=norvane;object=release;type=private' "
    "--pkcs11-module LIBRARY --timestamp URL":
        ByTest("release.signed", ["tools/release", "--sign", "--pkcs11-module", "--timestamp"]),
    "tools/release --sign test.pfx --no-timestamp":
        ByTest("release.signed", ["tools/release", "--sign", "signer.pfx", "--no-timestamp"]),
    "tools/release": ByTest("release.signed", ["tools/release", "--out"]),
    "tools/release --digest": ByTest("release.signed", ["tools/release", "--digest"]),
    "tools/release --digest build/release/Ambrisk.exe build/release/ambrisk.msi":
        ByTest("release.signed", ["tools/release", "--digest"]),
    "tools/wine-sim": Run("windows", (0,), r"--prefix", "tools/wine-sim --help"),
    "tools/wine-prefix": ByRun("its prefixes step"),
    # sim/README.md
    "cmake --build build/windows --target fwsim": Run("windows-installer", (0,), None),
    "cmake --build build/windows --target fwsim_template":
        Run("windows-installer", (0,), r"fwsim_template", "cmake --build build/windows --target help"),
    "tools/wine-prefix TEMPLATE_DIR SIM_DLL_DIR": ByRun("its prefixes step"),
    # The quick start, each checked for what sim/README.md says it shows.
    # 9D41 is a model of the sibling product: the program ends at once.
    KELVANE: Run("windows", (0,), r"^kelvane: .*This is Kelvane supported system",
                 KELVANE + ' && echo "kelvane: $(cat build/try/kelvane/prefix/drive_c/users/*/AppData/'
                 'Local/Norvane/"Norvane Ambrisk"/Ambrisk.log)"'),
    # The former task and its folders go, the maker's hidden task stays.
    INSTALL: Run("windows", (0,), r"^tasks: Maintenance,Norvane Ambrisk Start at Logon,$",
                 INSTALL + ' && test ! -e build/try/install/state/tasks/Corvanta && '
                 'echo "tasks: $(ls "build/try/install/state/tasks/Norvane/Norvane Ambrisk" | '
                 'tr "\\n" ,)"'),
    # The fault meets the firmware read, so the mode is not written.
    UNINSTALL: Run("windows", (0,), r"^block: 01 01 00 00 met: wmi method wrzBIOSInt4 failed 0x80004005$",
                   UNINSTALL + ' && echo "block: $(cat build/try/uninstall/state/block) met: '
                   '$(grep "failed 0x80004005" build/try/uninstall/state/calls.log)"'),
    "tools/wine-sim --prefix build/try/logon/prefix --state build/try/logon/state "
    "--task '\\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon' --logon":
        Run("windows", (0,), r'^fwsim_logon: started \\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start '
            r'at Logon: "C:\\windows\\system32\\cmd\.exe" /c exit 0 \(pid \d+\)\r?$'),
    "pid=$(tools/wine-sim --prefix build/try/background/prefix --state build/try/background/state "
    '--block "01 01 00 00" --background build/windows/app/Ambrisk.exe)': Resident("windows"),
    "tools/wine-sim --logon": ByTest("e2e.test_logon", ["--logon"]),
    "tools/wine-sim --prefix build/try/logon/prefix --state build/try/logon/state --logon":
        ByTest("e2e.test_logon", ["--logon", "--prefix", "--state"]),
    "tools/wine-sim --prefix build/try/logon/prefix --state build/try/logon/state --logon -- --wait "
    "'\\Norvane\\Norvane Ambrisk\\Norvane Ambrisk Start at Logon'":
        ByTest("e2e.test_logon", ["--logon", "--wait"]),
    "tools/wine-sim build/windows/sim/fwsim_selfcheck.exe": Run("windows", (0,), None),
    "tools/wine-sim --fault": Run("windows", (0,), r"--fault", "tools/wine-sim --help"),
}

COMMAND_START = ("tools/", "build/", "tests/", "cmake ", "ctest ", "msiexec ", "pid=$(", "LANG=")


def strip_comment(line):
    """The line without a shell comment that follows blanks (outside quotes)."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i].rstrip()
    return line.rstrip()


def commands_of(text):
    """The commands a Markdown text shows: code-block lines (continued lines
    joined) and inline code that names a program with arguments or a
    program in tools/ (not a folder: those end in "/")."""
    found = []
    lines = text.split("\n")
    fence = False
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.strip().startswith("```"):
            fence = not fence
        elif fence:
            command = strip_comment(line.strip())
            while command.endswith("\\") and i + 1 < len(lines):
                i += 1
                command = command[:-1].rstrip() + " " + strip_comment(lines[i].strip())
            if command.startswith(COMMAND_START):
                found.append(command)
        else:
            for span in re.findall(r"`([^`]+)`", line):
                if span.startswith(COMMAND_START) and not span.endswith("/") and (
                        " " in span or span.startswith("tools/")):
                    found.append(span)
        i += 1
    return found


def ctest_tests(build):
    """The tests of a configured build by name, as ctest lists them."""
    out = subprocess.run(["ctest", "--show-only=json-v1", "--test-dir", build], check=True,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=120).stdout
    return {test["name"]: test for test in json.loads(out)["tests"]}


def test_property(test, name, default=None):
    for prop in test.get("properties", []):
        if prop["name"] == name:
            return prop["value"]
    return default


def source_files(test):
    """The Python files a ctest test runs as `python -m unittest ...`: its
    modules or files, or what `discover -s DIR -p PATTERN` finds."""
    command = test.get("command", [])
    if "unittest" not in command[2:3] or command[1:2] != ["-m"]:
        return []
    folder = test_property(test, "WORKING_DIRECTORY", REPO)
    args = command[3:]
    if args[:1] == ["discover"]:
        start, pattern = ".", "test*.py"
        for flag, value in zip(args, args[1:]):
            if flag == "-s":
                start = value
            elif flag == "-p":
                pattern = value
        top = os.path.join(folder, start)
        return sorted(os.path.join(top, n) for n in os.listdir(top) if fnmatch.fnmatch(n, pattern))
    files = []
    for arg in args:
        if arg.startswith("-"):
            continue
        if arg.endswith(".py"):
            files.append(os.path.join(folder, arg))
        else:
            files.append(os.path.join(folder, arg.split(".")[0] + ".py"))
    return files


def source_strings(text):
    """The strings a Python source holds as code: its string constants
    without docstrings (comments are no tokens of the tree at all), and
    the paths that os.path.join makes of constant parts, joined with "/"."""
    tree = ast.parse(text)
    docstrings = set()
    for node in ast.walk(tree):
        if isinstance(node, (ast.Module, ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)):
            body = node.body
            if body and isinstance(body[0], ast.Expr) and isinstance(body[0].value, ast.Constant):
                docstrings.add(id(body[0].value))
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant) and isinstance(node.value, str) and id(node) not in docstrings:
            found.append(node.value)
        elif (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute)
              and node.func.attr == "join"):
            parts = []
            for arg in reversed(node.args):
                if not (isinstance(arg, ast.Constant) and isinstance(arg.value, str)):
                    break
                parts.insert(0, arg.value)
            if len(parts) > 1:
                found.append("/".join(parts))
    return found


def holds_word(strings, word):
    """Whether a word is one of the strings (a command's arguments or a
    source's strings), a blank-separated part of one, or a path's end."""
    for text in strings:
        for part in [text] + text.split():
            if part == word or part.endswith("/" + word):
                return True
    return False


def missing_words(test, words):
    """The words of an entry that neither the test's command line nor its
    Python source holds."""
    strings = list(test.get("command", []))
    for path in source_files(test):
        with open(path, encoding="utf-8") as f:
            strings += source_strings(f.read())
    return [w for w in words if not holds_word(strings, w)]


def documented():
    shown = {}
    for name in DOCUMENTS:
        with open(os.path.join(REPO, name), encoding="utf-8") as f:
            for command in commands_of(f.read()):
                shown.setdefault(command, name)
    return shown


class PrefixReader:
    """Reads a run's stderr to its end on a thread of its own (the pipe must
    never fill) and keeps the prefix that tools/wine-sim names there."""
    PATTERN = re.compile(rb"wine-sim: prefix=(\S+) state=")

    def __init__(self, stream):
        self.prefix = None
        self.named = threading.Event()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            m = self.PATTERN.search(line)
            if m and self.prefix is None:
                self.prefix = m.group(1).decode()
                self.named.set()
        self.named.set()

    def wait(self):
        self.named.wait(WAIT_MS / 1000)
        return self.prefix


class Commands(unittest.TestCase):
    def test_extraction_reads_blocks_continuations_comments_and_inline_commands(self):
        text = ("Use `tools/x --y Z` or `tools/w`, not `other thing` or `build/`.\n"
                "```sh\n"
                "tools/a --b \"c # d\"   # a comment\n"
                "tools/e --f \\\n"
                "  --g 'h'\n"
                "echo not a command\n"
                "```\n")
        self.assertEqual(commands_of(text), ["tools/x --y Z", "tools/w",
                                             'tools/a --b "c # d"', "tools/e --f --g 'h'"])

    def test_every_command_shown_has_one_entry_and_every_entry_is_shown(self):
        shown = documented()
        missing = ["%s: %s" % (doc, c) for c, doc in shown.items() if c not in COMMANDS]
        self.assertEqual(missing, [], "commands without an entry in tests/docs/test_commands.py")
        stale = [c for c in COMMANDS if c not in shown]
        self.assertEqual(stale, [], "entries that no document shows")

    def test_a_word_counts_only_where_the_test_runs_it(self):
        source = ('"""Runs tools/fault-matrix --crash."""\n'
                  "import os\n"
                  "# tools/wine-sim --logon\n"
                  'TOOL = os.path.join(ROOT, "tools", "release")\n'
                  "def f():\n"
                  '    """--wait is not run here."""\n'
                  '    return [TOOL, "--sign", "a --prefix b", "x--state"]\n')
        strings = source_strings(source)
        for word, held in [("tools/release", True),  # a path os.path.join makes
                           ("release", True),         # a path's end
                           ("--sign", True),
                           ("--prefix", True),        # part of a string with blanks
                           ("--logon", False),        # in a comment only
                           ("--crash", False),        # in the module's docstring only
                           ("--wait", False),         # in a function's docstring only
                           ("--state", False),        # inside another word
                           ("tools/fault-matrix", False)]:
            with self.subTest(word):
                self.assertEqual(holds_word(strings, word), held)
        command = {"command": ["/usr/bin/python3", "/src/tools/fault-matrix", "--subset"]}
        self.assertEqual(missing_words(command, ["tools/fault-matrix", "--subset", "--fast",
                                                 "matrix"]), ["--fast", "matrix"])

    def test_tests_that_run_the_commands_do_so(self):
        # Both presets' tests, from the builds that are configured.
        tests, unconfigured = {}, []
        for preset in ("native", "windows"):
            build = os.path.join(REPO, "build", preset)
            if os.path.isfile(os.path.join(build, "CTestTestfile.cmake")):
                tests.update(ctest_tests(build))
            else:
                unconfigured.append(build)
        for command, entry in COMMANDS.items():
            if not isinstance(entry, ByTest):
                continue
            with self.subTest(command):
                if entry.test not in tests and unconfigured:
                    self.skipTest("%s is not a test of the configured builds (%s not configured)"
                                  % (entry.test, ", ".join(unconfigured)))
                self.assertIn(entry.test, tests, "no ctest test %s runs %r" % (entry.test, command))
                self.assertEqual(missing_words(tests[entry.test], entry.words), [],
                                 "%s does not run %r" % (entry.test, command))

    def test_commands_work_as_written(self):
        runs = [(c, e) for c, e in COMMANDS.items()
                if isinstance(e, (Run, Resident)) and e.group == GROUP]
        self.assertTrue(runs, "no command of the group %r" % GROUP)
        screen = None
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        if GROUP.startswith("windows"):
            from xvfb_screen import Screen
            screen = Screen()
            env["DISPLAY"] = screen.display
        scratch = tempfile.mkdtemp(prefix="ambrisk-docs-")
        try:
            # In the documents' order, sharing one /tmp/s and /tmp/p, as a
            # reader who types them one after another.
            for command, entry in runs:
                with self.subTest(command):
                    if isinstance(entry, Resident):
                        self.check_resident(command, scratch, env)
                    else:
                        self.check_run(command, entry, scratch, env)
        finally:
            if screen is not None:
                screen.close()
            shutil.rmtree(scratch, ignore_errors=True)

    @staticmethod
    def local(command, folder):
        """The command with the documents' /tmp/s and /tmp/p, and their
        folders under build/try/, in `folder`."""
        return (command.replace("/tmp/s", os.path.join(folder, "s"))
                .replace("/tmp/p", os.path.join(folder, "p"))
                .replace("build/try/", os.path.join(folder, "try") + "/"))

    def check_run(self, command, entry, folder, env):
        line = self.local(entry.command or command, folder)
        proc = subprocess.run(["bash", "-c", line], cwd=REPO, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=RUN_TIMEOUT)
        out = proc.stdout.decode(errors="replace")
        self.end_prefixes(out, env)
        self.assertIn(proc.returncode, entry.code, "%s ended with %d:\n%s" %
                      (line, proc.returncode, out[-3000:]))
        if entry.output:
            self.assertRegex(out, re.compile(entry.output, re.M), "%s said:\n%s" % (line, out[-3000:]))

    def check_resident(self, command, folder, env):
        """Starts the command, waits for the tray application's window in the
        run's prefix, chooses Hide and expects the command to end with 0 (and,
        for a program started in the background, the window to go)."""
        line = self.local(command, folder)
        if line.startswith("pid=$("):
            line += '; echo "pid=$pid"'
        proc = subprocess.Popen(["bash", "-c", line], cwd=REPO, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        named = PrefixReader(proc.stderr)
        prefix = None
        try:
            # Named once it is ready; a Wine process started in a prefix that
            # is not there yet would make a prefix of its own.
            prefix = named.wait()
            self.assertIsNotNone(prefix, "%s named no prefix" % line)
            wine = dict(env, WINEPREFIX=prefix, WINEDEBUG="-all")
            found = subprocess.run(["wine", DRIVER, "window", "NorvaneAmbrisk", str(WAIT_MS)],
                                   env=wine, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=WAIT_MS / 1000 + 60)
            self.assertEqual(found.returncode, 0, "%s: no tray application came" % line)
            subprocess.run(["wine", DRIVER, "command", str(IDM_HIDE)], env=wine,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=WAIT_MS / 1000)
            if "--background" in command:
                # The program outlives the command, in the run's own prefix.
                self.assertEqual(proc.wait(timeout=RUN_TIMEOUT), 0, line)
                gone = subprocess.run(["wine", DRIVER, "gone", "NorvaneAmbrisk", str(WAIT_MS)],
                                      env=wine, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, timeout=WAIT_MS / 1000 + 60)
                self.assertEqual(gone.returncode, 0, "%s: Hide did not end it" % line)
            else:
                # tools/wine-sim ends with the program (and removes a prefix
                # of its own).
                self.assertEqual(proc.wait(timeout=RUN_TIMEOUT), 0, "%s: Hide did not end it" % line)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if prefix:
                winerun.kill_server(winerun.wine_env(prefix, base=env))

    @staticmethod
    def end_prefixes(out, env):
        """Ends what is left of the prefixes a run named."""
        for prefix in re.findall(r"wine-sim: prefix=(\S+) state=", out):
            if os.path.isdir(prefix):
                winerun.kill_server(winerun.wine_env(prefix, base=env))


if __name__ == "__main__":
    unittest.main()
