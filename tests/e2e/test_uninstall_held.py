"""The uninstaller's exit code covers everything it did, and what it took from the installation's file list.

Shown here: a file of the installation that something else keeps open (the
record, the uninstaller's own file while its original runs, a payload file) is
scheduled for removal at the next restart, with the folders that hold it, and
the exit code says so (remark 16) although the hand-over to the original comes
before the original's file can go; after a restart nothing is left. And the
installation's file list (uninstall.lst) makes the uninstaller remove what an
earlier version of the product wrote, never anything outside the install
folder, and the list itself.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST,
VELORA_WINE_TEMPLATE, VELORA_PROBE, VELORA_STANDIN.
"""

import os
import unittest

from install_checks import DEFAULT_DIR, WineBox, gbk, payload_entries
from uninstall_checks import (AT_RESTART, EXIT_UNINSTALLED, FILE_LIST, RECORD, REMARKS, UNINSTALLER,
                              check_no_shortcuts, check_nothing_registered, install, run_uninstaller,
                              wait_working_copy_done)

GAMES_DIR = "C:\\Games\\Velora"  # a folder typed on the custom page: users may write to it


def unix(box, winpath):
    return box.winpath_to_unix(winpath)


def files_below(box, winpath):
    """Every file below the folder, relative, '\\' separated, sorted."""
    root = unix(box, winpath)
    return sorted(os.path.relpath(os.path.join(d, f), root).replace(os.sep, "\\")
                  for d, _dirs, files in os.walk(root) for f in files)


def at_restart(paths):
    """PendingFileRenameOperations entries that delete these paths, in order."""
    entries = []
    for path in paths:
        entries += ["\\??\\" + path, ""]
    return entries


class HeldFileTest(unittest.TestCase):
    # (what is held, its path in the install folder, how it is held, the folders that follow it at the restart)
    CASES = [
        ("the record, without delete sharing", RECORD, "rw", []),
        ("the uninstaller's own file, for reading", UNINSTALLER, "r", []),
        ("a payload file, exclusively", "data\\geoip.dat", "exclusive", ["data"]),
    ]

    def test_a_held_file_is_scheduled_for_the_restart_and_the_code_says_so(self):
        self.assertIn("data/geoip.dat", payload_entries())
        for name, held, how, folders in self.CASES:
            with self.subTest(name), WineBox("un-held") as box:
                install(self, box)
                path = DEFAULT_DIR + "\\" + held
                with box.hold(path, how=how):
                    result = run_uninstaller(box)
                    self.assertEqual(result.returncode, REMARKS + AT_RESTART, "exit code of %r" % (result,))
                    wait_working_copy_done(box)
                    # Everything else of the installation is gone already; the held file waits for the restart.
                    self.assertEqual(files_below(box, DEFAULT_DIR), [held], "left in the install folder")
                    check_nothing_registered(self, box)
                    check_no_shortcuts(self, box)
                    pending = box.probe("pending-renames")["entries"]
                    expected = at_restart([path] + [DEFAULT_DIR + "\\" + f for f in folders] + [DEFAULT_DIR])
                    self.assertEqual(pending[-len(expected):], expected, "deletions at the next restart")
                box.restart()
                self.assertFalse(box.exists(DEFAULT_DIR), "install folder after a restart")


class FileListTest(unittest.TestCase):
    def test_what_the_list_names_goes_and_nothing_outside_the_folder(self):
        with WineBox("un-list") as box:
            install(self, box, "x", GAMES_DIR)
            # Files an earlier version wrote, one of them in a folder the payload does not have, a user's file the
            # list does not name, and victims outside the folder that a planted list names.
            earlier = ["old_core.dll", "data\\old_routes.dat", "legacy\\skins\\classic.png"]
            for entry in earlier:
                box.write_file(GAMES_DIR + "\\" + entry, b"an earlier version's")
            box.write_file(GAMES_DIR + "\\data\\save1.sav", b"the user's own")
            victims = ["C:\\victim.txt", "C:\\Games\\victim.txt"]
            for victim in victims:
                box.write_file(victim, b"victim")
            lines = [e.replace("/", "\\") for e in payload_entries()] + earlier + [
                "..\\victim.txt", "..\\..\\victim.txt", "C:\\victim.txt", "\\victim.txt", "data\\..\\..\\victim.txt",
                "legacy\\skins\\",
            ]
            box.write_file(GAMES_DIR + "\\" + FILE_LIST,
                           b"VeloraFiles 1\r\n" + b"".join(gbk(line) + b"\r\n" for line in lines))
            result = run_uninstaller(box, install_dir=GAMES_DIR)
            self.assertEqual(result.returncode, EXIT_UNINSTALLED, "exit code of %r" % (result,))
            wait_working_copy_done(box)
            self.assertEqual(files_below(box, GAMES_DIR), ["data\\save1.sav"], "left in the install folder")
            self.assertEqual(sorted(os.listdir(unix(box, GAMES_DIR))), ["data"], "folders left")
            for victim in victims:
                self.assertEqual(box.read_bytes(victim), b"victim", victim)
            check_nothing_registered(self, box)

    def test_a_file_that_is_no_list_adds_nothing(self):
        cases = [
            ("no header", b"old_core.dll\r\n"),
            ("another version", b"VeloraFiles 2\r\nold_core.dll\r\n"),
            ("too large", b"VeloraFiles 1\r\nold_core.dll\r\n" + b"x" * (256 * 1024)),
        ]
        for name, data in cases:
            with self.subTest(name), WineBox("un-nolist") as box:
                install(self, box, "x", GAMES_DIR)
                box.write_file(GAMES_DIR + "\\old_core.dll", b"an earlier version's")
                box.write_file(GAMES_DIR + "\\" + FILE_LIST, data)
                result = run_uninstaller(box, install_dir=GAMES_DIR)
                self.assertEqual(result.returncode, EXIT_UNINSTALLED, "exit code of %r" % (result,))
                wait_working_copy_done(box)
                # The file at the list's name goes (the name is the installation's own); what it names stays.
                self.assertEqual(files_below(box, GAMES_DIR), ["old_core.dll"], "left in the install folder")


if __name__ == "__main__":
    unittest.main()
