"""A signed release: a throwaway root and code-signing certificate made with
openssl, tools/release --sign with the password in a file, and then the
bundle checked as a user or an IT department would: osslsigncode verify on
the three files, SHA256SUMS, the package carrying the signed programs, a
changed byte breaking each signature, and under Wine WinVerifyTrust with the
root in the machine's root store, a silent install and a logon start of the
signed programs."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import test_installer  # noqa: E402  (the package's scenarios and their helpers)
from harness import BUILD  # noqa: E402
from setup_machine import COMPLETED, windows_path  # noqa: E402

RELEASE = os.path.join(REPO, "tools", "release")
VERIFY_TRUST = os.path.join(BUILD, "tests", "release", "verify_trust.exe")
FILES = ("Ambrisk.exe", "AmbriskCustomAct.exe", "ambrisk.msi")
PASSWORD = "throwaway-9f3c"

# What WinVerifyTrust gives.
TRUSTED = "0x00000000"
TRUST_E_BAD_DIGEST = "0x80096010"
TRUST_E_NOSIGNATURE = "0x800B0100"
CERT_E_UNTRUSTEDROOT = "0x800B0109"

work = None
bundle = None
certificates = None
release_output = ""


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def make_certificates(folder):
    """A root and a code-signing certificate it issued, the latter with its
    key in a PFX; and a second root that issued nothing here."""
    def path(name):
        return os.path.join(folder, name)

    for root in ("root", "other-root"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3",
                "-keyout", path(root + ".key"), "-out", path(root + ".pem"),
                "-subj", "/CN=Norvane Ambrisk Test Root " + root,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        openssl("x509", "-in", path(root + ".pem"), "-outform", "der", "-out", path(root + ".cer"))
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("signer.key"),
            "-out", path("signer.csr"), "-subj", "/CN=Norvane Inc. (test)/O=Norvane Inc.")
    with open(path("signer.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", path("signer.csr"), "-CA", path("root.pem"),
            "-CAkey", path("root.key"), "-CAcreateserial", "-days", "2",
            "-extfile", path("signer.ext"), "-out", path("signer.pem"))
    with open(path("password"), "w") as f:
        f.write(PASSWORD + "\n")
    openssl("pkcs12", "-export", "-inkey", path("signer.key"), "-in", path("signer.pem"),
            "-certfile", path("root.pem"), "-passout", "file:" + path("password"),
            "-out", path("signer.pfx"))
    return {name: path(name) for name in ("root.pem", "root.cer", "other-root.cer", "signer.pfx",
                                          "password")}


def setUpModule():
    global work, bundle, certificates, release_output
    work = tempfile.mkdtemp(prefix="ambrisk-signed-release-")
    certificates = make_certificates(work)
    bundle = os.path.join(work, "release")
    env = dict(os.environ, AMBRISK_SIGN_PASSWORD_FILE=certificates["password"])
    env.pop("AMBRISK_SIGN_PASSWORD", None)
    proc = subprocess.run([RELEASE, "--sign", certificates["signer.pfx"], "--out", bundle,
                           "-j", "4"], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=1500)
    release_output = proc.stdout.decode("utf-8", "replace")
    if proc.returncode != 0:
        raise RuntimeError("tools/release --sign failed:\n" + release_output)


def tearDownModule():
    if work:
        shutil.rmtree(work, ignore_errors=True)


def verify(path):
    proc = subprocess.run(["osslsigncode", "verify", "-CAfile", certificates["root.pem"],
                           "-in", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=120)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def changed_copy(name, folder):
    """A copy of a bundle file with one byte of its signed content changed:
    in the programs a byte of code, in the package a byte of its cabinet."""
    with open(os.path.join(bundle, name), "rb") as f:
        data = bytearray(f.read())
    at = data.index(b"MSCF") + 200 if name.endswith(".msi") else 0x1000 + 64
    data[at] ^= 0x01
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


class Bundle(unittest.TestCase):
    def test_the_bundle_holds_the_three_files_and_their_sums(self):
        self.assertEqual(sorted(os.listdir(bundle)), sorted(FILES + ("SHA256SUMS",)))
        proc = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=bundle, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode())
        self.assertEqual(sorted(proc.stdout.decode().splitlines()),
                         sorted("%s: OK" % name for name in FILES))
        self.assertNotIn(PASSWORD, release_output)

    def test_every_file_is_signed_with_sha256_by_the_certificate(self):
        for name in FILES:
            with self.subTest(file=name):
                code, out = verify(os.path.join(bundle, name))
                self.assertEqual(code, 0, out)
                self.assertIn("Signature verification: ok", out)
                self.assertRegex(out, r"Message digest algorithm +: SHA256\n")
                self.assertIn("Subject: /CN=Norvane Inc. (test)/O=Norvane Inc.", out)
                self.assertIn("Text description: Norvane Ambrisk", out)

    def test_the_package_carries_the_signed_programs(self):
        out = tempfile.mkdtemp(dir=work)
        subprocess.run(["msiextract", "-C", out, os.path.join(bundle, "ambrisk.msi")], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        for name in FILES[:2]:
            with self.subTest(program=name):
                with open(os.path.join(out, "Program Files", "Norvane", "Norvane Ambrisk", name),
                          "rb") as packaged, open(os.path.join(bundle, name), "rb") as signed:
                    self.assertTrue(packaged.read() == signed.read(), "not the signed program")

    def test_a_changed_byte_breaks_each_signature(self):
        folder = tempfile.mkdtemp(dir=work)
        for name in FILES:
            with self.subTest(file=name):
                code, out = verify(changed_copy(name, folder))
                self.assertNotEqual(code, 0, out)
                self.assertNotIn("Signature verification: ok", out)

    def test_a_certificate_the_repository_tracks_is_refused(self):
        proc = subprocess.run([RELEASE, "--sign", os.path.join(REPO, "README.md"), "--out",
                               os.path.join(work, "refused")], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("is in the repository", proc.stdout.decode())
        self.assertFalse(os.path.exists(os.path.join(work, "refused")))


class SignedUnderWine(test_installer.InstallerTest):
    """The signed bundle in a fresh simulated notebook, as the package's own
    scenarios run it."""

    def setUp(self):
        # The scenarios' helpers take the package and the programs to compare
        # the installed files with from these names.
        names = {"PACKAGE": os.path.join(bundle, "ambrisk.msi"),
                 "AMBRISK_BUILT": os.path.join(bundle, "Ambrisk.exe"),
                 "SETUP_BUILT": os.path.join(bundle, "AmbriskCustomAct.exe")}
        for name, value in names.items():
            self.addCleanup(setattr, test_installer, name, getattr(test_installer, name))
            setattr(test_installer, name, value)
        super().setUp()

    def trust(self, root, *paths):
        """WinVerifyTrust's answer for each file once root is in the
        machine's root store."""
        proc = self.wine(VERIFY_TRUST, windows_path(root), *map(windows_path, paths))
        self.assertEqual(proc.returncode, 0, proc.stdout.decode("utf-8", "replace"))
        return [line.split(" ", 1)[0] for line in proc.stdout.decode().splitlines()]

    def test_win_verify_trust_takes_the_signed_files_and_no_changed_program(self):
        signed = [os.path.join(bundle, name) for name in FILES]
        changed = [changed_copy(name, tempfile.mkdtemp(dir=work)) for name in FILES[:2]]
        unsigned = [os.path.join(BUILD, "app", "AmbriskCustomAct.exe"),
                    os.path.join(BUILD, "installer", "ambrisk.msi")]
        self.assertEqual(self.trust(certificates["root.cer"], *signed, *changed, *unsigned),
                         [TRUSTED] * 3 + [TRUST_E_BAD_DIGEST] * 2 + [TRUST_E_NOSIGNATURE] * 2)

    def test_win_verify_trust_refuses_an_untrusted_root_and_a_changed_package(self):
        # Windows refuses both; Wine 8 takes both (tests/WINE.md).
        signed = [os.path.join(bundle, name) for name in FILES]
        changed = changed_copy("ambrisk.msi", tempfile.mkdtemp(dir=work))
        for case, root, paths, refusal in [
                ("a root the machine does not trust", "other-root.cer", signed, CERT_E_UNTRUSTEDROOT),
                ("a changed byte in the package", "root.cer", [changed], TRUST_E_BAD_DIGEST)]:
            with self.subTest(case=case):
                answers = self.trust(certificates[root], *paths)
                if answers == [TRUSTED] * len(paths):
                    self.skipTest("Wine's WinVerifyTrust takes %s (tests/WINE.md)" % case)
                self.assertEqual(answers, [refusal] * len(paths))

    def test_the_signed_package_installs_and_the_signed_program_starts_at_logon(self):
        self.install()
        self.assertEqual(self.products(),
                         {test_installer.product_code(test_installer.PACKAGE): test_installer.VERSION})
        self.assert_installed()
        self.assertEqual(self.setup_log(), [COMPLETED])
        self.logon()
        self.hide()
        code, _ = self.msiexec("/x", "C:\\packages\\ambrisk.msi", "/qn")
        self.assertEqual(code, 0)
        self.assert_nothing_installed()


if __name__ == "__main__":
    unittest.main()
