"""The uninstaller without a window (-s), through the command the installation registered.

Shown here: a silent installation and its silent uninstall leave the machine as
it was but for named traces, which a restart removes; a user's files keep their
folders; a second uninstall finds nothing to remove; a missing or damaged record
removes nothing; a hanging command costs its time limit and is ended. And what
the uninstaller refuses to trust in a folder that users may write: commands of
a changed record, names that climb out of the shortcut folders, links in place
of payload files and folders. Each of those still uninstalls the rest and says
what it refused in its exit code.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST,
VELORA_WINE_TEMPLATE, VELORA_PROBE, VELORA_STANDIN.
"""

import os
import shutil
import unittest

from install_checks import DEFAULT_DIR, WineBox, payload_bytes, payload_entries
from uninstall_checks import (AT_RESTART, COMMANDS_REFUSED, EXIT_DAMAGED, EXIT_NOTHING, EXIT_UNINSTALLED, LINKS,
                              NAMES_REFUSED, RECORD, REMARKS, UNINSTALLER, check_machine_as_before,
                              check_no_shortcuts, check_nothing_registered, check_restart_clears_traces,
                              edited_record, install, install_at_drive_root, run_registered_quiet_uninstall,
                              run_uninstaller, snapshot, wait_working_copy_done, warm_up)

REPORT_TAG = "76275499_2012/2.4801.14500"
GAMES_DIR = "C:\\Games\\Velora"  # a folder typed on the custom page: users may write to it


def unix(box, winpath):
    return box.winpath_to_unix(winpath)


def uninstall_log(box, since):
    """Stand-in log lines written after the first `since` lines."""
    return box.standin_log()[since:]


def plant_standin(box, winpath):
    """A stand-in program at winpath: if anything starts it, the log says so."""
    path = unix(box, winpath)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copyfile(os.environ["VELORA_STANDIN"], path)


def check_payload_gone(tc, box, install_dir, except_entries=()):
    left = [e for e in payload_entries() if e not in except_entries
            and os.path.lexists(unix(box, install_dir + "\\" + e.replace("/", "\\")))]
    tc.assertEqual(left, [], "payload files left in %s" % install_dir)
    tc.assertFalse(os.path.lexists(unix(box, install_dir + "\\" + RECORD)), "the record is left")


def check_rest_uninstalled(tc, box, install_dir, except_entries=()):
    check_payload_gone(tc, box, install_dir, except_entries)
    check_nothing_registered(tc, box)
    check_no_shortcuts(tc, box, install_dir)


class SilentRoundTripTest(unittest.TestCase):
    def test_install_then_uninstall_leaves_the_machine_as_it_was(self):
        with WineBox("un-roundtrip") as box:
            warm_up(box)
            before = snapshot(box)
            install(self, box)
            logged = len(box.standin_log())
            result = run_registered_quiet_uninstall(box)
            self.assertEqual(result.returncode, EXIT_UNINSTALLED, "exit code of %r" % (result,))
            wait_working_copy_done(box)
            check_machine_as_before(self, before, snapshot(box))

            # The record's commands, in its order, the program quoted in the install folder, the icon tool of
            # 64-bit Windows; started from the system folder, so that nothing keeps the install folder busy.
            lines = [(name, line) for name, line, _cwd in uninstall_log(box, logged)]
            self.assertEqual(lines, [
                ("StatAgent.exe", '"%s\\StatAgent.exe" %s uninstall' % (DEFAULT_DIR, REPORT_TAG)),
                ("lspUnhook.exe", '"%s\\lspUnhook.exe"' % DEFAULT_DIR),
                ("ZEDurir64.exe", '"%s\\ZEDurir64.exe" uninstall_icon' % DEFAULT_DIR),
            ])
            self.assertEqual({cwd.lower() for _n, _l, cwd in uninstall_log(box, logged)}, {"c:\\windows\\system32"})
            check_restart_clears_traces(self, box)

    def test_an_install_folder_at_a_drive_root_loses_only_the_listed_files(self):
        # The setup program no longer installs at a root; earlier versions did, and their installations are
        # uninstalled all the same.
        with WineBox("un-root") as box:
            warm_up(box)
            before = snapshot(box)
            install_at_drive_root(self, box)
            self.assertTrue(box.exists("C:\\" + RECORD))
            result = run_registered_quiet_uninstall(box)
            self.assertEqual(result.returncode, EXIT_UNINSTALLED, "exit code of %r" % (result,))
            wait_working_copy_done(box)
            check_machine_as_before(self, before, snapshot(box))

    def test_user_files_stay_and_a_second_uninstall_finds_nothing(self):
        with WineBox("un-userfiles") as box:
            install(self, box, "x", GAMES_DIR)
            for name in ("my notes.txt", "config\\my.ini"):
                box.write_file(GAMES_DIR + "\\" + name, b"the user's own")
            result = run_uninstaller(box, install_dir=GAMES_DIR)
            self.assertEqual(result.returncode, EXIT_UNINSTALLED, "a user's file is no remark: %r" % (result,))
            wait_working_copy_done(box)
            check_rest_uninstalled(self, box, GAMES_DIR)
            left = sorted(os.path.relpath(os.path.join(d, f), unix(box, GAMES_DIR))
                          for d, _dirs, files in os.walk(unix(box, GAMES_DIR)) for f in files)
            self.assertEqual(left, ["config/my.ini", "my notes.txt"], "what is left in the install folder")
            self.assertEqual(sorted(os.listdir(unix(box, GAMES_DIR + "\\config"))), ["my.ini"],
                             "config keeps only the user's file (its payload subfolders are gone)")

            # The user runs a kept copy of the uninstaller again: nothing is installed there any more.
            box.write_file(GAMES_DIR + "\\" + UNINSTALLER, payload_bytes(UNINSTALLER))
            before = snapshot(box)
            result = run_uninstaller(box, install_dir=GAMES_DIR)
            self.assertEqual(result.returncode, EXIT_NOTHING, "second uninstall: %r" % (result,))
            check_machine_as_before(self, before, snapshot(box))

    def test_missing_or_damaged_record_removes_nothing(self):
        record_of_another_size = edited_record()[:600]
        cases = [
            ("record deleted", None, EXIT_NOTHING),
            ("record emptied", b"", EXIT_DAMAGED),
            ("record cut after its names", edited_record()[:192], EXIT_DAMAGED),
            ("record one byte short", edited_record()[:-1], EXIT_DAMAGED),
            ("record of another size", record_of_another_size, EXIT_DAMAGED),
            ("names without terminators", b"\xd7" * 192 + edited_record()[192:], EXIT_DAMAGED),
        ]
        with WineBox("un-record") as box:
            install(self, box)
            record = unix(box, DEFAULT_DIR + "\\" + RECORD)
            original = box.read_bytes(DEFAULT_DIR + "\\" + RECORD)
            for name, data, code in cases:
                with self.subTest(name):
                    if data is None:
                        os.unlink(record)
                    else:
                        with open(record, "wb") as f:
                            f.write(data)
                    before = snapshot(box)
                    result = run_uninstaller(box)
                    self.assertEqual(result.returncode, code, "exit code of %r" % (result,))
                    check_machine_as_before(self, before, snapshot(box))
                    with open(record, "wb") as f:
                        f.write(original)

    def test_a_hanging_command_costs_its_time_limit_and_is_ended(self):
        with WineBox("un-hang") as box:
            install(self, box)
            logged = len(box.standin_log())
            # The report program would sleep for ten minutes; the uninstall has three.
            env = {"VELORA_STANDIN_SLEEP_MS": "600000", "VELORA_STANDIN_SLEEP_FOR": "StatAgent"}
            result = run_uninstaller(box, env=env, watch_log=True)
            self.assertEqual(result.returncode, EXIT_UNINSTALLED, "exit code of %r" % (result,))
            wait_working_copy_done(box)
            times = [(t, entry[0]) for t, entry in result.log_times][-3:]
            self.assertEqual([name for _t, name in times], ["StatAgent.exe", "lspUnhook.exe", "ZEDurir64.exe"])
            # The next command waited for the report's time limit (3000 ms, a lower bound only: the machine may be
            # slow), and the report, ended at its limit, no longer holds its file.
            self.assertGreaterEqual(times[1][0] - times[0][0], 2.9, "the report's time limit was not waited")
            check_rest_uninstalled(self, box, DEFAULT_DIR)
            self.assertFalse(box.exists(DEFAULT_DIR), "install folder")
            self.assertEqual(len(uninstall_log(box, logged)), 3)

    def test_without_a_working_copy_its_own_file_and_folder_go_at_restart(self):
        with WineBox("un-inplace") as box:
            install(self, box)
            # A temporary folder that does not exist: no working copy can be made, so the uninstaller works from
            # the install folder itself, and cannot delete its own running file.
            for name in ("TEMP", "TMP"):
                box.run("reg", ["add", "HKCU\\Environment", "/v", name, "/d", "C:\\nowhere", "/f"])
            result = run_uninstaller(box)
            self.assertEqual(result.returncode, REMARKS + AT_RESTART,
                             "its own file waits for the restart, and the code says so: %r" % (result,))
            self.assertEqual(os.listdir(unix(box, DEFAULT_DIR)), [UNINSTALLER])
            pending = box.probe("pending-renames")["entries"]
            at_restart = ["\\??\\" + DEFAULT_DIR + "\\" + UNINSTALLER, "", "\\??\\" + DEFAULT_DIR, ""]
            self.assertEqual(pending[-4:], at_restart, "the uninstaller, then its folder, deleted at the next restart")
            check_rest_uninstalled(self, box, DEFAULT_DIR, except_entries={UNINSTALLER})
            box.restart()
            self.assertFalse(box.exists(DEFAULT_DIR), "install folder after a restart")


class UntrustedInstallFolderTest(unittest.TestCase):
    """The install folder is one users may write; the uninstaller runs with administrator rights."""

    def test_commands_of_a_changed_record_do_not_run(self):
        # (what the record's command field k names, where the planted program lies)
        cases = [
            ("a program in the install folder", {1: "evil.exe " + REPORT_TAG + " uninstall"}, "evil.exe"),
            ("a program elsewhere", {2: "..\\..\\Planted\\evil.exe"}, "C:\\Planted\\evil.exe"),
            ("an absolute path", {3: "C:\\Planted\\evil.exe uninstall_icon"}, "C:\\Planted\\evil.exe"),
            ("another tag for the report", {0: "1/2.3"}, None),
        ]
        for name, commands, planted in cases:
            with self.subTest(name), WineBox("un-commands") as box:
                install(self, box, "x", GAMES_DIR)
                if planted is not None:
                    plant_standin(box, planted if ":" in planted else GAMES_DIR + "\\" + planted)
                box.write_file(GAMES_DIR + "\\" + RECORD, edited_record(commands=commands))
                logged = len(box.standin_log())
                result = run_uninstaller(box, install_dir=GAMES_DIR)
                self.assertEqual(result.returncode, REMARKS + COMMANDS_REFUSED, "exit code of %r" % (result,))
                wait_working_copy_done(box)
                self.assertEqual(uninstall_log(box, logged), [], "programs started by the uninstall")
                check_rest_uninstalled(self, box, GAMES_DIR)

    def test_names_of_a_changed_record_never_leave_the_shortcut_folders(self):
        with WineBox("un-names") as box:
            install(self, box, "x", GAMES_DIR)
            folders = box.folders()
            # What "..\..\" names from the desktop and from the start-menu group would reach.
            # What the changed names would reach if they were used: the desktop shortcut two levels up, and the
            # group's shortcuts in a folder beside the common programs folder.
            victims = [folders["common_desktop"] + "\\..\\..\\victim.lnk",
                       folders["common_programs"] + "\\..\\victim\\Velora_Orvan专版.lnk",
                       folders["common_programs"] + "\\..\\victim\\修复LSP.lnk"]
            for path in victims:
                box.write_file(path, b"not the uninstaller's")
            box.write_file(GAMES_DIR + "\\" + RECORD,
                           edited_record(first="..\\..\\victim.lnk", second="..\\victim"))
            result = run_uninstaller(box, install_dir=GAMES_DIR)
            self.assertEqual(result.returncode, REMARKS + NAMES_REFUSED, "exit code of %r" % (result,))
            wait_working_copy_done(box)
            for path in victims:
                self.assertEqual(box.read_bytes(path), b"not the uninstaller's", path)
            check_rest_uninstalled(self, box, GAMES_DIR)
            self.assertFalse(box.exists(GAMES_DIR), "install folder")

    def test_links_in_the_install_folder_are_never_followed(self):
        victims = "C:\\Victims"
        with WineBox("un-links") as box:
            install(self, box, "x", GAMES_DIR)
            # Files named like the payload's, in a folder the uninstaller must never touch.
            config_entries = [e for e in payload_entries() if e.startswith("config/")]
            for entry in config_entries:
                box.write_file(victims + "\\" + entry[len("config/"):].replace("/", "\\"), b"victim")
            box.write_file(victims + "\\precious.dll", b"victim")
            # A payload folder replaced by a link to the victims, and a payload file replaced by a link to one.
            shutil.rmtree(unix(box, GAMES_DIR + "\\config"))
            os.symlink(unix(box, victims), unix(box, GAMES_DIR + "\\config"))
            os.unlink(unix(box, GAMES_DIR + "\\velora_core.dll"))
            os.symlink(unix(box, victims + "\\precious.dll"), unix(box, GAMES_DIR + "\\velora_core.dll"))
            result = run_uninstaller(box, install_dir=GAMES_DIR)
            self.assertEqual(result.returncode, REMARKS + LINKS, "exit code of %r" % (result,))
            wait_working_copy_done(box)

            whole = []
            for dirpath, _dirs, files in os.walk(unix(box, victims)):
                for f in files:
                    with open(os.path.join(dirpath, f), "rb") as data:
                        whole.append(data.read() == b"victim")
            self.assertEqual(len(whole), len(config_entries) + 1, "victim files left")
            self.assertTrue(all(whole), "a victim file was changed")
            # Under this Wine a link cannot be opened as itself, so both links stay (with the folder holding them);
            # everything else of the installation is gone.
            self.assertEqual(sorted(os.listdir(unix(box, GAMES_DIR))), ["config", "velora_core.dll"])
            self.assertTrue(os.path.islink(unix(box, GAMES_DIR + "\\config")))
            check_rest_uninstalled(self, box, GAMES_DIR,
                                   except_entries=set(config_entries) | {"velora_core.dll"})


if __name__ == "__main__":
    unittest.main()
