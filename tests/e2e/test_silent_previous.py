"""Silent installation over an earlier one: which shortcut and Uninstall keys go."""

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

# Present in every case and never the program's to delete: another product's
# desktop shortcut and Uninstall key, and the current user's own desktop file
# of the product's shortcut name.
UNRELATED_FILES = {
    "{common_desktop}\\Other.lnk": b"other product",
    "{desktop}\\" + SHORTCUT_NAME + ".lnk": b"the user's own file",
}
UNRELATED_KEYS = {uninstall("OtherProduct"): {"DisplayName": "Other Product"}}

# Each case: files and keys before the installation (a key maps value names to
# texts), then what must be gone and what must stay unchanged afterwards.
CASES = [
    dict(name="own record",
         files={"{dir}\\uninstall.dat": OWN_RECORD, "{common_desktop}\\" + SHORTCUT_NAME + ".lnk": OLD_LINK},
         keys={UNINSTALL_KEY: {"Marker": "earlier"}, UNINSTALL_KEY + "_is1": {"Marker": "earlier"}},
         gone_files=[], gone_keys=[UNINSTALL_KEY + "_is1"], kept_values=()),
    dict(name="Inno Setup record",
         files={"{dir}\\unins000.dat": INNO_RECORD, "{common_desktop}\\LegacyVelora.lnk": OLD_LINK,
                "{common_desktop}\\" + INNO_ID: b"named like the identification field"},
         keys={uninstall("LegacyVelora"): {"DisplayName": "Legacy"},
               uninstall("LegacyVelora_is1"): {"Inno Setup: App Path": DEFAULT_DIR}},
         gone_files=["{common_desktop}\\LegacyVelora.lnk"],
         gone_keys=[uninstall("LegacyVelora"), uninstall("LegacyVelora_is1")], kept_values=()),
    dict(name="both records: only unins000.dat is read",
         files={"{dir}\\unins000.dat": INNO_RECORD, "{dir}\\uninstall.dat": record("Prior.lnk", "Prior"),
                "{common_desktop}\\LegacyVelora.lnk": OLD_LINK, "{common_desktop}\\Prior.lnk": OLD_LINK},
         keys={uninstall("LegacyVelora"): {}, uninstall("LegacyVelora_is1"): {},
               uninstall("Prior"): {"DisplayName": "Prior"}, uninstall("Prior_is1"): {"DisplayName": "Prior"}},
         gone_files=["{common_desktop}\\LegacyVelora.lnk"],
         gone_keys=[uninstall("LegacyVelora"), uninstall("LegacyVelora_is1")], kept_values=()),
    dict(name="fields with backslashes",
         files={"{dir}\\uninstall.dat": record("sub\\Victim.lnk", "Parent\\Child"),
                "{common_desktop}\\sub\\Victim.lnk": OLD_LINK, "{common_desktop}\\Parent\\Child.lnk": OLD_LINK},
         keys={uninstall("Parent\\Child"): {"v": "1"}, uninstall("Parent\\Child_is1"): {"v": "1"}},
         gone_files=[], gone_keys=[], kept_values=()),
    dict(name="fields with forward slashes",
         files={"{dir}\\uninstall.dat": record("sub/Victim.lnk", "Parent/Child"),
                "{common_desktop}\\sub\\Victim.lnk": OLD_LINK, "{common_desktop}\\Parent\\Child.lnk": OLD_LINK},
         keys={uninstall("Parent/Child"): {"v": "1"}, uninstall("Parent/Child_is1"): {"v": "1"},
               uninstall("Parent\\Child"): {"v": "1"}, uninstall("Parent\\Child_is1"): {"v": "1"}},
         gone_files=[], gone_keys=[], kept_values=()),
    dict(name="no record file",
         files={"{dir}\\keep.txt": b"an installation without a record"},
         keys={UNINSTALL_KEY: {"Marker": "earlier"}, UNINSTALL_KEY + "_is1": {"Marker": "earlier"}},
         gone_files=[], gone_keys=[], kept_values=("Marker",)),
    dict(name="keys with subkeys are not deleted",
         files={"{dir}\\uninstall.dat": OWN_RECORD},
         keys={UNINSTALL_KEY: {"Marker": "earlier"}, UNINSTALL_KEY + "\\Sub": {},
               UNINSTALL_KEY + "_is1": {"Marker": "earlier"}, UNINSTALL_KEY + "_is1\\Sub": {}},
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
