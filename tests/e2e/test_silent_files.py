"""Silent installation over stale files: the DeleteList pass, folder links, files in use.

A link where the DeleteList pass or a payload write expected a file or folder is left alone and logged (`link
refused`); a payload file that therefore cannot be written is a payload that cannot be completed, and the run puts
everything back and ends with 6. A held earlier file that cannot be moved aside does the same."""

import os
import subprocess
import time
import unittest

from install_checks import (DEFAULT_DIR, EXIT_NOTHING_CHANGED, INSTALL_LOG, WineBox, check_complete, check_exit,
                            check_installation, check_log_lines, failure_lines, payload_entries, run_setup,
                            setup_exe)
from uninstall_checks import check_machine_as_before, snapshot, warm_up
import velora_wine

REPLACED_FOLDERS = ("config", "data", "gamelogo")
REMOVED_FOLDERS = ("linkicons", "tmp", "log")
# What marks a folder as an earlier installation's, and so lets the DeleteList pass run there: the client program
# (or the record). The payload replaces it.
EARLIER_CLIENT = {"velora.exe": b"the client of an earlier installation"}
# Wine 10 offers no call that removes a folder link made there (ln -s) as a link: DeleteFileW refuses it,
# RemoveDirectoryW and a delete disposition through a FILE_FLAG_OPEN_REPARSE_POINT handle act on the target, and
# FSCTL_DELETE_REPARSE_POINT is not supported. So a listed folder that is a link stays here, and nothing is written
# below it. (Windows removes it as a link, and the payload then makes a real folder.)


def tree(root):
    """Files and links below root, relative with '/', links not followed."""
    found = set()
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames + [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]:
            found.add(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
    return found


def payload_under(folder):
    return {e[len(folder) + 1:] for e in payload_entries() if e.startswith(folder + "/")}


def contents(box, root):
    """{relative path: bytes} of the files below a C: folder."""
    base = box.winpath_to_unix(root)
    result = {}
    for rel in tree(base):
        with open(os.path.join(base, *rel.split("/")), "rb") as f:
            result[rel] = f.read()
    return result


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
                for rel, data in dict(files, **EARLIER_CLIENT, **{"keep.txt": b"not listed"}).items():
                    box.write_file(DEFAULT_DIR + "\\" + rel.replace("/", "\\"), data)
                check_exit(self, run_setup(box, "/verysilent"), 1)
                check_installation(self, box, DEFAULT_DIR)
                root = box.winpath_to_unix(DEFAULT_DIR)
                for folder in REPLACED_FOLDERS:
                    self.assertEqual(tree(os.path.join(root, folder)), payload_under(folder), folder)
                for folder in REMOVED_FOLDERS:
                    self.assertFalse(os.path.lexists(os.path.join(root, folder)), "%s left behind" % folder)
                self.assertEqual(box.read_bytes(DEFAULT_DIR + "\\keep.txt"), b"not listed")

    def test_a_folder_without_an_earlier_installation_keeps_what_it_holds(self):
        # Someone else's files under the listed names, in a folder this product was never installed in. On a drive's
        # root the same names would be D:\data, D:\log, D:\tmp (a root is refused: test_silent_refused.py).
        shared = "C:\\Shared"
        others = {"data/save.dat": b"a game's save", "log/error.log": b"another program's log",
                  "tmp/list.txt": b"someone's list", "linkicons/a.ico": b"an icon", "config/stale.cfg": b"settings",
                  "uninst.exe": b"another program's uninstaller", "notice.bmp": b"a picture"}
        with WineBox("shared") as box:
            for rel, data in others.items():
                box.write_file(shared + "\\" + rel.replace("/", "\\"), data)
            check_exit(self, run_setup(box, "/verysilent", "x", shared), 1)
            check_installation(self, box, shared)
            found = contents(box, shared)
            self.assertEqual({rel: found.get(rel) for rel in others}, others, "files under the listed names")

    def test_folder_links_are_left_alone(self):
        with WineBox("links") as box:
            keep = {"C:\\keep_me\\keep1.txt": b"1", "C:\\keep_me\\sub\\keep2.txt": b"2",
                    "C:\\keep_me2\\k.txt": b"3", DEFAULT_DIR + "\\config\\stale.cfg": b"old"}
            for path, data in dict(keep, **{DEFAULT_DIR + "\\velora.exe": EARLIER_CLIENT["velora.exe"]}).items():
                box.write_file(path, data)
            root = box.winpath_to_unix(DEFAULT_DIR)
            # A listed folder that is itself a link (one no payload file goes to), and a link inside a listed folder.
            links = {"linkicons": box.winpath_to_unix("C:\\keep_me"),
                     "config/lnkdir": box.winpath_to_unix("C:\\keep_me2")}
            for rel, target in links.items():
                os.symlink(target, os.path.join(root, *rel.split("/")))
                attr = box.probe("attr", DEFAULT_DIR + "\\" + rel.replace("/", "\\"))
                self.assertTrue(attr["reparse"], "Wine no longer reports %s as a reparse point" % rel)

            check_exit(self, run_setup(box, "/verysilent"), 1)

            # Both links are logged as found, in the DeleteList's order (config/ is walked before linkicons/).
            refused = failure_lines(DEFAULT_DIR, ["config/lnkdir", "linkicons"], "link refused")
            check_installation(self, box, DEFAULT_DIR, failures=refused)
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

    def test_no_payload_file_is_written_through_a_link(self):
        # config -> C:\Victim, planted where the payload writes its 39 config files; C:\Victim holds a file of one
        # of their names. With an earlier installation the DeleteList pass finds the link and leaves it (logged);
        # without one it does not run at all. Either way every file below it is refused and logged, so the payload
        # cannot be completed: the run puts everything back and ends with 6.
        config = [e for e in payload_entries() if e.startswith("config/")]  # in the order they are written
        self.assertEqual(len(config), 39)
        victim = {config[0][len("config/"):]: b"the victim's own file", "other.txt": b"another of its files"}
        for name, earlier in (("earlier installation", EARLIER_CLIENT), ("no earlier installation", {})):
            with self.subTest(name), WineBox("writelink") as box:
                for rel, data in victim.items():
                    box.write_file("C:\\Victim\\" + rel.replace("/", "\\"), data)
                for rel, data in earlier.items():
                    box.write_file(DEFAULT_DIR + "\\" + rel, data)
                os.makedirs(box.winpath_to_unix(DEFAULT_DIR), exist_ok=True)
                link = os.path.join(box.winpath_to_unix(DEFAULT_DIR), "config")
                os.symlink(box.winpath_to_unix("C:\\Victim"), link)
                warm_up(box)
                before = snapshot(box)

                check_exit(self, run_setup(box, "/verysilent"), EXIT_NOTHING_CHANGED)

                self.assertEqual(contents(box, "C:\\Victim"), victim, "written through the link")
                check_machine_as_before(self, before, snapshot(box))
                stale = failure_lines(DEFAULT_DIR, ["config"], "link refused") if earlier else []
                check_log_lines(self, box, stale + failure_lines(DEFAULT_DIR, config, "link refused"))

    def test_a_link_at_a_payload_file_place(self):
        # The first payload file's own place holds a link. Wine 10 reports a link to a folder as a reparse point and
        # a link to a file as a plain file that opens as its target; either way the handle's real path is not the
        # place's, so the link is refused, left as it is and logged, and the run puts everything back (6).
        entries = payload_entries()
        for name, victim in (("link to a folder", "C:\\Victim"), ("link to a file", "C:\\Victim\\precious.dll")):
            with self.subTest(name), WineBox("filelink") as box:
                box.write_file("C:\\Victim\\precious.dll", b"another program's file")
                os.makedirs(box.winpath_to_unix(DEFAULT_DIR), exist_ok=True)
                link = os.path.join(box.winpath_to_unix(DEFAULT_DIR), *entries[0].split("/"))
                os.symlink(box.winpath_to_unix(victim), link)
                warm_up(box)
                before = snapshot(box)

                check_exit(self, run_setup(box, "/verysilent"), EXIT_NOTHING_CHANGED)

                self.assertEqual(contents(box, "C:\\Victim"), {"precious.dll": b"another program's file"},
                                 "written through the link")
                self.assertTrue(os.path.islink(link))
                check_machine_as_before(self, before, snapshot(box))
                check_log_lines(self, box, failure_lines(DEFAULT_DIR, entries[:1], "link refused"))


class TurnedLinkTest(unittest.TestCase):
    def test_the_install_folder_turned_elsewhere_in_the_pause(self):
        # The install folder is a folder link (as a user may make one) to C:\Real. During the 1000 ms pause it is
        # turned to C:\Victim, where the private folder's name has been made too. The folder held since the plan is
        # C:\Real; the path leads elsewhere now, so no payload file is written anywhere (each is refused as behind a
        # link) and the run ends with 6.
        with WineBox("turned") as box:
            box.write_file("C:\\Victim\\precious.txt", b"another program's file")
            real, victim = box.winpath_to_unix("C:\\Real"), box.winpath_to_unix("C:\\Victim")
            os.makedirs(real)
            link = box.winpath_to_unix(DEFAULT_DIR)
            os.symlink(real, link)
            warm_up(box)
            proc = subprocess.Popen([velora_wine.WINE64, setup_exe(), "/verysilent"], env=box.env(), cwd=box.drive_c,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 120
                private = []
                while not private and proc.poll() is None:
                    self.assertLess(time.monotonic(), deadline, "no private folder was made")
                    private = [n for n in os.listdir(real) if n.lower().startswith("~velora.")]
                    time.sleep(0.002)
                self.assertTrue(private, "the run ended before its plan was seen")
                os.makedirs(os.path.join(victim, private[0]))
                turned = link + ".turned"
                os.symlink(victim, turned)
                os.replace(turned, link)
                proc.wait(120)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            self.assertEqual(proc.returncode, EXIT_NOTHING_CHANGED)
            entries = {e.lower() for e in payload_entries()}
            for folder in (real, victim):
                written = {rel for rel in tree(folder) if rel.lower() in entries}
                self.assertEqual(written, set(), "payload files in %s" % folder)
            self.assertEqual(contents(box, "C:\\Victim")["precious.txt"], b"another program's file")
            self.assertIn(b"link refused", box.read_bytes(INSTALL_LOG))


class FileInUseTest(unittest.TestCase):
    def test_a_file_that_cannot_be_replaced(self):
        # A complete earlier installation, one of its files held open without delete sharing (as a running program
        # holds its DLL on Windows). Moving it aside needs delete access, which Wine refuses then with a sharing
        # violation (32), as Windows does. The upgrade cannot be completed: everything is put back, byte for byte,
        # exit 6, the file named in the log. Once the file is free, a rerun completes.
        entries = payload_entries()
        root_file = next(e for e in entries if "/" not in e and not e.lower().endswith(".exe"))
        config_file = next(e for e in entries if e.startswith("config/"))
        for entry in (root_file, config_file):
            with self.subTest(entry), WineBox("held") as box:
                check_exit(self, run_setup(box, "/verysilent"), 1)
                path = DEFAULT_DIR + "\\" + entry.replace("/", "\\")
                warm_up(box)
                before = snapshot(box)
                with box.hold(path):
                    check_exit(self, run_setup(box, "/verysilent"), EXIT_NOTHING_CHANGED)
                check_machine_as_before(self, before, snapshot(box))
                check_log_lines(self, box, failure_lines(DEFAULT_DIR, [entry], "replace failed", 32))
                check_exit(self, run_setup(box, "/verysilent"), 1)
                check_complete(self, box, DEFAULT_DIR)


if __name__ == "__main__":
    unittest.main()
