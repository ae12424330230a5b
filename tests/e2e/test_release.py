"""What Windows and package managers read of the release: the version resources of both programs as Windows itself
reads them, and the winget manifest the build wrote, held to the program it describes."""

import glob
import hashlib
import os
import unittest

import yaml

from install_checks import (DEFAULT_DIR, DISPLAY_NAME, DISPLAY_VERSION, PUBLISHER, UNINSTALL_KEY, UNINSTALL_ROOT,
                            WineBox, check_exit, check_installation, run_setup, setup_exe)

VERSION = [2, 4801, 14500, 0]
STRING_NAMES = ("CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                "OriginalFilename", "ProductName", "ProductVersion")
# The responses the manifest schema (1.28.0) knows.
RESPONSES = {"packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency",
             "diskFull", "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport",
             "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser",
             "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported", "custom"}
BLANK_DIR = "C:\\Program Files (x86)\\Velora Games Dir"


def expected_strings(file_name, description):
    return {
        "CompanyName": "Ostrel", "FileDescription": description, "FileVersion": DISPLAY_VERSION,
        "InternalName": file_name.rsplit(".", 1)[0], "LegalCopyright": "Copyright (C) Ostrel",
        "OriginalFilename": file_name, "ProductName": "Velora", "ProductVersion": DISPLAY_VERSION,
    }


def command_line_arguments(text):
    """The arguments a Windows program gets from text (CommandLineToArgvW's rules for quotes and backslashes)."""
    args, current, quoted, have, i = [], "", False, False, 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            run = len(text[i:]) - len(text[i:].lstrip("\\"))
            if i + run < len(text) and text[i + run] == '"':
                current += "\\" * (run // 2)
                if run % 2:
                    current += '"'
                    i += run + 1
                    have = True
                    continue
                i += run
                continue
            current += "\\" * run
            i += run
            have = True
            continue
        if c == '"':
            quoted = not quoted
            have = True
        elif c in " \t" and not quoted:
            if have:
                args.append(current)
            current, have = "", False
        else:
            current += c
            have = True
        i += 1
    if have:
        args.append(current)
    return args


def winget_files():
    folder = os.environ["VELORA_WINGET_DIR"]
    files = {}
    for path in glob.glob(os.path.join(folder, "*.yaml")):
        with open(path, encoding="utf-8") as f:
            document = yaml.safe_load(f)
        files[document["ManifestType"]] = (os.path.basename(path), document)
    return files


class VersionResourceTest(unittest.TestCase):
    def test_both_programs_as_windows_reads_them(self):
        programs = [(setup_exe(), "velora_setup.exe", "Velora Setup"),
                    (os.environ["VELORA_UNINSTALLER_EXE"], "unist000.exe", "Velora Uninstall")]
        with WineBox("version") as box:
            for path, file_name, description in programs:
                with self.subTest(file_name):
                    with open(path, "rb") as f:
                        box.write_file("C:\\release\\" + file_name, f.read())
                    info = box.probe("version", "C:\\release\\" + file_name, *STRING_NAMES)
                    self.assertTrue(info["exists"] and info["read"], info)
                    self.assertEqual(info["file_version"], VERSION)
                    self.assertEqual(info["product_version"], VERSION)
                    self.assertEqual(info["translations"], [[0x0409, 1200]])
                    self.assertEqual(info["strings"], expected_strings(file_name, description))


class WingetManifestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = winget_files()

    def installer(self):
        return self.files["installer"][1]

    def test_three_files_of_one_package(self):
        self.assertEqual(set(self.files), {"version", "installer", "defaultLocale"})
        identifiers = {(d["PackageIdentifier"], d["PackageVersion"], d["ManifestVersion"])
                       for _name, d in self.files.values()}
        self.assertEqual(identifiers, {("Ostrel.Velora", DISPLAY_VERSION, "1.28.0")})
        for kind, (name, _d) in self.files.items():
            suffix = {"version": "", "installer": ".installer", "defaultLocale": ".locale.en-US"}[kind]
            self.assertEqual(name, "Ostrel.Velora%s.yaml" % suffix)
        self.assertEqual(self.files["version"][1]["DefaultLocale"], self.files["defaultLocale"][1]["PackageLocale"])
        locale = self.files["defaultLocale"][1]
        for field in ("Publisher", "PackageName", "License", "ShortDescription"):
            self.assertTrue(locale.get(field), "defaultLocale %s" % field)

    def test_installer_describes_the_built_program(self):
        manifest = self.installer()
        with open(setup_exe(), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        [entry] = manifest["Installers"]
        self.assertEqual(entry["InstallerSha256"].lower(), digest, "digest of %s" % setup_exe())
        self.assertEqual(entry["Architecture"], "x86")
        self.assertTrue(entry["InstallerUrl"].startswith("https://"))
        self.assertEqual((manifest["InstallerType"], manifest["Scope"]), ("exe", "machine"))
        switches = manifest["InstallerSwitches"]
        self.assertEqual((switches["Silent"], switches["SilentWithProgress"]), ("/verysilent", "/verysilent"))
        self.assertIn("<INSTALLPATH>", switches["InstallLocation"])
        self.assertEqual(manifest["InstallerSuccessCodes"], [1])
        codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in manifest["ExpectedReturnCodes"]}
        self.assertEqual(set(codes) & {2, 4, 5}, {2, 4, 5})
        self.assertFalse(set(codes) & {0, 1}, "a success listed as a failure: %r" % codes)
        self.assertTrue(set(codes.values()) <= RESPONSES, codes)
        self.assertEqual(codes[5], "installInProgress")

    def command(self, location=None):
        """The arguments winget gives the program: the silent switch, then the location switch for a folder."""
        switches = self.installer()["InstallerSwitches"]
        text = switches["Silent"]
        if location is not None:
            text += " " + switches["InstallLocation"].replace("<INSTALLPATH>", location)
        return command_line_arguments(text)

    def test_silent_install_returns_the_success_code_and_lists_the_entries(self):
        manifest = self.installer()
        codes = {c["InstallerReturnCode"] for c in manifest["ExpectedReturnCodes"]}
        [entry] = manifest["AppsAndFeaturesEntries"]
        with WineBox("winget") as box:
            # A folder the program refuses first: its exit code is one the manifest expects.
            result = run_setup(box, *self.command("C:\\"))
            self.assertIn(result.returncode, codes, "exit code of a refused folder")
            check_exit(self, result, 2)
            check_exit(self, run_setup(box, *self.command()), manifest["InstallerSuccessCodes"][0])
            check_installation(self, box, DEFAULT_DIR, exact_tree=True)
            values = box.reg(UNINSTALL_ROOT + "\\" + entry["ProductCode"])["values"]
            self.assertEqual(entry["ProductCode"], DISPLAY_NAME)
            self.assertEqual(UNINSTALL_ROOT + "\\" + entry["ProductCode"], UNINSTALL_KEY)
            for name in ("DisplayName", "Publisher", "DisplayVersion"):
                text = bytes.fromhex(values[name]["hex"]).decode("utf-16-le").rstrip("\0")
                self.assertEqual(text, entry[name], name)
            self.assertEqual((entry["DisplayName"], entry["Publisher"], entry["DisplayVersion"]),
                             (DISPLAY_NAME, PUBLISHER, DISPLAY_VERSION))

    def test_install_location_switch_installs_into_a_folder_with_blanks(self):
        with WineBox("winget-location") as box:
            args = self.command(BLANK_DIR)
            self.assertEqual(args[-1], BLANK_DIR, "the folder is one argument: %r" % (args,))
            check_exit(self, run_setup(box, *args), self.installer()["InstallerSuccessCodes"][0])
            check_installation(self, box, BLANK_DIR, exact_tree=True)
            self.assertFalse(box.exists(DEFAULT_DIR), "the default folder was used")


class CommandLineRulesTest(unittest.TestCase):
    """The splitter above, on the cases its result depends on."""

    def test_cases(self):
        cases = [
            ('/verysilent x "C:\\a b"', ["/verysilent", "x", "C:\\a b"]),
            ('a  b\t"c d"e', ["a", "b", "c de"]),
            ('x "C:\\a b\\\\"', ["x", "C:\\a b\\"]),
            ('x "a\\"b"', ["x", 'a"b']),
            ('x ""', ["x", ""]),
        ]
        for text, args in cases:
            self.assertEqual(command_line_arguments(text), args, text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
