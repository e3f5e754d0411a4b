"""A signed release: a throwaway root and code-signing certificate made with
openssl, the key and the certificate on a SoftHSM token made for the test,
tools/release --sign with the token's PIN in a file, and then the bundle
checked as a user or an IT department would: osslsigncode verify on the
three files, SHA256SUMS, the package carrying the signed programs (in its
cabinet and in its Binary table), a changed byte breaking each signature,
and under Wine WinVerifyTrust with the root in the machine's root store, a
silent install, a logon start and the removal of the signed programs. A
second signing run, from a PFX of the same key, gives the same bytes; a
third, time-stamped by a time-stamp authority of the test's own, other
bytes; what the signatures leave alone (the programs' Authenticode digests,
the package code) is that of an unsigned build in all three; and what
tools/release refuses it refuses before it builds."""

import os
import http.server
import shutil
import subprocess
import sys
import tempfile
import threading
import time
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
PIN = "throwaway-9f3c"
SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
TOKEN = "ambrisk-test"
KEY = "pkcs11:token=%s;object=release;type=private" % TOKEN

# What WinVerifyTrust gives.
TRUSTED = "0x00000000"
TRUST_E_BAD_DIGEST = "0x80096010"
TRUST_E_NOSIGNATURE = "0x800B0100"
CERT_E_UNTRUSTEDROOT = "0x800B0109"

work = None
certificates = None
# The bundles: signed from the token, signed from the PFX, signed from the
# token with time stamps, unsigned.
bundle = pfx_bundle = stamped_bundle = unsigned_bundle = None
release_output = ""
epoch = None


def quiet(*command, **kwargs):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120, **kwargs)


def make_certificates(folder):
    """A root and a code-signing certificate it issued, the latter with its
    key in a PFX and on a SoftHSM token; and a second root that issued
    nothing here."""
    def path(name):
        return os.path.join(folder, name)

    for root in ("root", "other-root"):
        quiet("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3",
              "-keyout", path(root + ".key"), "-out", path(root + ".pem"),
              "-subj", "/CN=Norvane Ambrisk Test Root " + root,
              "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        quiet("openssl", "x509", "-in", path(root + ".pem"), "-outform", "der",
              "-out", path(root + ".cer"))
    quiet("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("signer.key"),
          "-out", path("signer.csr"), "-subj", "/CN=Norvane Inc. (test)/O=Norvane Inc.")
    with open(path("signer.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    quiet("openssl", "x509", "-req", "-in", path("signer.csr"), "-CA", path("root.pem"),
          "-CAkey", path("root.key"), "-CAcreateserial", "-days", "2",
          "-extfile", path("signer.ext"), "-out", path("signer.pem"))
    with open(path("pin"), "w") as f:
        f.write(PIN + "\n")
    # The PFX holds what the token holds: the key and its certificate.
    quiet("openssl", "pkcs12", "-export", "-inkey", path("signer.key"), "-in", path("signer.pem"),
          "-passout", "file:" + path("pin"), "-out", path("signer.pfx"))

    # The token: SoftHSM's store in the work folder, the key imported (PKCS#8)
    # and the certificate written beside it under the same label.
    os.makedirs(path("tokens"))
    with open(path("softhsm2.conf"), "w") as f:
        f.write("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n"
                % path("tokens"))
    env = dict(os.environ, SOFTHSM2_CONF=path("softhsm2.conf"))
    quiet("softhsm2-util", "--init-token", "--free", "--label", TOKEN, "--pin", PIN,
          "--so-pin", PIN + "-so", env=env)
    quiet("openssl", "pkcs8", "-topk8", "-nocrypt", "-in", path("signer.key"),
          "-out", path("signer.p8"))
    quiet("softhsm2-util", "--import", path("signer.p8"), "--token", TOKEN, "--label", "release",
          "--id", "01", "--pin", PIN, env=env)
    quiet("openssl", "x509", "-in", path("signer.pem"), "-outform", "der", "-out", path("signer.der"))
    quiet("pkcs11-tool", "--module", SOFTHSM, "--token-label", TOKEN, "--login", "--pin", PIN,
          "--write-object", path("signer.der"), "--type", "cert", "--id", "01",
          "--label", "release", env=env)

    # A time-stamp authority's certificate, from the same root.
    quiet("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("tsa.key"),
          "-out", path("tsa.csr"), "-subj", "/CN=Norvane Ambrisk Test Time Stamps")
    with open(path("tsa.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=critical,timeStamping\n")
    quiet("openssl", "x509", "-req", "-in", path("tsa.csr"), "-CA", path("root.pem"),
          "-CAkey", path("root.key"), "-CAcreateserial", "-days", "2",
          "-extfile", path("tsa.ext"), "-out", path("tsa.pem"))
    with open(path("tsa.serial"), "w") as f:
        f.write("01\n")
    with open(path("tsa.cnf"), "w") as f:
        f.write("[ tsa ]\ndefault_tsa = test\n[ test ]\nserial = %s\nsigner_cert = %s\n"
                "signer_key = %s\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                "digests = sha256\naccuracy = secs:1\ness_cert_id_alg = sha256\n"
                % (path("tsa.serial"), path("tsa.pem"), path("tsa.key")))
    return {name: path(name) for name in ("root.pem", "root.cer", "other-root.cer", "signer.pfx",
                                          "pin", "softhsm2.conf", "tsa.cnf")}


class TimeStampAuthority(http.server.BaseHTTPRequestHandler):
    """Answers RFC 3161 requests with openssl ts, on a local port."""

    def do_POST(self):
        request = self.rfile.read(int(self.headers["Content-Length"]))
        proc = subprocess.run(["openssl", "ts", "-reply", "-config", certificates["tsa.cnf"],
                               "-queryfile", "/dev/stdin"], input=request,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        self.send_response(200 if proc.returncode == 0 else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(proc.stdout)))
        self.end_headers()
        self.wfile.write(proc.stdout)

    def log_message(self, *args):
        pass


def signing_env(**extra):
    env = dict(os.environ, SOFTHSM2_CONF=certificates["softhsm2.conf"],
               AMBRISK_SIGN_PASSWORD_FILE=certificates["pin"], SOURCE_DATE_EPOCH=str(epoch))
    env.pop("AMBRISK_SIGN_PASSWORD", None)
    for name, value in extra.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def release(*args, env=None, timeout=1500):
    proc = subprocess.run([RELEASE, *args], env=env or signing_env(), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=timeout)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def setUpModule():
    global work, certificates, bundle, pfx_bundle, stamped_bundle, unsigned_bundle, release_output
    global epoch
    work = tempfile.mkdtemp(prefix="ambrisk-signed-release-")
    certificates = make_certificates(work)
    epoch = int(subprocess.run(["git", "-C", REPO, "log", "-1", "--format=%ct"], check=True,
                               stdout=subprocess.PIPE, timeout=60).stdout)
    bundle, pfx_bundle, stamped_bundle, unsigned_bundle = (
        os.path.join(work, name) for name in ("release", "release-pfx", "release-stamped",
                                              "unsigned"))
    authority = http.server.HTTPServer(("127.0.0.1", 0), TimeStampAuthority)
    threading.Thread(target=authority.serve_forever, daemon=True).start()
    try:
        for args in [("--sign", KEY, "--pkcs11-module", SOFTHSM, "--no-timestamp", "--out", bundle),
                     ("--sign", certificates["signer.pfx"], "--no-timestamp", "--out", pfx_bundle),
                     ("--sign", KEY, "--pkcs11-module", SOFTHSM,
                      "--timestamp", "http://127.0.0.1:%d/" % authority.server_port,
                      "--out", stamped_bundle),
                     ("--out", unsigned_bundle)]:
            code, out = release(*args, "-j", "4")
            if code != 0:
                raise RuntimeError("tools/release %s failed:\n%s" % (" ".join(args), out))
            release_output += out
    finally:
        authority.shutdown()
        authority.server_close()


def tearDownModule():
    if work:
        shutil.rmtree(work, ignore_errors=True)


def verify(path):
    proc = subprocess.run(["osslsigncode", "verify", "-CAfile", certificates["root.pem"],
                           "-TSA-CAfile", certificates["root.pem"], "-in", path],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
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


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Bundle(unittest.TestCase):
    def test_the_bundle_holds_the_three_files_and_their_sums(self):
        for folder in (bundle, pfx_bundle, stamped_bundle, unsigned_bundle):
            with self.subTest(bundle=os.path.basename(folder)):
                self.assertEqual(sorted(os.listdir(folder)), sorted(FILES + ("SHA256SUMS",)))
                proc = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
                self.assertEqual(proc.returncode, 0, proc.stdout.decode())
                self.assertEqual(sorted(proc.stdout.decode().splitlines()),
                                 sorted("%s: OK" % name for name in FILES))
        # Nothing beside the bundles: no build folder of their own.
        self.assertEqual(sorted(n for n in os.listdir(work) if n.startswith(("release", "unsigned"))),
                         ["release", "release-pfx", "release-stamped", "unsigned"])
        self.assertNotIn(PIN, release_output)

    def test_every_file_is_signed_with_sha256_by_the_certificate_at_the_commit_time(self):
        signed_at = time.strftime("%b %e %H:%M:%S %Y GMT", time.gmtime(epoch))
        for name in FILES:
            with self.subTest(file=name):
                code, out = verify(os.path.join(bundle, name))
                self.assertEqual(code, 0, out)
                self.assertIn("Signature verification: ok", out)
                self.assertRegex(out, r"Message digest algorithm +: SHA256\n")
                self.assertIn("Subject: /CN=Norvane Inc. (test)/O=Norvane Inc.", out)
                self.assertIn("Text description: Norvane Ambrisk", out)
                self.assertIn("Signing time: " + signed_at, out)
                self.assertIn("Timestamp is not available", out)

    def test_a_time_stamped_signature_verifies_with_the_authoritys_time(self):
        for name in FILES:
            with self.subTest(file=name):
                code, out = verify(os.path.join(stamped_bundle, name))
                self.assertEqual(code, 0, out)
                self.assertIn("Signature verification: ok", out)
                self.assertIn("Timestamp Server Signature verification: ok", out)
                self.assertRegex(out, r"Timestamp time: \w+ +\d+ [\d:]+ \d{4} GMT")
                self.assertNotEqual(read(os.path.join(stamped_bundle, name)),
                                    read(os.path.join(bundle, name)))

    def test_two_signing_runs_give_the_same_bytes(self):
        # From the token and from a PFX of the same key and certificate.
        for name in FILES:
            with self.subTest(file=name):
                self.assertTrue(read(os.path.join(bundle, name)) ==
                                read(os.path.join(pfx_bundle, name)), "the two runs differ")

    def test_the_signatures_change_neither_the_digests_nor_the_package_code(self):
        folders = (unsigned_bundle, bundle, stamped_bundle)
        code, out = release("--digest", *(os.path.join(folder, name) for name in FILES
                                          for folder in folders))
        self.assertEqual(code, 0, out)
        lines = out.splitlines()
        self.assertEqual(len(lines), 3 * len(folders), out)
        for i, name in enumerate(FILES):
            with self.subTest(file=name):
                unsigned, *signed = [line.split("  ")[0] for line in lines[3 * i:3 * i + 3]]
                self.assertRegex(unsigned, r"^(authenticode [0-9A-F]{64}|package code \{[0-9A-F-]{36}\})$")
                self.assertEqual(signed, [unsigned] * 2)
        self.assertNotEqual(read(os.path.join(bundle, "ambrisk.msi")),
                            read(os.path.join(unsigned_bundle, "ambrisk.msi")))

    def test_the_package_carries_the_signed_programs(self):
        out = tempfile.mkdtemp(dir=work)
        package = os.path.join(bundle, "ambrisk.msi")
        subprocess.run(["msiextract", "-C", out, package], check=True, stdout=subprocess.DEVNULL,
                       timeout=120)
        installed = os.path.join(out, "Program Files", "Norvane", "Norvane Ambrisk")
        for name in FILES[:2]:
            with self.subTest(program=name):
                self.assertTrue(read(os.path.join(installed, name)) ==
                                read(os.path.join(bundle, name)), "not the signed program")
        # The copy of the setup action that a rollback runs, from the Binary
        # table: the same signed program.
        kept = subprocess.run(["msiinfo", "extract", package, "Binary.SetupActionProgram"],
                              check=True, stdout=subprocess.PIPE, timeout=120).stdout
        path = os.path.join(out, "SetupActionProgram.exe")
        with open(path, "wb") as f:
            f.write(kept)
        self.assertTrue(kept == read(os.path.join(bundle, "AmbriskCustomAct.exe")),
                        "the Binary table's setup action is not the signed program")
        code, verified = verify(path)
        self.assertEqual(code, 0, verified)

    def test_a_changed_byte_breaks_each_signature(self):
        folder = tempfile.mkdtemp(dir=work)
        for name in FILES:
            with self.subTest(file=name):
                code, out = verify(changed_copy(name, folder))
                self.assertNotEqual(code, 0, out)
                self.assertNotIn("Signature verification: ok", out)


class Refusals(unittest.TestCase):
    """What tools/release refuses, it refuses before it builds anything, and
    its message names what to change."""

    def test_each_refusal_comes_before_the_build(self):
        pfx, module = certificates["signer.pfx"], ["--pkcs11-module", SOFTHSM]
        missing = os.path.join(work, "no-such-pin")
        cases = [
            # (case, arguments, environment changes, exit status, message)
            ("a PFX the repository tracks", ["--sign", os.path.join(REPO, "README.md"),
                                             "--no-timestamp"], {}, 1, "is in the repository"),
            ("no time stamp rule", ["--sign", pfx], {}, 2,
             "--sign needs --timestamp URL (a public release"),
            ("a wrong PFX password", ["--sign", pfx, "--no-timestamp"],
             {"AMBRISK_SIGN_PASSWORD_FILE": None, "AMBRISK_SIGN_PASSWORD": "wrong"}, 1,
             "cannot sign with the PFX %s, with the password from AMBRISK_SIGN_PASSWORD: check "
             "the key, its certificate and AMBRISK_SIGN_PASSWORD_FILE or AMBRISK_SIGN_PASSWORD" % pfx),
            ("a PFX with a password and none given", ["--sign", pfx, "--no-timestamp"],
             {"AMBRISK_SIGN_PASSWORD_FILE": None}, 1,
             "with the password from no password: neither AMBRISK_SIGN_PASSWORD_FILE nor "
             "AMBRISK_SIGN_PASSWORD is set"),
            ("a password file that is not there", ["--sign", pfx, "--no-timestamp"],
             {"AMBRISK_SIGN_PASSWORD_FILE": missing}, 1,
             "cannot read AMBRISK_SIGN_PASSWORD_FILE (%s)" % missing),
            ("a token without a PIN", ["--sign", KEY, *module, "--no-timestamp"],
             {"AMBRISK_SIGN_PASSWORD_FILE": None}, 1,
             "the token's PIN: set AMBRISK_SIGN_PASSWORD_FILE or AMBRISK_SIGN_PASSWORD"),
            ("a wrong PIN", ["--sign", KEY, *module, "--no-timestamp"],
             {"AMBRISK_SIGN_PASSWORD_FILE": None, "AMBRISK_SIGN_PASSWORD": "0000"}, 1,
             "cannot sign with the key %s, with the password from AMBRISK_SIGN_PASSWORD" % KEY),
            ("a key on no token", ["--sign", KEY.replace(TOKEN, "other-token"), *module,
                                   "--no-timestamp"], {}, 1, "cannot sign with the key"),
            ("a token key without its module", ["--sign", KEY, "--no-timestamp"], {}, 1,
             "a key on a token needs --pkcs11-module"),
        ]
        for case, args, env, status, message in cases:
            with self.subTest(case=case):
                out_dir = tempfile.mkdtemp(dir=work, prefix="refused-")
                shutil.rmtree(out_dir)
                code, out = release(*args, "--out", out_dir, env=signing_env(**env), timeout=300)
                self.assertEqual(code, status, out)
                self.assertIn(message, out)
                self.assertNotIn("building", out)
                self.assertFalse(os.path.exists(out_dir + "-build"))
                self.assertFalse(os.path.exists(os.path.join(out_dir, "build", "build.log")))

    def test_a_folder_with_other_files_is_not_taken_for_the_bundle(self):
        out_dir = tempfile.mkdtemp(dir=work)
        with open(os.path.join(out_dir, "notes.txt"), "w") as f:
            f.write("mine\n")
        code, out = release("--out", out_dir, timeout=300)
        self.assertEqual(code, 1, out)
        self.assertIn("holds other files (notes.txt)", out)
        self.assertEqual(os.listdir(out_dir), ["notes.txt"])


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
