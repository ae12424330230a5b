#!/usr/bin/env python3
"""Earlier record files of every size and hostile field contents: exactly the deletions the rules allow.

An earlier record (unins000.dat or uninstall.dat in the install directory)
names one shortcut file on the common desktop and one Uninstall key; its two
fields are 64 and 128 bytes, each ending at its first NUL or at the field's
end. A field that holds '\\' or '/' deletes nothing; anything else is a plain
name inside the common desktop or the Uninstall key, ".." and ':' included,
and a double-byte character whose trail byte is 0x5C is no separator.

Each row puts its record into a directory of its own, plants bait around
every name the record could reach (files on the common desktop, keys under
Uninstall, and their near misses), each bait belonging to an installation in
that directory (a shell link to its client, a key whose InstallLocation is
the directory) so that only the names decide, installs silently into it and
then checks that exactly the expected baits are gone, that no other entry of
the common desktop or of Uninstall went away, that CurrentVersion keeps its
subkeys, and that no file anywhere under drive_c was removed but those. Names
are unique per row, so the rows share one box.

Both record kinds, both separators in both fields together, and the Inno Setup
identification are in tests/e2e/test_silent_previous.py.
"""

import os
import unittest

from reliability_common import Results, run_setup_checked
from install_checks import (DISPLAY_NAME, UNINSTALL_ROOT, WineBox, check_exit, check_payload,
                            gbk)

RESULTS = Results("test_hostile_records")
CURRENT_VERSION = UNINSTALL_ROOT.rsplit("\\", 1)[0]
LEAD_ONLY = b"\xb6"  # the first byte of 禱 without its trail byte


def fields(first, second=b"", tail=b""):
    """192 bytes: each field's bytes padded with NUL to its width (64, 128), then tail."""
    assert len(first) <= 64 and len(second) <= 128
    return first + b"\0" * (64 - len(first)) + second + b"\0" * (128 - len(second)) + tail


S63 = "s63" + "a" * 60
S64 = "s64" + "b" * 61
S65 = "s65" + "c" * 61
F191, N191 = "f191" + "d" * 60, "n191" + "e" * 123
F192, N192 = "f192" + "g" * 60, "n192" + "h" * 124
NLEAD = "nlead" + "k" * 122
assert (len(S63), len(S64), len(S65), len(F191), len(N191), len(F192), len(N192), len(NLEAD)) == \
    (63, 64, 64, 64, 127, 64, 128, 127)

# name, record file, its bytes, desktop baits, Uninstall baits, the desktop baits and keys that must go.
ROWS = [
    ("empty file", "uninstall.dat", b"", [".lnk"], ["_is1"], [], []),
    ("1 byte", "unins000.dat", b"J", ["J", "J.lnk", ".lnk"], ["J", "J_is1", "_is1"], ["J"], []),
    ("63 bytes, no NUL", "uninstall.dat", S63.encode(), [S63, S63 + ".lnk"], [S63], [S63], []),
    ("64 bytes, no NUL", "unins000.dat", S64.encode(), [S64, S64[:63]], [S64, "_is1"], [S64], []),
    ("65 bytes", "uninstall.dat", S65.encode() + b"Z", [S65, "Z", "Z.lnk"], ["Z", "Z_is1", "_is1"],
     [S65, "Z.lnk"], ["Z", "Z_is1"]),
    ("191 bytes", "uninstall.dat", (F191 + N191).encode(), [F191, N191 + ".lnk", N191[:126] + ".lnk"],
     [N191, N191 + "_is1", N191[:126]], [F191, N191 + ".lnk"], [N191, N191 + "_is1"]),
    ("192 bytes, no NUL", "unins000.dat", (F192 + N192).encode(), [F192, N192 + ".lnk", N192[:127] + ".lnk"],
     [N192, N192 + "_is1", N192[:127], N192[:127] + "_is1"], [F192, N192 + ".lnk"], [N192, N192 + "_is1"]),
    ("10 MB", "uninstall.dat", fields(b"Huge.lnk", b"HugeApp", b"\xff" * (10 * 1024 * 1024)),
     ["Huge.lnk", "HugeApp.lnk"], ["HugeApp", "HugeApp_is1"], ["Huge.lnk", "HugeApp.lnk"],
     ["HugeApp", "HugeApp_is1"]),
    ("'\\' in the second field only", "uninstall.dat", fields(b"Plain1.lnk", b"Dir1\\Name"),
     ["Plain1.lnk", "Dir1\\Name.lnk"], ["Dir1\\Name", "Dir1\\Name_is1", "Dir1"], ["Plain1.lnk"], []),
    ("'/' in the first field only", "unins000.dat", fields(b"Sub2/First.lnk", b"Plain2"),
     ["Sub2\\First.lnk", "Plain2.lnk"], ["Plain2", "Plain2_is1"], ["Plain2.lnk"], ["Plain2", "Plain2_is1"]),
    ("'..' in both fields", "uninstall.dat", fields(b"..", b".."), ["...lnk"], ["..", ".._is1"],
     ["...lnk"], ["..", ".._is1"]),
    ("':' in both fields", "uninstall.dat", fields(b"C:Colon.lnk", b"a:b"),
     ["C", "Colon.lnk", "a", "b.lnk"], ["a:b", "a:b_is1", "a"], [], ["a:b", "a:b_is1"]),
    ("trail byte 0x5C", "uninstall.dat", fields(gbk("禱A.lnk"), gbk("禱B")), ["禱A.lnk", "禱B.lnk"],
     ["禱B", "禱B_is1"], ["禱A.lnk", "禱B.lnk"], ["禱B", "禱B_is1"]),
    ("trail byte 0x5C, then a real '\\'", "unins000.dat", fields(gbk("禱\\C.lnk"), gbk("禱\\D")),
     ["禱\\C.lnk", "禱\\D.lnk"], ["禱\\D", "禱\\D_is1"], [], []),
    ("lead byte cut off at the field's end", "uninstall.dat", fields(b"", NLEAD.encode() + LEAD_ONLY),
     [NLEAD + ".lnk"], [NLEAD, NLEAD + "_is1"], [], []),
]


def top(name):
    return name.split("\\")[0]


def install_dir_of(index):
    return "C:\\Records\\%02d" % index


def plant_keys(box, locations):
    """Every key below Uninstall (32-bit view), each with its InstallLocation, in one registry import."""
    text = "Windows Registry Editor Version 5.00\r\n\r\n"
    for name, location in sorted(locations.items()):
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\%s\\%s]\r\n" % (UNINSTALL_ROOT[len("SOFTWARE\\"):], name)
        text += '"InstallLocation"="%s"\r\n\r\n' % location.replace("\\", "\\\\")
    box.write_file("C:\\record-baits.reg", b"\xff\xfe" + text.encode("utf-16-le"))
    result = box.run("reg", ["import", "C:\\record-baits.reg"], timeout=60)
    if result.returncode != 0:
        raise AssertionError("reg import of the bait keys failed: %r" % result)


class RecordTableTest(unittest.TestCase):
    def keys_present(self, box, names):
        """The names (paths below Uninstall) that exist: one listing for the top level, one query per nested one."""
        listing = set(box.reg(UNINSTALL_ROOT)["subkeys"])
        return {n for n in names if (n in listing if "\\" not in n else box.reg(UNINSTALL_ROOT + "\\" + n)["exists"])}

    def test_record_table(self):
        with WineBox("hostile-records") as box:
            desktop = box.folders()["common_desktop"]
            desktop_unix = box.winpath_to_unix(desktop)
            drive_c = os.path.realpath(box.drive_c)
            # All baits at once: names are unique per row, and each row checks what its own run removed.
            locations = {k: install_dir_of(index) for index, row in enumerate(ROWS) for k in row[4]}
            all_keys = sorted(locations)
            plant_keys(box, locations)
            for index, row in enumerate(ROWS):
                # One shell link to the row's client, copied to every bait name of the row.
                link = "C:\\record-bait-%02d.lnk" % index
                self.assertTrue(box.probe("lnk-write", link, install_dir_of(index) + "\\velora.exe")["ok"], link)
                data = box.read_bytes(link)
                os.remove(box.winpath_to_unix(link))
                for rel in row[3]:
                    box.write_file(desktop + "\\" + rel, data)
            self.assertEqual(self.keys_present(box, all_keys), set(all_keys), "bait keys")
            for index, (name, record_file, data, bait_files, bait_keys, gone_files, gone_keys) in enumerate(ROWS):
                with self.subTest(name), RESULTS.case("hostile", "earlier record files", name) as case:
                    install_dir = install_dir_of(index)
                    box.write_file(install_dir + "\\" + record_file, data)
                    desktop_before = set(os.listdir(desktop_unix))
                    keys_before = set(box.reg(UNINSTALL_ROOT)["subkeys"])
                    current_version = set(box.reg(CURRENT_VERSION)["subkeys"])
                    before = box.snapshot()

                    check_exit(self, run_setup_checked(box, "/verysilent", "x", install_dir), 1)

                    check_payload(self, box, install_dir)  # the installation itself went on
                    stays = [rel for rel in bait_files if rel not in gone_files]
                    self.assertEqual([rel for rel in stays if not box.exists(desktop + "\\" + rel)], [],
                                     "desktop files deleted")
                    self.assertEqual([rel for rel in gone_files if box.exists(desktop + "\\" + rel)], [],
                                     "desktop files kept")
                    self.assertEqual(sorted(set(bait_keys) - self.keys_present(box, bait_keys)), sorted(gone_keys),
                                     "Uninstall keys deleted")
                    # Nothing else went: no other desktop entry, no other Uninstall key, nothing of CurrentVersion,
                    # no file anywhere in drive_c.
                    desktop_after = set(os.listdir(desktop_unix))
                    self.assertEqual(desktop_before - desktop_after, {top(f) for f in gone_files if "\\" not in f})
                    keys_after = set(box.reg(UNINSTALL_ROOT)["subkeys"])
                    self.assertEqual(keys_before - keys_after, {top(k) for k in gone_keys if "\\" not in k})
                    self.assertLessEqual(keys_after - keys_before, {DISPLAY_NAME}, "Uninstall keys added")
                    self.assertEqual(set(box.reg(CURRENT_VERSION)["subkeys"]), current_version | {"Uninstall"})
                    removed = sorted(set(before) - set(box.snapshot()))
                    expected_removed = sorted(os.path.relpath(os.path.join(desktop_unix, *f.split("\\")), drive_c)
                                              for f in gone_files)
                    self.assertEqual(removed, expected_removed, "files removed from drive_c")
                    case["outcome"] = "exit 1; deleted %d desktop file(s), %d Uninstall key(s), as allowed" % (
                        len(gone_files), len(gone_keys))


if __name__ == "__main__":
    unittest.main()
