"""The installer package end to end: ambrisk.msi run by Wine's msiexec on a
fresh simulated notebook per case, with the Task Scheduler double, checked
by what it leaves behind (exit code, program files and their version
blocks, Control Panel keys, the task's file, the firmware, the setup log,
the user's files) and by the logon start of the installed program.

Wine's installer differs from Windows' in ways these cases allow for:
- every failed installation ends with 1627 (ERROR_FUNCTION_FAILED), where
  Windows gives 1603 for a custom action's 1603 and 1620 for a package it
  cannot open; the Unix exit status of "wine msiexec" keeps only the low 8
  bits (91). The full code is read through the Windows-side driver.
- "msiexec /f" gives 1605 for an installed product; a repair is asked for
  with the properties REINSTALL=ALL REINSTALLMODE=vamus, which Windows
  takes as well.
- RemoveExistingProducts removes the older package with "REMOVE=ALL" alone,
  without UPGRADINGPRODUCTCODE, so the older package's "-uninstall" runs
  during an upgrade. Windows sets the property and the action is skipped;
  the case that removes the older package as Windows does shows that side.
- Every program runs as the one user, the deferred custom actions that are
  not impersonated too (Windows runs them as LocalSystem in session 0), so
  "-uninstall" sees this user's LocalAppData here and removes this user's
  data. On Windows it removes LocalSystem's (none) and every user's
  settings and log stay; no case here can show that.
- The setup action's message box also opens under "/qn" when the action
  ignores the interface level (Windows: in session 0, where nobody sees it),
  and Wine's WTSSendMessageW fails, so the message to the console user is
  seen only through the import hook of the Windows tests.
- Rollback custom actions run after the installed files are gone; the
  package's rollback action runs its own copy of the setup action.
- RemoveExistingProducts runs the older package's removal at once, outside
  the transaction; the tables are checked for the placement that keeps the
  older product when the new install fails on Windows.
"""

import glob
import os
import re
import shutil
import struct
import subprocess
import unittest

import test_logon
from harness import (BUILD, CONTROLLER, IDM_HIDE, POPUP, TEMPLATE64, TRAY_ICON, WINE_SIM, average,
                     is_blue)
from setup_machine import CAPTION, COMPLETED, NOT_SUPPORTED, SETUP_DRIVER, Box, SetupTest

PACKAGE = os.path.join(BUILD, "installer", "ambrisk.msi")
PREVIOUS = os.path.join(BUILD, "installer", "ambrisk-previous.msi")
AMBRISK_BUILT = os.path.join(BUILD, "app", "Ambrisk.exe")
SETUP_BUILT = os.path.join(BUILD, "app", "AmbriskCustomAct.exe")

MSIEXEC = "C:\\windows\\system32\\msiexec.exe"
PRODUCT = "Norvane Ambrisk"

# What Wine's msiexec gives for every failed installation.
WINE_INSTALL_FAILED = 1627

TASK = ("Norvane", "Norvane Ambrisk", "Norvane Ambrisk Start at Logon")
TASK_PATH = "\\" + "\\".join(TASK)
PROGRAM = "C:\\Program Files\\Norvane\\Norvane Ambrisk\\Ambrisk.exe"
LOGON_START = 'logon start %s: "%s" /byrunkey' % (TASK_PATH, PROGRAM)

CLASS_KEY = "HKCR\\CLSID\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}"
NAMESPACE_ROOT = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace"
UNINSTALL_ROOT = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
# The product's own key: its installed version, and the block a removal
# keeps until it is final.
PRODUCT_KEY = "HKLM\\SOFTWARE\\Norvane\\Norvane Ambrisk"
PRODUCT_KEY_LONG = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvane\\Norvane Ambrisk"

# The Control Panel item as the setup action writes it for this program folder.
CONTROL_PANEL = {
    CLASS_KEY: {
        "(Default)": PRODUCT,
        "InfoTip": "@%s,-115" % PROGRAM,
        "LocalizedString": "@%s,-106" % PROGRAM,
        "System.ApplicationName": "Norvane.Ambrisk",
        "System.ControlPanel.Category": "2",
    },
    CLASS_KEY + "\\DefaultIcon": {"(Default)": "%s,-101" % PROGRAM},
    CLASS_KEY + "\\Shell": {},
    CLASS_KEY + "\\Shell\\Open": {},
    CLASS_KEY + "\\Shell\\Open\\Command": {"(Default)": '"%s"' % PROGRAM},
}

def control_panel_for(program):
    """The Control Panel item's keys and values for a program path."""
    return {key: {name: data.replace(PROGRAM, program) for name, data in values.items()}
            for key, values in CONTROL_PANEL.items()}


# The popup stands at the desktop's top-left corner under Wine.
OFF_RADIO = (100, 80)

SETTINGS = b"autostart=on\r\nmode=on\r\n"
USER_LOG = b"[2026-01-01 00:00:00] WM_DESTROY: WTSUnRegisterSessionNotification() failed\r\n"


def version_block(path):
    """(file version from the fixed part, string values) of a program's
    version resource, or None when it has none."""
    with open(path, "rb") as f:
        data = f.read()
    key = "VS_VERSION_INFO".encode("utf-16-le")
    start = data.find(key) - 6
    if start < 0:
        return None

    def aligned(offset):
        return start + ((offset - start + 3) & ~3)

    def node(offset):
        """(key, value bytes, text?, children) of the block at offset."""
        length, value_length, text = struct.unpack_from("<HHH", data, offset)
        end = offset + 6
        while data[end:end + 2] != b"\0\0":
            end += 2
        name = data[offset + 6:end].decode("utf-16-le")
        value_at = aligned(end + 2)
        size = value_length * 2 if text else value_length
        children, child = [], aligned(value_at + size)
        while child < offset + length:
            children.append(node(child))
            child = aligned(child + struct.unpack_from("<H", data, child)[0])
        return name, data[value_at:value_at + size], text, children

    _, fixed, _, children = node(start)
    signature, _, ms, ls = struct.unpack_from("<IIII", fixed)
    assert signature == 0xFEEF04BD, "no fixed file information"
    strings = {}
    for name, _, _, tables in children:
        if name == "StringFileInfo":
            for _, _, _, entries in tables:
                for key_name, value, _, _ in entries:
                    strings[key_name] = value.decode("utf-16-le").rstrip("\0")
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), strings


def wine_tells_the_removal_of_an_upgrade():
    """Whether this Wine's installer sets UPGRADINGPRODUCTCODE for the older
    package's removal: Wine 8's msi.dll does not know the property."""
    name = "UPGRADINGPRODUCTCODE"
    for dll in glob.glob("/usr/lib/*/wine/i386-windows/msi.dll") + \
            glob.glob("/usr/lib/wine/i386-windows/msi.dll"):
        with open(dll, "rb") as f:
            code = f.read()
        return name.encode("utf-16-le") in code or name.encode("ascii") in code
    return True  # an unknown Wine: expect what Windows does


def package_property(package, name):
    out = subprocess.run(["msiinfo", "export", package, "Property"], check=True,
                         stdout=subprocess.PIPE, timeout=60).stdout.decode()
    return re.search(r"^%s\t(.*?)\r?$" % name, out, re.M).group(1)


def product_code(package):
    return package_property(package, "ProductCode")


# The version the build gave the package: the project's version.
VERSION = package_property(PACKAGE, "ProductVersion") if os.path.exists(PACKAGE) else None


def table(package, name):
    """The rows of one of the package's tables, each a list of its columns."""
    out = subprocess.run(["msiinfo", "export", package, name], check=True,
                         stdout=subprocess.PIPE, timeout=60).stdout.decode("utf-8")
    return [line.split("\t") for line in out.splitlines()[3:] if line]


def stream(package, name):
    return subprocess.run(["msiinfo", "extract", package, name], check=True,
                          stdout=subprocess.PIPE, timeout=60).stdout


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
INSTALLING = os.path.join(ROOT, "docs", "installing.md")


class PackageTables(unittest.TestCase):
    """What Wine's installer does not show, read from the tables."""

    def setUp(self):
        self.assertTrue(os.path.exists(PACKAGE), "build the windows preset with wixl first")

    def sequence(self, name):
        """{action: (sequence number, condition)}."""
        return {row[0]: (int(row[2]), row[1]) for row in table(PACKAGE, name)}

    def test_programs_are_versioned_files_with_short_names(self):
        files = {row[0]: row[2:6] for row in table(PACKAGE, "File")}
        for key, name, built in [("AmbriskExe", "Ambrisk.exe", AMBRISK_BUILT),
                                 ("CustomActExe", "AMBRCA.EXE|AmbriskCustomAct.exe", SETUP_BUILT)]:
            with self.subTest(file=key):
                version, _ = version_block(built)
                self.assertEqual(files[key], [name, str(os.path.getsize(built)), version, "1033"])
        self.assertEqual([row[0] for row in table(PACKAGE, "MsiFileHash") if row[0] in files], [],
                         "a versioned file has a hash")
        directories = {row[0]: row[2] for row in table(PACKAGE, "Directory")}
        self.assertEqual(directories["INSTALLDIR"], "AMBRISK|Norvane Ambrisk")
        # ICE18: a component whose key path is its folder creates that folder.
        self.assertIn(["MakerFolder", "MakerFolder"], table(PACKAGE, "CreateFolder"))

    def test_older_version_is_removed_inside_the_transaction(self):
        execute = self.sequence("InstallExecuteSequence")
        initialize = execute["InstallInitialize"][0]
        remove = execute["RemoveExistingProducts"][0]
        self.assertGreater(remove, initialize)
        between = [a for a, (n, _) in execute.items() if initialize < n < remove]
        # Only the action that ends the running tray applications of every
        # session before the older files go.
        self.assertEqual(between, ["AmbriskRestartApps", "AmbriskEndApps"],
                         "actions between InstallInitialize and RemoveExistingProducts")
        self.assertEqual(execute["AmbriskEndApps"][1], "UPGRADINGOLDER")
        # Its undo stands before it, so that a rolled-back upgrade takes the
        # marker away from the older files and starts their program again.
        self.assertEqual(execute["AmbriskRestartApps"][1], "UPGRADINGOLDER")
        self.assertLess(execute["AmbriskRestartApps"][0], execute["AmbriskEndApps"][0])
        self.assertEqual(execute["AmbriskUninstall"][1], 'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE')

    def test_setup_action_runs_at_install_and_repair_with_its_rollback_before_it(self):
        execute = self.sequence("InstallExecuteSequence")
        self.assertEqual(execute["AmbriskInstall"][1], "NOT REMOVE AND (NOT Installed OR REINSTALL)")
        self.assertEqual(execute["AmbriskRollback"][1], "NOT Installed AND NOT UPGRADINGOLDER AND NOT REMOVE")
        self.assertLess(execute["InstallFiles"][0], execute["AmbriskRollback"][0])
        self.assertLess(execute["AmbriskRollback"][0], execute["AmbriskInstall"][0])
        self.assertLess(execute["AmbriskUninstall"][0], execute["RemoveFiles"][0])
        actions = {row[0]: row[1:4] for row in table(PACKAGE, "CustomAction")}
        # 3090: a program file, deferred, not impersonated, exit code checked;
        # 3154: the same with the exit code ignored; 3394: a program of the
        # Binary table as a rollback action, not impersonated, exit code
        # ignored.
        self.assertEqual(actions["AmbriskInstall"],
                         ["3090", "CustomActExe", "-install /ui=[UILevel] /user=[UserSID]"])
        self.assertEqual(actions["AmbriskUninstall"], ["3154", "CustomActExe", "-uninstall"])
        self.assertEqual(actions["AmbriskRollback"], ["3394", "SetupActionProgram", "-rollback"])
        # 3138: a program of the Binary table, deferred, not impersonated,
        # exit code ignored (the files it ends copies of are not installed
        # yet).
        self.assertEqual(actions["AmbriskEndApps"], ["3138", "SetupActionProgram", "-endapps"])
        self.assertEqual(actions["AmbriskRestartApps"], ["3394", "SetupActionProgram", "-restartapps"])
        # The removal marker goes with the program's files.
        self.assertIn(["RemovalMarker", "TrayApplication", "AMBRISK.REM|Ambrisk.removal", "INSTALLDIR", "2"],
                      table(PACKAGE, "RemoveFile"))
        with open(SETUP_BUILT, "rb") as f:
            self.assertTrue(stream(PACKAGE, "Binary.SetupActionProgram") == f.read(),
                            "the rollback runs another program")

    def test_removal_is_undone_from_the_kept_copy_and_made_final_by_a_commit(self):
        execute = self.sequence("InstallExecuteSequence")
        removal = 'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE'
        # The undo stands before what it undoes, so that the installer's
        # rollback runs it whenever -uninstall has run.
        for action in ("AmbriskCommitRemoval", "AmbriskRestore", "AmbriskUninstall"):
            with self.subTest(action=action):
                self.assertEqual(execute[action][1], removal)
        self.assertLess(execute["AmbriskRestore"][0], execute["AmbriskUninstall"][0])
        self.assertLess(execute["InstallInitialize"][0], execute["AmbriskCommitRemoval"][0])
        actions = {row[0]: row[1:4] for row in table(PACKAGE, "CustomAction")}
        # 3394: a program of the Binary table as a rollback action; 3650 the
        # same as a commit action; both not impersonated, exit code ignored.
        self.assertEqual(actions["AmbriskRestore"], ["3394", "SetupActionProgram", "-restore"])
        self.assertEqual(actions["AmbriskCommitRemoval"], ["3650", "SetupActionProgram", "-commit"])

    def test_a_newer_revision_of_the_same_three_fields_is_found_and_refused(self):
        major, minor, patch, revision = VERSION.split(".")
        release = "%s.%s.%s" % (major, minor, patch)
        key = "SOFTWARE\\Norvane\\Norvane Ambrisk"
        registry = {row[3]: (row[1], row[2], row[4]) for row in table(PACKAGE, "Registry")}
        self.assertEqual(registry, {"Version": ("2", key, VERSION), "Release": ("2", key, release),
                                    "Revision": ("2", key, revision)})
        locators = {row[0]: row[1:] for row in table(PACKAGE, "RegLocator")}
        searches = {row[0]: locators[row[1]] for row in table(PACKAGE, "AppSearch")}
        # Root 2 (HKLM), type 2 (the raw value), in the package's own view.
        self.assertEqual(searches, {"AMBRISKINSTALLEDRELEASE": ["2", key, "Release", "2"],
                                    "AMBRISKINSTALLEDREVISION": ["2", key, "Revision", "2"]})
        conditions = {row[0]: row[1] for row in table(PACKAGE, "LaunchCondition")}
        self.assertEqual(conditions, {
            "NOT NEWERINSTALLED": "A newer version of Norvane Ambrisk is already installed.",
            'Installed OR NOT (AMBRISKINSTALLEDRELEASE = "%s" AND AMBRISKINSTALLEDREVISION > %s)'
            % (release, revision):
            "A newer revision of Norvane Ambrisk %s is already installed (revision "
            "[AMBRISKINSTALLEDREVISION]; this package has revision %s). Remove it first to "
            "install this one." % (release, revision)})
        for name in ("InstallUISequence", "InstallExecuteSequence"):
            with self.subTest(sequence=name):
                steps = self.sequence(name)
                self.assertLess(steps["AppSearch"][0], steps["LaunchConditions"][0])

    def test_program_folder_is_pinned_before_the_folders_are_resolved(self):
        actions = {row[0]: row[1:4] for row in table(PACKAGE, "CustomAction")}
        self.assertEqual(actions["PinInstallDir"], ["51", "INSTALLDIR", "[ProgramFilesFolder]Norvane\\Norvane Ambrisk\\"])
        self.assertEqual(actions["SetInstallLocation"], ["51", "ARPINSTALLLOCATION", "[INSTALLDIR]"])
        for name in ("InstallUISequence", "InstallExecuteSequence"):
            with self.subTest(sequence=name):
                steps = self.sequence(name)
                self.assertEqual(min(steps, key=lambda a: steps[a][0]), "PinInstallDir")
                self.assertEqual(steps["PinInstallDir"][1], "")
        execute = self.sequence("InstallExecuteSequence")
        self.assertLess(execute["CostFinalize"][0], execute["SetInstallLocation"][0])

    def test_apps_and_features_properties_and_the_product_code(self):
        properties = {row[0]: row[1] for row in table(PACKAGE, "Property")}
        self.assertEqual(properties["ARPNOMODIFY"], "1")
        icon = properties["ARPPRODUCTICON"]
        with open(os.path.join(ROOT, "app", "resources", "art", "icon101_on.ico"), "rb") as f:
            self.assertTrue(stream(PACKAGE, "Icon." + icon) == f.read(), "not the product's icon 101")
        # One product code per version, the one docs/installing.md gives for it.
        self.assertNotEqual(product_code(PACKAGE), product_code(PREVIOUS))
        with open(INSTALLING, encoding="utf-8") as f:
            listed = re.findall(r"The ProductCode of the version that this tree builds.*?`(\{[0-9A-F-]{36}\})`",
                                f.read(), re.S)
        self.assertEqual(listed, [product_code(PACKAGE)])


class InstallerTest(SetupTest):
    """A fresh supported notebook per case, with the packages copied to
    C:\\packages."""

    block = "01 01 00 5A"

    def setUp(self):
        for package in (PACKAGE, PREVIOUS):
            self.assertTrue(os.path.exists(package), "build the windows preset with wixl first")
        super().setUp()
        packages = os.path.join(self.drive_c, "packages")
        os.makedirs(packages)
        for package in (PACKAGE, PREVIOUS):
            shutil.copy(package, packages)

    # -- msiexec -----------------------------------------------------------
    def msiexec(self, *args, box=False, timeout=180, debug=None):
        """Runs msiexec to its end; gives (full exit code, Box or None). With
        box=True the setup action's message box is awaited, read and
        dismissed; without, the run must end by itself. debug: as for
        run_through_driver."""
        return self.run_through_driver(MSIEXEC, *args, box=box, timeout=timeout, debug=debug)

    def install(self, package="ambrisk.msi", *properties):
        code, _ = self.msiexec("/i", "C:\\packages\\" + package, "/qn", *properties)
        self.assertEqual(code, 0, "msiexec /i %s" % package)

    # -- what is left behind ---------------------------------------------
    def program_folder(self, *names):
        return os.path.join(self.drive_c, "Program Files", "Norvane", *names)

    def registry(self, key, view=None):
        """{key: {value name: data}} of a key and its sub-keys; {} when the
        key does not exist. view: 32 or 64 for that registry view of a 64-bit
        Windows."""
        proc = self.wine("reg", "query", key, "/s", *(["/reg:%d" % view] if view else []))
        if proc.returncode != 0:
            return {}
        keys, current = {}, None
        for line in proc.stdout.decode("utf-8", "replace").splitlines():
            line = line.rstrip("\r")
            if line.startswith("HKEY_"):
                current = keys.setdefault(line, {})
            elif current is not None and line.startswith("    "):
                match = re.match(r"    (.+?)    (REG_\w+)    ?(.*)$", line)
                if match:
                    current[match.group(1)] = match.group(3)
        return keys

    def control_panel(self, view=None):
        """The item's keys with their values, by the short root names used
        above."""
        long_root = "HKEY_CLASSES_ROOT\\"
        return {"HKCR\\" + k[len(long_root):]: v for k, v in self.registry(CLASS_KEY, view).items()}

    def items_named(self, root, view=None):
        """Sub-keys of root whose default value is the product's name."""
        return sorted(k for k, v in self.registry(root, view).items() if v.get("(Default)") == PRODUCT)

    def products(self, view=None):
        """{product code: version} of the installed products of this name."""
        found = {}
        for key, values in self.registry(UNINSTALL_ROOT, view).items():
            if values.get("DisplayName") == PRODUCT:
                found[key.rsplit("\\", 1)[1]] = values.get("DisplayVersion")
        return found

    def tasks(self):
        """Every task file of the Task Scheduler double, as a task path."""
        root = os.path.join(self.m.state, "tasks")
        found = []
        for folder, _, files in os.walk(root):
            for name in files:
                found.append("\\" + os.path.relpath(os.path.join(folder, name), root)
                             .replace(os.sep, "\\"))
        return sorted(found)

    def firmware_writes(self):
        return [c for c in self.m.calls() if c.startswith("fw write")]

    def assert_installed(self, version=VERSION):
        """The product's files, the Control Panel item and the one logon task,
        as one installation leaves them."""
        for name, built, description in [
                ("Ambrisk.exe", AMBRISK_BUILT, PRODUCT),
                ("AmbriskCustomAct.exe", SETUP_BUILT, "Custom Action for Ambrisk Installer")]:
            with self.subTest(file=name):
                path = self.program_folder("Norvane Ambrisk", name)
                self.assertTrue(os.path.isfile(path), "%s is not installed" % name)
                fixed, strings = version_block(path)
                self.assertEqual((fixed, strings.get("FileVersion"), strings.get("ProductVersion")),
                                 (version, version, version))
                self.assertEqual(strings.get("FileDescription"), description)
                self.assertEqual(strings.get("OriginalFilename"), name)
                with open(path, "rb") as installed, open(built, "rb") as original:
                    self.assertTrue(installed.read() == original.read(), "not the built program")
        self.assertEqual(sorted(os.listdir(self.program_folder("Norvane Ambrisk"))),
                         ["Ambrisk.exe", "AmbriskCustomAct.exe"])
        self.assertEqual(self.control_panel(), CONTROL_PANEL)
        self.assertEqual(self.items_named(NAMESPACE_ROOT),
                         ["HKEY_LOCAL_MACHINE\\" + NAMESPACE_ROOT[5:] +
                          "\\{6F3A1C92-47E0-4B5D-9C81-2E7D40B9A3F6}"])
        self.assertEqual(self.tasks(), [TASK_PATH])
        # The installed program, in the task the setup action registers
        # (whose values windows.logon_task_tests checks).
        self.assertEqual(test_logon.stored_task(self.task(*TASK))["action1.Path"], PROGRAM)

    def assert_nothing_installed(self):
        self.assertFalse(os.path.exists(self.program_folder()), "the product's folder is left")
        self.assertEqual(self.control_panel(), {})
        self.assertEqual(self.items_named(NAMESPACE_ROOT), [])
        self.assertEqual(self.tasks(), [])
        self.assertFalse(os.path.exists(self.task("Norvane")), "the task folders are left")
        self.assertEqual(self.products(), {})

    # -- the user --------------------------------------------------------
    def logon(self):
        """Logs the user on: the registered logon task starts its program,
        whose controller window must then come."""
        helper = subprocess.run([WINE_SIM, "--prefix", self.m.prefix, "--state", self.m.state,
                                 "--logon"], env=self.m.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual(helper.returncode, 0, "the logon started nothing")
        self.assertIsNotNone(self.m.window(CONTROLLER, 30000), "no controller window")

    def hide(self):
        self.assertTrue(self.m.command(IDM_HIDE))
        self.assertTrue(self.m.wait_gone(CONTROLLER, 20000), "the tray application stays")

    def icon_is_blue(self, shot):
        return is_blue(average(self.m.screenshot(shot), TRAY_ICON[0] - 6, TRAY_ICON[1] - 6, 12, 12))


class Install(InstallerTest):
    def test_silent_install_then_the_logon_starts_the_installed_program(self):
        self.install()
        self.assertEqual(self.products(), {product_code(PACKAGE): VERSION})
        self.assert_installed()
        self.assertEqual(self.setup_log(), [COMPLETED])
        # The setup action reached the simulator through msiexec's
        # environment: its firmware read and its task are in this state
        # folder.
        self.assertIn("fw read 01 01 00 5A", self.m.calls())
        self.assertEqual(self.firmware_writes(), [])

        self.logon()
        self.assertEqual([c for c in self.m.calls() if c.startswith("logon ")], [LOGON_START])
        self.assertTrue(self.m.wait_until(lambda: self.icon_is_blue("installer_logon_icon")),
                        "no On icon in the notification area")
        self.assertIsNone(self.m.window(POPUP, 2000), "a logon start shows no popup")
        self.assertTrue(self.m.wait_until(lambda: self.m.read_data("Ambrisk.ini") == SETTINGS))

        self.m.click(*TRAY_ICON)
        self.assertIsNotNone(self.m.window(POPUP, 10000), "the icon opens no popup")
        before = len(self.m.transfers())
        self.m.click(*OFF_RADIO)
        self.assertTrue(self.m.wait_until(
            lambda: self.m.read_data("Ambrisk.ini") == b"autostart=on\r\nmode=off\r\n"))
        self.assertEqual(self.m.transfers()[before:], ["get 01 01 00 5A", "put 01 00 00 5A"])
        self.assertEqual(self.m.block(), "01 00 00 5A")
        self.assertTrue(self.m.wait_until(lambda: not self.icon_is_blue("installer_off_icon")),
                        "the icon still shows On")
        self.hide()


class Removal(InstallerTest):
    def test_silent_removal_takes_everything_but_the_block(self):
        self.install()
        self.logon()  # the tray application writes the user's files
        self.assertTrue(self.m.wait_until(lambda: self.m.read_data("Ambrisk.ini") == SETTINGS))
        self.hide()
        self.assertIsNotNone(self.m.read_data("Ambrisk.log"))
        before = len(self.m.calls())

        code, _ = self.msiexec("/x", "C:\\packages\\ambrisk.msi", "/qn")
        self.assertEqual(code, 0)
        self.assert_nothing_installed()
        # The block stays with its flags and reserved byte; the mode pair is
        # cleared (Off).
        self.assertEqual(self.m.block(), "01 00 00 5A")
        self.assertEqual([c for c in self.m.calls()[before:] if c.startswith("fw ")],
                         ["fw read 01 01 00 5A", "fw write 01 00 00 5A"])
        # The data of the account the action runs as: this user's under Wine,
        # LocalSystem's on Windows, where every user's files stay.
        self.assertFalse(os.path.exists(os.path.dirname(self.m.data_folder())),
                         "the running account's data folder is left")
        self.assertEqual(self.setup_log(), [COMPLETED], "the removal logged")
        # The block kept for an undo went with the committed removal, and
        # with it the product's key.
        self.assertEqual(self.registry(PRODUCT_KEY), {})


class RemovalWhileRunning(InstallerTest):
    def test_removal_ends_the_running_tray_application_before_the_firmware_write(self):
        self.install()
        self.logon()
        self.assertTrue(self.m.wait_until(lambda: self.m.read_data("Ambrisk.ini") == SETTINGS))
        before = len(self.m.calls())

        code, _ = self.msiexec("/x", "C:\\packages\\ambrisk.msi", "/qn")
        self.assertEqual(code, 0)
        # "-uninstall" waited for it: it is gone when the removal ends.
        self.assertTrue(self.m.wait_gone(CONTROLLER, 0), "the tray application still runs")
        self.assertEqual(self.setup_log(), [COMPLETED], "a tray application did not end")
        # It ended without a word to the firmware: the removal's read and
        # write are all that follow.
        self.assertEqual([c for c in self.m.calls()[before:] if c.startswith(("fw ", "get ", "put "))],
                         ["fw read 01 01 00 5A", "fw write 01 00 00 5A"])
        self.assertEqual(self.m.block(), "01 00 00 5A")
        self.assert_nothing_installed()
        # No copy is left to write its mode back at the next console connect.
        self.assertNotEqual(self.m.driver("console-connect")[0], 0)
        self.assertEqual(self.m.block(), "01 00 00 5A")


class Refusal(InstallerTest):
    block = "00 01 00 00"  # the feature bit clear

    def assert_refused(self, code):
        self.assertEqual(code, WINE_INSTALL_FAILED)  # 1603 on Windows
        self.assertEqual(self.setup_log(), [NOT_SUPPORTED[0]])
        self.assert_nothing_installed()
        self.assertEqual(self.firmware_writes(), [])
        self.assertEqual(self.m.block(), "00 01 00 00")

    def test_refused_silent_and_basic_installs_end_by_themselves_with_the_event_log_line(self):
        # No box is awaited: one would keep msiexec waiting past the timeout.
        # A basic interface shows only the installer's own dialogs.
        for level in ("/qn", "/qb"):
            with self.subTest(level=level):
                code, _ = self.msiexec("/i", "C:\\packages\\ambrisk.msi", level,
                                       debug="-all,err+eventlog")
                self.assert_refused(code)
                # Wine's ReportEventW writes an error event's text to its
                # eventlog channel: the log line, then which refusal it was
                # and what it rests on.
                self.assertIn('err:eventlog:ReportEventW L"%s Refusal a: the firmware flags 0x00 '
                              'lack the feature bit 0x01."' % NOT_SUPPORTED[0].rstrip("\r\n"),
                              self.wine_messages)
                os.remove(os.path.join(self.drive_c, "Preloadbay", "Logs", "AmbriskSetup.log"))

    def test_refused_install_with_a_reduced_interface_shows_the_box(self):
        code, box = self.msiexec("/i", "C:\\packages\\ambrisk.msi", "/qr", box=True)
        self.assert_error_box(box, NOT_SUPPORTED[1])
        self.assert_refused(code)


class RefusalOfAnUnreadyFirmware(InstallerTest):
    def test_event_tells_the_failed_read_from_an_unsupported_machine(self):
        self.m.add_fault("wmi-get-object 0x80041002 wrzBIntM")
        code, _ = self.msiexec("/i", "C:\\packages\\ambrisk.msi", "/qn", debug="-all,err+eventlog")
        self.assertEqual(code, WINE_INSTALL_FAILED)
        self.assertEqual(self.setup_log(), [NOT_SUPPORTED[0]])
        self.assertIn('err:eventlog:ReportEventW L"%s Refusal a: the firmware block could not be '
                      'read (0x80041002)."' % NOT_SUPPORTED[0].rstrip("\r\n"), self.wine_messages)
        self.assert_nothing_installed()


def failing_package(folder, name, action, condition, sequence, base=PACKAGE, before=()):
    """A copy of the package, NAME.msi in folder, with a deferred action
    that fails (cmd.exe /c exit 5) at sequence under condition, after the
    table edits before. Gives its Windows path."""
    path = os.path.join(folder, name + ".msi")
    shutil.copy(base, path)
    for sql in list(before) + [
            "INSERT INTO `Property` (`Property`, `Value`) "
            "VALUES ('LateFailureProgram', 'C:\\windows\\system32\\cmd.exe')",
            # Type 50 (a program named by a property), deferred (0x400), not
            # impersonated (0x800); its exit code is checked.
            "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
            "VALUES ('%s', 3122, 'LateFailureProgram', '/c exit 5')" % action,
            "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
            "VALUES ('%s', '%s', %d)" % (action, condition, sequence)]:
        subprocess.run(["msibuild", path, "-q", sql], check=True, timeout=60)
    return "C:\\packages\\%s.msi" % name


def late_failure_package(folder, base=PACKAGE):
    """The package with a failing action after the setup action's install:
    the installation fails after "-install" has registered everything."""
    return failing_package(folder, "late-failure", "LateFailure", "NOT REMOVE", 4500, base)


class LateFailure(InstallerTest):
    def test_failure_after_the_setup_action_leaves_nothing_registered(self):
        package = late_failure_package(os.path.join(self.drive_c, "packages"))
        code, _ = self.msiexec("/i", package, "/qn")
        self.assertEqual(code, WINE_INSTALL_FAILED)
        self.assertEqual(self.setup_log(), [COMPLETED], "the setup action did not run first")
        # The rollback removed the Control Panel item and the task that
        # "-install" had registered; files and product went with the
        # installer's own rollback.
        self.assert_nothing_installed()
        self.assertEqual(self.firmware_writes(), [])
        self.assertEqual(self.m.block(), "01 01 00 5A")


def late_removal_failure_package(folder, base=PACKAGE):
    """The package whose removal fails right after "-uninstall" has run,
    before the files go (as a Cancel during the removal's wait for the tray
    applications would). RemoveFiles moves from 3500 to 3550 to make room:
    Wine stops a rollback at its first failing step, and its undo of
    RemoveFiles fails, so a failure after RemoveFiles never reaches the setup
    action's undo under Wine (Windows restores the files and goes on)."""
    return failing_package(
        folder, "late-removal-failure", "LateRemovalFailure", 'REMOVE="ALL"', 3520, base,
        before=["UPDATE `InstallExecuteSequence` SET `Sequence` = 3550 WHERE `Action` = 'RemoveFiles'"])


class CancelledRemoval(InstallerTest):
    def test_failure_after_the_uninstall_brings_back_the_item_the_task_and_the_mode(self):
        package = late_removal_failure_package(os.path.join(self.drive_c, "packages"))
        code, _ = self.msiexec("/i", package, "/qn")
        self.assertEqual(code, 0)
        self.assertEqual(self.m.block(), "01 01 00 5A")
        with open(self.task(*TASK), encoding="utf-8") as f:
            registered = f.read()
        code, _ = self.msiexec("/x", package, "/qn")
        self.assertEqual(code, WINE_INSTALL_FAILED)  # 1603 on Windows
        # "-uninstall" ran: it wrote Off; its undo wrote the block back as
        # it was read.
        self.assertEqual(self.firmware_writes(), ["fw write 01 00 00 5A", "fw write 01 01 00 5A"])
        self.assertEqual(self.m.block(), "01 01 00 5A")
        # The item and the task are back, with the files and the installed
        # version's values that the installer's own rollback restores. (The
        # product's registration comes back too on Windows; Wine's rollback
        # of a removal loses it, so the product is then unknown to Wine's
        # installer: tests/WINE.md.)
        self.assertEqual(sorted(os.listdir(self.program_folder("Norvane Ambrisk"))),
                         ["Ambrisk.exe", "AmbriskCustomAct.exe"])
        self.assertEqual(self.control_panel(), CONTROL_PANEL)
        self.assertEqual(self.tasks(), [TASK_PATH])
        with open(self.task(*TASK), encoding="utf-8") as f:
            self.assertEqual(f.read(), registered)
        # The kept block was used once and is gone.
        self.assertEqual(self.registry(PRODUCT_KEY),
                         {PRODUCT_KEY_LONG: {"Version": VERSION, "Release": VERSION.rsplit(".", 1)[0],
                                             "Revision": VERSION.rsplit(".", 1)[1]}})
        self.assertEqual(self.setup_log(), [COMPLETED])


class Reinstall(InstallerTest):
    def test_install_again_and_repair_leave_one_of_everything(self):
        self.install()
        self.m.write_data("Ambrisk.ini", SETTINGS)
        self.install()  # the installed product: nothing to do
        self.assert_installed()
        self.assertEqual(self.setup_log(), [COMPLETED], "the setup action ran again")

        # A damaged installation: the program and the logon task are gone.
        os.remove(self.program_folder("Norvane Ambrisk", "Ambrisk.exe"))
        os.remove(self.task(*TASK))
        self.install("ambrisk.msi", "REINSTALL=ALL", "REINSTALLMODE=vamus")
        self.assert_installed()
        self.assertEqual(self.products(), {product_code(PACKAGE): VERSION})
        self.assertEqual(self.setup_log(), [COMPLETED, COMPLETED], "the repair did not run the setup action")
        self.assertEqual(self.m.read_data("Ambrisk.ini"), SETTINGS)
        self.assertEqual(self.firmware_writes(), [])


class InstallFolder(InstallerTest):
    def test_folder_given_on_the_command_line_is_not_taken_and_the_logon_starts_the_program(self):
        self.install("ambrisk.msi", "INSTALLDIR=C:\\Tools\\Ambrisk\\")
        self.assertFalse(os.path.exists(os.path.join(self.drive_c, "Tools")), "files went to INSTALLDIR")
        self.assert_installed()
        self.logon()
        self.assertEqual([c for c in self.m.calls() if c.startswith("logon ")], [LOGON_START])
        self.hide()


class AppsAndFeatures(InstallerTest):
    def test_entry_has_the_folder_and_offers_removal_only(self):
        self.install()
        key = "HKEY_LOCAL_MACHINE\\" + UNINSTALL_ROOT[5:] + "\\" + product_code(PACKAGE)
        values = self.registry(key).get(key, {})
        self.assertEqual(values.get("InstallLocation"), "C:\\Program Files\\Norvane\\Norvane Ambrisk\\")
        self.assertEqual(values.get("NoModify"), "0x1")


class Upgrade(InstallerTest):
    def install_previous_with_the_users_data(self):
        self.install("ambrisk-previous.msi")
        self.assertEqual(list(self.products().values()),
                         [package_property(PREVIOUS, "ProductVersion")])
        self.m.write_data("Ambrisk.ini", SETTINGS)
        self.m.write_data("Ambrisk.log", USER_LOG)
        return next(iter(self.products()))

    def assert_data_as_before(self):
        self.assertEqual(self.m.read_data("Ambrisk.ini"), SETTINGS)
        self.assertEqual(self.m.read_data("Ambrisk.log"), USER_LOG)
        self.assertEqual(self.m.block(), "01 01 00 5A")
        self.assertEqual(self.firmware_writes(), [])

    def test_upgrade_replaces_the_older_package(self):
        older = self.install_previous_with_the_users_data()
        self.install()
        self.assertEqual(self.products(), {product_code(PACKAGE): VERSION})
        self.assertNotIn(older, self.products())
        self.assert_installed()
        self.assertEqual(self.setup_log(), [COMPLETED, COMPLETED])
        with self.subTest("the users' data and the firmware's mode"):
            if not wine_tells_the_removal_of_an_upgrade():
                self.skipTest("Wine's RemoveExistingProducts removes the older package without "
                              "UPGRADINGPRODUCTCODE, so its -uninstall runs; the older package "
                              "removed as in an upgrade keeps them (next case in the file)")
            self.assert_data_as_before()

    def test_older_package_removed_as_in_an_upgrade_keeps_the_data(self):
        older = self.install_previous_with_the_users_data()
        # What Windows' RemoveExistingProducts runs for the older package.
        code, _ = self.msiexec("/x", older, "UPGRADINGPRODUCTCODE=" + product_code(PACKAGE), "/qn")
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(self.program_folder()), "the older files are left")
        self.assertEqual(self.products(), {})
        self.assert_data_as_before()
        self.install()
        self.assert_installed()
        self.assert_data_as_before()
        self.assertEqual(self.setup_log(), [COMPLETED, COMPLETED])


class Downgrade(InstallerTest):
    def test_a_lower_revision_of_the_same_version_is_refused_and_the_installed_one_stays(self):
        self.install()
        log = os.path.join(self.drive_c, "downgrade.log")
        code, _ = self.msiexec("/i", "C:\\packages\\ambrisk-previous.msi", "/qn", "/l*", "C:\\downgrade.log")
        # Wine's installer gives 1603 for a failed launch condition, as
        # Windows does.
        self.assertEqual(code, 1603)
        self.assertEqual(self.products(), {product_code(PACKAGE): VERSION})
        self.assert_installed()
        self.assertEqual(self.setup_log(), [COMPLETED], "the older setup action ran")
        # The older package found the installed version's fields; the
        # message that goes with its refusal is in the tables (Wine logs it
        # only with an interface, Windows always).
        installed = VERSION.split(".")
        with open(log, "rb") as f:
            data = f.read()
        text = data.decode("utf-16-le" if data.startswith(b"\xff\xfe") else "latin-1", "replace")
        text = text.replace("\x00", "")
        self.assertIn("AMBRISKINSTALLEDRELEASE = %s" % ".".join(installed[:3]), text)
        self.assertIn("AMBRISKINSTALLEDREVISION = %s" % installed[3], text)
        self.assertNotIn("InstallFiles", text)


class Windows64(InstallerTest):
    """A 64-bit Windows (WINEARCH=win64): the 32-bit package and its 32-bit
    programs, the program files of the 32-bit view, the Control Panel item
    in the 64-bit registry view that the setup action asks for."""

    template = TEMPLATE64
    arch = "win64"
    program = "C:\\Program Files (x86)\\Norvane\\Norvane Ambrisk\\Ambrisk.exe"

    def test_install_logon_and_removal(self):
        self.install()
        folder = os.path.join(self.drive_c, "Program Files (x86)", "Norvane", "Norvane Ambrisk")
        self.assertEqual(sorted(os.listdir(folder)), ["Ambrisk.exe", "AmbriskCustomAct.exe"])
        self.assertFalse(os.path.exists(self.program_folder()), "files in the 64-bit program files")
        self.assertEqual(self.control_panel(64), control_panel_for(self.program))
        self.assertEqual(self.control_panel(32), {}, "the item went to the 32-bit view")
        self.assertEqual(len(self.items_named(NAMESPACE_ROOT, 64)), 1)
        self.assertEqual(self.items_named(NAMESPACE_ROOT, 32), [])
        self.assertEqual(self.tasks(), [TASK_PATH])
        self.assertEqual(test_logon.stored_task(self.task(*TASK))["action1.Path"], self.program)
        self.assertEqual(self.setup_log(), [COMPLETED])

        self.logon()
        self.assertEqual([c for c in self.m.calls() if c.startswith("logon ")],
                         ['logon start %s: "%s" /byrunkey' % (TASK_PATH, self.program)])
        self.assertTrue(self.m.wait_until(lambda: self.m.read_data("Ambrisk.ini") == SETTINGS))

        # Removed with the tray application still running.
        code, _ = self.msiexec("/x", "C:\\packages\\ambrisk.msi", "/qn")
        self.assertEqual(code, 0)
        self.assertTrue(self.m.wait_gone(CONTROLLER, 0), "the tray application still runs")
        self.assertFalse(os.path.exists(os.path.dirname(folder)), "the product's folder is left")
        for view in (32, 64):
            with self.subTest(view=view):
                self.assertEqual(self.control_panel(view), {})
                self.assertEqual(self.items_named(NAMESPACE_ROOT, view), [])
                self.assertEqual(self.products(view), {})
        self.assertEqual(self.tasks(), [])
        self.assertEqual(self.m.block(), "01 00 00 5A")


class BadPackage(InstallerTest):
    def test_truncated_package_is_refused_without_a_trace(self):
        with open(PACKAGE, "rb") as f:
            whole = f.read()
        for size in (0, 512, len(whole) // 2, len(whole) - 512):
            with self.subTest(size=size):
                with open(os.path.join(self.drive_c, "packages", "truncated.msi"), "wb") as f:
                    f.write(whole[:size])
                code, _ = self.msiexec("/i", "C:\\packages\\truncated.msi", "/qn")
                self.assertEqual(code, WINE_INSTALL_FAILED)  # 1620 on Windows
                self.assert_nothing_installed()
                self.assertEqual(self.m.calls(), [], "the setup action ran")
                self.assertIsNone(self.setup_log())


if __name__ == "__main__":
    unittest.main()
