#!/usr/bin/env python3
"""A signed release, made through the build settings with a throwaway certificate authority and code-signing
certificate made here (nothing of them is kept): both programs verify against that authority, the payload carries
the signed uninstaller and a silent installation writes it, one changed byte breaks the setup program's signature,
the signed program installs the same files as the unsigned one, and the password reaches no command line, log or
file of the build. A missing or wrong certificate or password stops the build and says which."""

import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

import yaml

import install_checks
from install_checks import DEFAULT_DIR, WineBox, check_exit, check_installation, payload_entries, run_setup
from release_build import TREE, build, certificate_table, configure, without_checksum

PASSWORD = "throwaway pass phrase 7"  # with blanks: it must reach the tools whole, from its file


def openssl(*args, cwd):
    subprocess.run(("openssl",) + args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """ca.pem, and signing.p12 (the code-signing certificate, its key and the authority) opened by password.txt."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Velora Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signing.key", "-out", "signing.csr", "-subj",
            "/CN=Ostrel Test Signing", cwd=folder)
    with open(os.path.join(folder, "signing.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "signing.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "signing.pem", "-days", "2", "-extfile", "signing.ext", cwd=folder)
    with open(os.path.join(folder, "password.txt"), "w") as f:
        f.write(PASSWORD + "\n")
    with open(os.path.join(folder, "wrong.txt"), "w") as f:
        f.write("not the password\n")
    openssl("pkcs12", "-export", "-inkey", "signing.key", "-in", "signing.pem", "-certfile", "ca.pem", "-out",
            "signing.p12", "-passout", "file:password.txt", cwd=folder)
    # A PKCS#12 file with the certificate only: nothing to sign with.
    openssl("pkcs12", "-export", "-nokeys", "-in", "signing.pem", "-out", "keyless.p12", "-passout",
            "file:password.txt", cwd=folder)
    for secret in ("ca.key", "signing.key"):
        os.remove(os.path.join(folder, secret))


def verify(path, ca):
    done = subprocess.run(["osslsigncode", "verify", "-in", path, "-CAfile", ca], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SignedReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="velora-signed-", dir=os.environ.get("VELORA_TEST_TMP"))
        cls.keys = os.path.join(cls.work, "keys")
        os.makedirs(cls.keys)
        make_certificates(cls.keys)
        cls.ca = os.path.join(cls.keys, "ca.pem")
        cls.build_dir = os.path.join(cls.work, "build")
        cls.out = os.path.join(cls.work, "out")
        cls.log = os.path.join(cls.work, "build.log")
        cls.settings = ["VELORA_SIGN_PKCS12=" + os.path.join(cls.keys, "signing.p12"),
                        "VELORA_SIGN_PASSWORD_FILE=" + os.path.join(cls.keys, "password.txt")]
        code, text = configure(TREE, cls.build_dir, cls.out, cls.log, cls.settings)
        if code == 0:
            code, text = build(cls.build_dir, cls.log, verbose=True)
        cls.built = (code, text)
        cls.unsigned_setup = os.environ["VELORA_SETUP_EXE"]
        cls.unsigned_payload = os.environ["VELORA_PAYLOAD_DIR"]

    @classmethod
    def tearDownClass(cls):
        if os.environ.get("VELORA_KEEP_TEMP") != "1":
            shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.built[0], 0, "signed build failed (log %s):\n%s" % (self.log, self.built[1][-3000:]))
        self.setup = os.path.join(self.out, "velora_setup.exe")

    def test_both_programs_verify_against_the_authority(self):
        for path in (self.setup, os.path.join(self.out, "unist000.exe"),
                     os.path.join(self.out, "payload", "unist000.exe")):
            with self.subTest(path):
                code, text = verify(path, self.ca)
                self.assertEqual(code, 0, text)
                self.assertIn("Message digest algorithm  : SHA256", text)
                self.assertIn("Subject: /CN=Ostrel Test Signing", text)

    def test_one_changed_byte_fails_verification(self):
        data = bytearray(read(self.setup))
        offset, _size = certificate_table(data)
        self.assertGreater(offset, 0, "no certificate table")
        for where in (len(data) // 2, 0x1000):  # inside the payload and the code: both are signed
            with self.subTest(offset=where):
                changed = bytearray(data)
                changed[where] ^= 0x01
                path = os.path.join(self.work, "changed.exe")
                with open(path, "wb") as f:
                    f.write(changed)
                code, text = verify(path, self.ca)
                self.assertNotEqual(code, 0, "a changed byte at %d still verifies:\n%s" % (where, text))

    def test_signed_programs_are_the_unsigned_ones_with_a_signature(self):
        # The payload: the same files, the uninstaller signed; without its signature it is the unsigned build's.
        for entry in payload_entries():
            signed = read(os.path.join(self.out, "payload", *entry.split("/")))
            unsigned = read(os.path.join(self.unsigned_payload, *entry.split("/")))
            if entry == "unist000.exe":
                stripped = os.path.join(self.work, "stripped.exe")
                subprocess.run(["osslsigncode", "remove-signature", "-in",
                                os.path.join(self.out, "payload", entry), "-out", stripped], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.assertEqual(without_checksum(read(stripped)), without_checksum(unsigned), entry)
                self.assertNotEqual(signed, unsigned)
            else:
                self.assertTrue(signed == unsigned, "%s differs between the signed and the unsigned build" % entry)

    def test_winget_manifest_has_the_signed_digest(self):
        with open(os.path.join(self.out, "winget", "Ostrel.Velora.installer.yaml"), encoding="utf-8") as f:
            manifest = yaml.safe_load(f)
        digest = manifest["Installers"][0]["InstallerSha256"].lower()
        self.assertEqual(digest, hashlib.sha256(read(self.setup)).hexdigest())
        self.assertNotEqual(digest, hashlib.sha256(read(self.unsigned_setup)).hexdigest())

    def test_the_password_stays_in_its_file(self):
        # The verbose build log shows every command line; the cache and every file the build wrote are looked at.
        self.assertNotIn(PASSWORD, self.built[1])
        for folder in (self.build_dir, self.out):
            for dirpath, _dirs, files in os.walk(folder):
                for name in files:
                    path = os.path.join(dirpath, name)
                    self.assertNotIn(PASSWORD.encode("utf-8"), read(path), path)
        self.assertIn("password.txt", self.built[1], "the signing commands name the password file")

    def test_silent_installation_of_the_signed_program(self):
        saved = {k: os.environ[k] for k in ("VELORA_SETUP_EXE", "VELORA_PAYLOAD_DIR")}
        os.environ["VELORA_SETUP_EXE"] = self.setup
        os.environ["VELORA_PAYLOAD_DIR"] = os.path.join(self.out, "payload")
        try:
            with WineBox("signed") as box:
                check_exit(self, run_setup(box, "/verysilent"), 1)
                # Every file the signed payload holds, and nothing else: the unsigned build's files, the signed
                # uninstaller (compared above).
                check_installation(self, box, DEFAULT_DIR, exact_tree=True)
                written = os.path.join(self.work, "installed-unist000.exe")
                with open(written, "wb") as f:
                    f.write(box.read_bytes(DEFAULT_DIR + "\\unist000.exe"))
                code, text = verify(written, self.ca)
                self.assertEqual(code, 0, text)
        finally:
            os.environ.update(saved)


class RefusedSigningTest(unittest.TestCase):
    """Each setting that cannot sign stops the build with a message naming what is wrong, and leaves no program."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="velora-refused-", dir=os.environ.get("VELORA_TEST_TMP"))
        cls.keys = os.path.join(cls.work, "keys")
        os.makedirs(cls.keys)
        make_certificates(cls.keys)

    @classmethod
    def tearDownClass(cls):
        if os.environ.get("VELORA_KEEP_TEMP") != "1":
            shutil.rmtree(cls.work, ignore_errors=True)

    def key(self, name):
        return os.path.join(self.keys, name)

    def test_configuration_refuses_what_cannot_sign(self):
        cases = [
            ("no certificate file", ["VELORA_SIGN_PKCS12=" + self.key("missing.p12"),
                                     "VELORA_SIGN_PASSWORD_FILE=" + self.key("password.txt")],
             "certificate file VELORA_SIGN_PKCS12=%s does not exist" % self.key("missing.p12")),
            ("no password file", ["VELORA_SIGN_PKCS12=" + self.key("signing.p12"),
                                  "VELORA_SIGN_PASSWORD_FILE=" + self.key("missing.txt")],
             "password file VELORA_SIGN_PASSWORD_FILE=%s does not exist" % self.key("missing.txt")),
            ("wrong password", ["VELORA_SIGN_PKCS12=" + self.key("signing.p12"),
                                "VELORA_SIGN_PASSWORD_FILE=" + self.key("wrong.txt")],
             "the password in %s is not the password of %s" % (self.key("wrong.txt"), self.key("signing.p12"))),
            ("not a PKCS#12 file", ["VELORA_SIGN_PKCS12=" + self.key("ca.pem"),
                                    "VELORA_SIGN_PASSWORD_FILE=" + self.key("password.txt")],
             "%s is not a PKCS#12 file" % self.key("ca.pem")),
            ("no key in it", ["VELORA_SIGN_PKCS12=" + self.key("keyless.p12"),
                              "VELORA_SIGN_PASSWORD_FILE=" + self.key("password.txt")],
             "%s holds no private key" % self.key("keyless.p12")),
            ("certificate without password", ["VELORA_SIGN_PKCS12=" + self.key("signing.p12")],
             "VELORA_SIGN_PASSWORD_FILE (its password) is not"),
            ("password without certificate", ["VELORA_SIGN_PASSWORD_FILE=" + self.key("password.txt")],
             "VELORA_SIGN_PKCS12 (the certificate) is not"),
        ]
        for i, (label, settings, message) in enumerate(cases):
            with self.subTest(label):
                log = os.path.join(self.work, "configure-%d.log" % i)
                code, text = configure(TREE, os.path.join(self.work, "build-%d" % i),
                                       os.path.join(self.work, "out-%d" % i), log, settings)
                self.assertNotEqual(code, 0, "configured with %s" % label)
                self.assertIn(message, " ".join(text.split()), text[-2000:])
                self.assertNotIn(PASSWORD, text)

    def test_a_password_changed_after_configuring_stops_the_build(self):
        password = self.key("later.txt")
        shutil.copy(self.key("password.txt"), password)
        build_dir, out = os.path.join(self.work, "build-later"), os.path.join(self.work, "out-later")
        log = os.path.join(self.work, "later.log")
        code, text = configure(TREE, build_dir, out, log, ["VELORA_SIGN_PKCS12=" + self.key("signing.p12"),
                                                           "VELORA_SIGN_PASSWORD_FILE=" + password])
        self.assertEqual(code, 0, text[-2000:])
        shutil.copy(self.key("wrong.txt"), password)
        code, text = build(build_dir, log)
        self.assertNotEqual(code, 0, "built with a wrong password")
        self.assertIn("the password in %s is not the password of" % password, " ".join(text.split()))
        # Nothing unsigned is left to be taken for the release, now or by the next build.
        for name in ("unist000.exe", "velora_setup.exe"):
            self.assertFalse(os.path.exists(os.path.join(out, name)), "%s left behind" % name)
        code, text = build(build_dir, log)
        self.assertNotEqual(code, 0, "a second build took the unsigned uninstaller")


if __name__ == "__main__":
    unittest.main(verbosity=2)
