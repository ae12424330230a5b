"""Silent installation over an earlier one: which shortcut and Uninstall keys go."""

import os
import unittest

from install_checks import (DEFAULT_DIR, DISPLAY_NAME, SHORTCUT_NAME, UNINSTALL_KEY, UNINSTALL_ROOT, WineBox,
                            check_exit, check_installation, field, gbk, run_setup)

INNO_ID = "Inno Setup Uninstall Log (b)"


def record(first, second, tail=b""):
    """The first 192 bytes as both this program and Inno Setup lay them out."""
    return field(gbk(first), 64) + field(gbk(second), 128) + tail


def uninstall(name):
    return UNINSTALL_ROOT + "\\" + name


OWN_RECORD = record(SHORTCUT_NAME + ".lnk", DISPLAY_NAME, b"\0" * 640)
INNO_RECORD = record(INNO_ID, "LegacyVelora", b"\x01\x02Inno body" * 50)
OLD_LINK = b"not a shell link, written by an earlier installation"
HERE = {"InstallLocation": DEFAULT_DIR}  # an Uninstall entry of an installation in the install directory
IN_DIR = DEFAULT_DIR + "\\velora.exe"  # the target of a shortcut of such an installation

# Present in every case and never the program's to delete: another product's
# desktop shortcut and Uninstall key, and the current user's own desktop file
# of the product's shortcut name.
UNRELATED_FILES = {
    "{common_desktop}\\Other.lnk": b"other product",
    "{desktop}\\" + SHORTCUT_NAME + ".lnk": b"the user's own file",
}
UNRELATED_KEYS = {uninstall("OtherProduct"): {"DisplayName": "Other Product"}}

# Each case: files, shell links (path to target) and keys before the installation (a key maps value names to
# texts), then what must be gone and what must stay unchanged afterwards. What a record names goes only when it
# belongs to an installation in the install directory: a shell link to a program there, an Uninstall entry whose
# location (InstallLocation, or Inno Setup's App Path) is that directory.
CASES = [
    dict(name="own record",
         files={"{dir}\\uninstall.dat": OWN_RECORD},
         links={"{common_desktop}\\" + SHORTCUT_NAME + ".lnk": IN_DIR},
         keys={UNINSTALL_KEY: dict(HERE, Marker="earlier"), UNINSTALL_KEY + "_is1": dict(HERE, Marker="earlier")},
         gone_files=[], gone_keys=[UNINSTALL_KEY + "_is1"], kept_values=()),
    dict(name="Inno Setup record",
         files={"{dir}\\unins000.dat": INNO_RECORD,
                "{common_desktop}\\" + INNO_ID: b"named like the identification field"},
         links={"{common_desktop}\\LegacyVelora.lnk": DEFAULT_DIR + "\\Legacy.exe"},
         keys={uninstall("LegacyVelora"): {"DisplayName": "Legacy", "InstallLocation": DEFAULT_DIR + "\\"},
               uninstall("LegacyVelora_is1"): {"Inno Setup: App Path": DEFAULT_DIR}},
         gone_files=["{common_desktop}\\LegacyVelora.lnk"],
         gone_keys=[uninstall("LegacyVelora"), uninstall("LegacyVelora_is1")], kept_values=()),
    dict(name="both records: only unins000.dat is read",
         files={"{dir}\\unins000.dat": INNO_RECORD, "{dir}\\uninstall.dat": record("Prior.lnk", "Prior")},
         links={"{common_desktop}\\LegacyVelora.lnk": IN_DIR, "{common_desktop}\\Prior.lnk": IN_DIR},
         keys={uninstall("LegacyVelora"): HERE, uninstall("LegacyVelora_is1"): HERE,
               uninstall("Prior"): dict(HERE, DisplayName="Prior"), uninstall("Prior_is1"): HERE},
         gone_files=["{common_desktop}\\LegacyVelora.lnk"],
         gone_keys=[uninstall("LegacyVelora"), uninstall("LegacyVelora_is1")], kept_values=()),
    dict(name="a record naming another product's shortcuts and entries",
         files={"{dir}\\uninstall.dat": record("Victim.lnk", "VictimApp"),
                "{common_desktop}\\VictimApp.lnk": OLD_LINK},
         links={"{common_desktop}\\Victim.lnk": "C:\\Victim\\victim.exe"},
         keys={uninstall("VictimApp"): {"InstallLocation": "C:\\Victim"},
               uninstall("VictimApp_is1"): {"InstallLocation": DEFAULT_DIR + "2"}},
         gone_files=[], gone_keys=[], kept_values=()),
    dict(name="near misses: a program below the folder, an entry without a location",
         files={"{dir}\\uninstall.dat": record("Below.lnk", "NoPlace")},
         links={"{common_desktop}\\Below.lnk": DEFAULT_DIR + "\\bin\\below.exe",
                "{common_desktop}\\NoPlace.lnk": DEFAULT_DIR},
         keys={uninstall("NoPlace"): {"DisplayName": "No place"}, uninstall("NoPlace_is1"): {"App": DEFAULT_DIR}},
         gone_files=[], gone_keys=[], kept_values=()),
    dict(name="fields with backslashes",
         files={"{dir}\\uninstall.dat": record("sub\\Victim.lnk", "Parent\\Child")},
         links={"{common_desktop}\\sub\\Victim.lnk": IN_DIR, "{common_desktop}\\Parent\\Child.lnk": IN_DIR},
         keys={uninstall("Parent\\Child"): HERE, uninstall("Parent\\Child_is1"): HERE},
         gone_files=[], gone_keys=[], kept_values=()),
    dict(name="fields with forward slashes",
         files={"{dir}\\uninstall.dat": record("sub/Victim.lnk", "Parent/Child")},
         links={"{common_desktop}\\sub\\Victim.lnk": IN_DIR, "{common_desktop}\\Parent\\Child.lnk": IN_DIR},
         keys={uninstall("Parent/Child"): HERE, uninstall("Parent/Child_is1"): HERE,
               uninstall("Parent\\Child"): HERE, uninstall("Parent\\Child_is1"): HERE},
         gone_files=[], gone_keys=[], kept_values=()),
    dict(name="no record file",
         files={"{dir}\\keep.txt": b"an installation without a record"},
         keys={UNINSTALL_KEY: dict(HERE, Marker="earlier"), UNINSTALL_KEY + "_is1": dict(HERE, Marker="earlier")},
         gone_files=[], gone_keys=[], kept_values=("Marker",)),
    dict(name="keys with subkeys are not deleted",
         files={"{dir}\\uninstall.dat": OWN_RECORD},
         keys={UNINSTALL_KEY: dict(HERE, Marker="earlier"), UNINSTALL_KEY + "\\Sub": {},
               UNINSTALL_KEY + "_is1": dict(HERE, Marker="earlier"), UNINSTALL_KEY + "_is1\\Sub": {}},
         gone_files=[], gone_keys=[], kept_values=("Marker",)),
]


class PreviousInstallationTest(unittest.TestCase):
    def test_previous_installation(self):
        for case in CASES:
            with self.subTest(case["name"]), WineBox("previous") as box:
                places = dict(box.folders(), dir=DEFAULT_DIR)
                files = dict(UNRELATED_FILES, **case["files"])
                files = {path.format(**places): data for path, data in files.items()}
                keys = dict(UNRELATED_KEYS, **case["keys"])
                for path, data in files.items():
                    box.write_file(path, data)
                links = {path.format(**places): target for path, target in case.get("links", {}).items()}
                for link, target in links.items():
                    os.makedirs(os.path.dirname(box.winpath_to_unix(link)), exist_ok=True)
                    self.assertTrue(box.probe("lnk-write", link, target)["ok"], link)
                for key, values in keys.items():
                    box.reg_mkkey(key)
                    for name, text in values.items():
                        box.reg_set_sz(key, name, text)
                gone_files = [path.format(**places) for path in case["gone_files"]]
                gone_keys = case["gone_keys"]

                check_exit(self, run_setup(box, "/verysilent"), 1)

                for path in gone_files:
                    self.assertFalse(box.exists(path), "%s was not deleted" % path)
                for key in gone_keys:
                    self.assertFalse(box.reg(key)["exists"], "key %s was not deleted" % key)
                for path, data in files.items():
                    if path in gone_files or path.lower().startswith(DEFAULT_DIR.lower() + "\\uninstall.dat"):
                        continue  # uninstall.dat is the new installation's own record now
                    if path.lower() == (places["common_desktop"] + "\\" + SHORTCUT_NAME + ".lnk").lower():
                        continue  # re-created by this installation; checked below
                    self.assertTrue(box.exists(path), "%s was deleted" % path)
                    self.assertEqual(box.read_bytes(path), data, "%s was changed" % path)
                own_link = (places["common_desktop"] + "\\" + SHORTCUT_NAME + ".lnk").lower()
                for link, target in links.items():
                    if link in gone_files or link.lower() == own_link:
                        continue
                    self.assertEqual(box.probe("lnk", link)["target"], target, "%s was deleted or changed" % link)
                for key, values in keys.items():
                    if key in gone_keys or key == UNINSTALL_KEY:
                        continue  # the product's key is rewritten; checked below
                    reply = box.reg(key)
                    self.assertTrue(reply["exists"], "key %s was deleted" % key)
                    self.assertEqual({n: v["text"] for n, v in reply["values"].items()}, values, key)
                check_installation(self, box, DEFAULT_DIR, kept_uninstall_values=case["kept_values"])
                if "Marker" in case["kept_values"]:
                    self.assertEqual(box.reg(UNINSTALL_KEY)["values"]["Marker"]["text"], "earlier")


if __name__ == "__main__":
    unittest.main()
