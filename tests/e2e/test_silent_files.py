"""Silent installation over stale files: the DeleteList pass, folder links, files in use."""

import os
import unittest

from install_checks import DEFAULT_DIR, WineBox, check_exit, check_installation, payload_entries, run_setup

REPLACED_FOLDERS = ("config", "data", "gamelogo")
REMOVED_FOLDERS = ("linkicons", "tmp", "log")


def tree(root):
    """Files and links below root, relative with '/', links not followed."""
    found = set()
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames + [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]:
            found.add(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
    return found


def payload_under(folder):
    return {e[len(folder) + 1:] for e in payload_entries() if e.startswith(folder + "/")}


class DeleteListTest(unittest.TestCase):
    def test_stale_folders(self):
        stale = {
            "config/stale.cfg": b"old", "config/deep/er/stale.txt": b"old", "data/stale.bin": b"old",
            "gamelogo/old.png": b"old", "linkicons/a.ico": b"old", "linkicons/sub/b.ico": b"old",
            "tmp/list.txt": b"old", "log/error.log": b"old", "log/old/x.log": b"old",
        }
        # (name, stale files present before the installation)
        cases = [
            ("all six folders hold stale files", stale),
            ("only some folders exist", {k: v for k, v in stale.items() if k.startswith(("log/", "data/"))}),
        ]
        for name, files in cases:
            with self.subTest(name), WineBox("deletelist") as box:
                for rel, data in dict(files, **{"keep.txt": b"not listed"}).items():
                    box.write_file(DEFAULT_DIR + "\\" + rel.replace("/", "\\"), data)
                check_exit(self, run_setup(box, "/verysilent"), 1)
                check_installation(self, box, DEFAULT_DIR)
                root = box.winpath_to_unix(DEFAULT_DIR)
                for folder in REPLACED_FOLDERS:
                    self.assertEqual(tree(os.path.join(root, folder)), payload_under(folder), folder)
                for folder in REMOVED_FOLDERS:
                    self.assertFalse(os.path.lexists(os.path.join(root, folder)), "%s left behind" % folder)
                self.assertEqual(box.read_bytes(DEFAULT_DIR + "\\keep.txt"), b"not listed")

    def test_folder_links_are_left_alone(self):
        with WineBox("links") as box:
            keep = {"C:\\keep_me\\keep1.txt": b"1", "C:\\keep_me\\sub\\keep2.txt": b"2",
                    "C:\\keep_me2\\k.txt": b"3", DEFAULT_DIR + "\\config\\stale.cfg": b"old"}
            for path, data in keep.items():
                box.write_file(path, data)
            root = box.winpath_to_unix(DEFAULT_DIR)
            # A listed folder that is itself a link, and a link inside a listed folder.
            links = {"linkicons": box.winpath_to_unix("C:\\keep_me"),
                     "config/lnkdir": box.winpath_to_unix("C:\\keep_me2")}
            for rel, target in links.items():
                os.symlink(target, os.path.join(root, *rel.split("/")))
                attr = box.probe("attr", DEFAULT_DIR + "\\" + rel.replace("/", "\\"))
                self.assertTrue(attr["reparse"], "Wine no longer reports %s as a reparse point" % rel)

            check_exit(self, run_setup(box, "/verysilent"), 1)

            check_installation(self, box, DEFAULT_DIR)
            for rel, target in links.items():
                path = os.path.join(root, *rel.split("/"))
                self.assertTrue(os.path.islink(path), "%s removed" % rel)
                self.assertEqual(os.readlink(path), target, rel)
            for path, data in keep.items():
                if path.startswith(DEFAULT_DIR):
                    self.assertFalse(box.exists(path), "%s left behind" % path)
                else:
                    self.assertEqual(box.read_bytes(path), data, "link target content %s" % path)
            self.assertEqual(tree(os.path.join(root, "config")), payload_under("config") | {"lnkdir"})


class FileInUseTest(unittest.TestCase):
    def test_held_payload_file_keeps_old_content(self):
        entries = payload_entries()
        root_file = next(e for e in entries if "/" not in e and not e.lower().endswith(".exe"))
        config_file = next(e for e in entries if e.startswith("config/"))
        for entry in (root_file, config_file):
            with self.subTest(entry), WineBox("held") as box:
                path = DEFAULT_DIR + "\\" + entry.replace("/", "\\")
                old = b"content of an earlier version, file in use"
                box.write_file(path, old)
                with box.hold(path):
                    check_exit(self, run_setup(box, "/verysilent"), 1)
                check_installation(self, box, DEFAULT_DIR, held=(entry, old))


if __name__ == "__main__":
    unittest.main()
