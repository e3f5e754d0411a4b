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
  not impersonated too (Windows runs them as LocalSystem), so "-uninstall"
  sees this user's LocalAppData here.
"""

import glob
import os
import re
import shutil
import struct
import subprocess
import unittest

import test_logon
from harness import BUILD, CONTROLLER, IDM_HIDE, POPUP, TRAY_ICON, WINE_SIM, average, is_blue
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
    def msiexec(self, *args, box=False, timeout=180):
        """Runs msiexec to its end; gives (full exit code, Box or None). With
        box=True the setup action's message box is awaited, read and
        dismissed; without, the run must end by itself."""
        return self.run_through_driver(MSIEXEC, *args, box=box, timeout=timeout)

    def install(self, package="ambrisk.msi", *properties):
        code, _ = self.msiexec("/i", "C:\\packages\\" + package, "/qn", *properties)
        self.assertEqual(code, 0, "msiexec /i %s" % package)

    # -- what is left behind ---------------------------------------------
    def program_folder(self, *names):
        return os.path.join(self.drive_c, "Program Files", "Norvane", *names)

    def registry(self, key):
        """{key: {value name: data}} of a key and its sub-keys; {} when the
        key does not exist."""
        proc = self.wine("reg", "query", key, "/s")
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

    def control_panel(self):
        """The item's keys with their values, by the short root names used
        above."""
        long_root = "HKEY_CLASSES_ROOT\\"
        return {"HKCR\\" + k[len(long_root):]: v for k, v in self.registry(CLASS_KEY).items()}

    def items_named(self, root):
        """Sub-keys of root whose default value is the product's name."""
        return sorted(k for k, v in self.registry(root).items() if v.get("(Default)") == PRODUCT)

    def products(self):
        """{product code: version} of the installed products of this name."""
        found = {}
        for key, values in self.registry(UNINSTALL_ROOT).items():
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
        with open(self.task(*TASK), encoding="utf-8") as f:
            self.assertEqual(f.read(), test_logon.REGISTERED)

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
        self.assertFalse(os.path.exists(os.path.dirname(self.m.data_folder())),
                         "the user's data folder is left")
        self.assertEqual(self.setup_log(), [COMPLETED], "the removal logged")


class Refusal(InstallerTest):
    block = "00 01 00 00"  # the feature bit clear

    def test_refused_install_shows_the_box_and_leaves_no_file(self):
        code, box = self.msiexec("/i", "C:\\packages\\ambrisk.msi", "/qn", box=True)
        self.assertEqual(code, WINE_INSTALL_FAILED)  # 1603 on Windows
        self.assert_error_box(box, NOT_SUPPORTED[1])
        self.assertEqual(self.setup_log(), [NOT_SUPPORTED[0]])
        self.assert_nothing_installed()
        self.assertEqual(self.firmware_writes(), [])
        self.assertEqual(self.m.block(), "00 01 00 00")


class Reinstall(InstallerTest):
    def test_install_again_and_repair_leave_one_of_everything(self):
        self.install()
        self.m.write_data("Ambrisk.ini", SETTINGS)
        self.install()  # the installed product: nothing to do
        self.assert_installed()
        self.assertEqual(self.setup_log(), [COMPLETED], "the setup action ran again")

        os.remove(self.program_folder("Norvane Ambrisk", "Ambrisk.exe"))
        self.install("ambrisk.msi", "REINSTALL=ALL", "REINSTALLMODE=vamus")
        self.assert_installed()
        self.assertEqual(self.products(), {product_code(PACKAGE): VERSION})
        self.assertEqual(self.setup_log(), [COMPLETED], "the repair ran the setup action")
        self.assertEqual(self.m.read_data("Ambrisk.ini"), SETTINGS)
        self.assertEqual(self.firmware_writes(), [])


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
