#!/usr/bin/env python3
"""Writes the winget manifest of a built velora_setup.exe: the version, installer and default-locale files of the
multi-file format, under OUT/<PackageIdentifier>.<file>.yaml.

The installer file holds the digest of the program as it finally is (signed, when signed), how to run it silently
and into a folder of the user's choice, which exit codes mean what, and the entry the installation writes in the list
of installed programs, so that winget can tell an installation of this package from any other.

Usage (the win32 build runs it after the program is built and signed):
  tools/winget_manifest.py --setup velora_setup.exe --out DIR --exit-codes setup/exit_codes.h --version V
      --publisher P --product N --display-name D --maker-site URL --support-url URL --licence-url URL
      --installer-url URL --copyright TEXT
"""
import argparse
import hashlib
import os
import re
import sys

MANIFEST_VERSION = "1.28.0"
# What winget tells its user for each failure exit code, by the name the program gives the code
# (setup/exit_codes.h). A code the table does not name gets "custom": winget reports the code itself.
RESPONSES = {
    # The folder was refused (not a place the installation can be made) or its disk has no room: two causes
    # under one code, so no single response of the schema fits.
    "kExitRefusedInput": "custom",
    # Something could not be written; install.log names what. A file in use is only one of the causes.
    "kExitIncomplete": "custom",
    "kExitAnotherInstall": "installInProgress",
}
# The silent success; codes of its value (or 0, the wizard's own end) are no failures. A worker that cannot be started
# (3) is left to winget's default, as the program's other unlisted codes.
SUCCESS = "kExitSilentDone"
NOT_LISTED = {"kExitNoWorker"}


def exit_codes(header):
    """(name, value) of each exit code the program declares, in order."""
    with open(header, encoding="utf-8") as f:
        return [(m.group(1), int(m.group(2))) for m in re.finditer(r"^\s*(kExit\w+)\s*=\s*(\d+)\s*,", f.read(), re.M)]


def quoted(text):
    """A YAML double-quoted scalar."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def header(kind):
    return ("# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.%s.schema.json\n\n"
            % (kind, MANIFEST_VERSION))


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("setup", "out", "exit-codes", "version", "publisher", "product", "display-name", "maker-site",
                 "support-url", "licence-url", "installer-url", "copyright"):
        p.add_argument("--" + name, required=True)
    a = p.parse_args(argv)

    with open(a.setup, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest().upper()
    codes = exit_codes(a.exit_codes)
    by_name = dict(codes)
    if SUCCESS not in by_name:
        sys.exit("%s declares no %s" % (a.exit_codes, SUCCESS))
    expected = []
    for name, value in codes:
        if name in NOT_LISTED or value in (0, by_name[SUCCESS]) or value in [v for v, _r in expected]:
            continue
        expected.append((value, RESPONSES.get(name, "custom")))
    identifier = "%s.%s" % (a.publisher, a.product)
    common = "PackageIdentifier: %s\nPackageVersion: %s\n" % (identifier, a.version)

    version = (header("version") + common + "DefaultLocale: en-US\nManifestType: version\nManifestVersion: %s\n"
               % MANIFEST_VERSION)

    installer = header("installer") + common
    installer += "InstallerLocale: zh-CN\nPlatform:\n- Windows.Desktop\nMinimumOSVersion: 6.1.0.0\n"
    installer += "InstallerType: exe\nScope: machine\nInstallModes:\n- silent\n- silentWithProgress\n- interactive\n"
    # The program's third argument is the folder; the command line quotes it, so a folder with blanks stays one
    # argument (the '?' for a blank is only needed where no quotes can be given).
    installer += ("InstallerSwitches:\n  Silent: /verysilent\n  SilentWithProgress: /verysilent\n"
                  "  InstallLocation: x \"<INSTALLPATH>\"\n")
    installer += "InstallerSuccessCodes:\n- %d\n" % by_name[SUCCESS]
    installer += "ExpectedReturnCodes:\n"
    for value, response in expected:
        installer += "- InstallerReturnCode: %d\n  ReturnResponse: %s\n" % (value, response)
    installer += "UpgradeBehavior: install\nElevationRequirement: elevatesSelf\n"
    # The Uninstall key is named after the display name: for an exe installer winget reads that name as the product
    # code.
    installer += ("AppsAndFeaturesEntries:\n- DisplayName: %s\n  Publisher: %s\n  DisplayVersion: %s\n"
                  "  ProductCode: %s\n  InstallerType: exe\n"
                  % (quoted(a.display_name), quoted(a.publisher), quoted(a.version), quoted(a.display_name)))
    installer += ("Installers:\n- Architecture: x86\n  InstallerUrl: %s\n  InstallerSha256: %s\n"
                  % (a.installer_url, digest))
    installer += "ManifestType: installer\nManifestVersion: %s\n" % MANIFEST_VERSION

    locale = header("defaultLocale") + common
    locale += "PackageLocale: en-US\nPublisher: %s\nPublisherUrl: %s\nPublisherSupportUrl: %s\n" % (
        quoted(a.publisher), a.maker_site, a.support_url)
    locale += "PackageName: %s\nLicense: Proprietary\nLicenseUrl: %s\nCopyright: %s\n" % (
        quoted(a.product), a.licence_url, quoted(a.copyright))
    locale += "ShortDescription: %s\n" % quoted("The %s network-game accelerator client, edition %s"
                                                 % (a.product, a.display_name))
    locale += "ManifestType: defaultLocale\nManifestVersion: %s\n" % MANIFEST_VERSION

    os.makedirs(a.out, exist_ok=True)
    for suffix, text in (("", version), (".installer", installer), (".locale.en-US", locale)):
        path = os.path.join(a.out, "%s%s.yaml" % (identifier, suffix))
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
