#!/usr/bin/env python3
"""Faults injected into silent installations: each ends in its defined outcome and loses nothing else.

Cases (one box each):
- a file named like a payload sub-folder (install_dir\\data is a file): the 8 files
  under data/ cannot be written, so the payload cannot be completed: nothing is
  changed, exit 6 with each of the 8 named in the log; the file is left alone;
- folders occupy the places of StatAgent.exe (the post-extraction command) and
  ZEDurir64.exe (the icon tool): neither can be written, nothing is changed, no
  program is started but the report, exit 6 with both named in the log;
- the report program's copy cannot be made: the copy is embedded in the setup
  program, so what can fail in the field is its temporary folder, either gone
  (deleted by a cleaner) or on a drive without free space; the report is skipped,
  the installation is complete;
- an installation over a complete earlier one without a file list (as one made
  before the list existed) with stale extras in all six DeleteList folders,
  including a folder named like a payload file and a stale file that shares a
  payload file's name: the three replaced folders hold exactly the payload, the
  three dropped ones are gone;
- a drive too small for an upgrade: an earlier installation on a drive with 3 MiB
  free is refused with exit 2 before anything is sent or written, every earlier
  file whole;
- a drive that fills up while an upgrade writes (the setup program is stopped
  between its free-space check and the payload, the drive filled, the program let
  go): exit 6, the earlier installation byte for byte as it was (its Uninstall
  entry, record and uninstaller included), the log names every file that could
  not be staged; once there is room again, a rerun completes;
- a read-only drive: nothing can be written there, exit 6, each file named in the
  log;
- the taskbar's folder of pinned shortcuts missing (as on a Windows without
  taskbar pinning): that shortcut cannot be saved, everything else is written,
  exit 4 and the shortcut named in the log;
- a second silent installation while one runs (into the same folder): refused
  with exit 5 before it sends or writes anything; the first one completes alone,
  with one install report and a log of its own.

Files in use, folder links and hanging programs are in tests/e2e
(test_silent_files.py, test_silent_waits.py). The small drive is in
test_faults_wizard.py, together with the wizard's refusal of it.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST,
VELORA_WINE_TEMPLATE, VELORA_PROBE, VELORA_ARTIFACTS. The full-drive case mounts a
tmpfs and therefore needs root.
"""

import os
import subprocess
import shutil
import time
import unittest

from reliability_common import (DEFAULT_DIR, Results, count_states, payload_entries, payload_state,
                                run_setup_checked)
from install_checks import (EXIT_NOTHING_CHANGED, INSTALL_LOG, WineBox, check_exit, check_installation,
                            check_log_lines, check_record_and_log, check_registry, check_run_log, check_shortcuts,
                            failure_lines, report_line_pattern, setup_exe)
from uninstall_checks import check_machine_as_before, snapshot, warm_up
import velora_wine
from small_drive import SmallDrive

MIB = 1048576

RESULTS = Results("test_faults_silent")
STATAGENT, ICON_TOOL = "StatAgent.exe", "ZEDurir64.exe"


def not_complete(state):
    return {entry: s for entry, s in state.items() if s != "complete"}


def describe(counts):
    return ", ".join("%d %s" % (n, state) for state, n in sorted(counts.items()))


class ObstacleTest(unittest.TestCase):
    def test_sub_folder_name_taken_by_a_file(self):
        blocker = b"a file that has the name of the data folder"
        with self.subTest("data is a file"), RESULTS.case("fault", "obstacles", "payload sub-folder name taken "
                                                                               "by a file") as case, \
                WineBox("fault-datafile") as box:
            box.write_file(DEFAULT_DIR + "\\data", blocker)
            warm_up(box)
            before = snapshot(box)
            result = run_setup_checked(box, "/verysilent")
            check_exit(self, result, EXIT_NOTHING_CHANGED)

            under_data = [e for e in payload_entries() if e.startswith("data/")]
            self.assertEqual(len(under_data), 8, "payload entries under data/")
            self.assertEqual(box.read_bytes(DEFAULT_DIR + "\\data"), blocker, "the file named data was changed")
            check_machine_as_before(self, before, snapshot(box))
            # No file can be made in a folder that is a file: ERROR_DIRECTORY (267).
            check_log_lines(self, box, failure_lines(DEFAULT_DIR, under_data, "open failed", 267))
            case["outcome"] = "exit 6; nothing changed (the 8 files under data/ could not be written, each " \
                              "logged); the file kept"

    def test_installed_programs_missing(self):
        with self.subTest("programs missing"), RESULTS.case("fault", "missing programs", "post-extraction "
                                                            "command and icon tool missing") as case, \
                WineBox("fault-programs") as box:
            for name in (STATAGENT, ICON_TOOL):
                os.makedirs(box.winpath_to_unix(DEFAULT_DIR + "\\" + name + "\\occupied"))
            warm_up(box)
            before = snapshot(box)
            result = run_setup_checked(box, "/verysilent")
            check_exit(self, result, EXIT_NOTHING_CHANGED)

            check_machine_as_before(self, before, snapshot(box))
            # A file cannot take a folder's place: access denied (5).
            occupied = [e for e in payload_entries() if e in (STATAGENT, ICON_TOOL)]
            check_log_lines(self, box, failure_lines(DEFAULT_DIR, occupied, "replace failed", 5))
            log = box.standin_log()
            # Only the report program (the embedded copy) ran: nothing runs after a run that put everything back.
            self.assertEqual(len(log), 1, log)
            self.assertIsNotNone(report_line_pattern(box).fullmatch(log[0][1]), log)
            case["outcome"] = "exit 6; nothing changed, no program started but the report, both places logged"


class ReportCopyTest(unittest.TestCase):
    def check_without_report(self, box):
        """A complete installation whose log shows the worker's two programs and no report."""
        self.assertEqual(not_complete(payload_state(box, DEFAULT_DIR)), {})
        check_record_and_log(self, box, DEFAULT_DIR)
        check_registry(self, box, DEFAULT_DIR)
        check_shortcuts(self, box, DEFAULT_DIR)
        worker_dir = DEFAULT_DIR.replace("\\", "/")
        self.assertEqual([e[:2] for e in box.standin_log()], [
            (STATAGENT, '"%s/%s" 76275499_2012/2.4801.14500/0 install' % (worker_dir, STATAGENT)),
            (ICON_TOOL, '"%s\\%s" -install_icon_animation Velora_Orvan专版' % (DEFAULT_DIR, ICON_TOOL))])

    def test_temporary_folder_missing(self):
        with self.subTest("temp missing"), RESULTS.case("fault", "report copy", "temporary folder missing") as case, \
                WineBox("fault-notemp") as box:
            temp = box.folders()["temp"]
            shutil.rmtree(box.winpath_to_unix(temp))
            before = box.snapshot()
            result = run_setup_checked(box, "/verysilent")
            check_exit(self, result, 1)
            self.check_without_report(box)
            # The copy did not land anywhere else either (no folder made relative to the current one).
            stray = sorted(p for p in set(box.snapshot()) - set(before) if "VeloraReport" in p or
                           os.path.basename(p).lower().startswith("ver") and p.lower().endswith(".tmp"))
            self.assertEqual(stray, [], "report copies written elsewhere")
            case["outcome"] = "exit 1; report skipped, installation complete"

    def test_temporary_folder_on_a_full_drive(self):
        with self.subTest("temp full"), RESULTS.case("fault", "report copy", "temporary folder on a full drive") \
                as case, SmallDrive(1024 * 1024) as drive, WineBox("fault-fulltemp") as box:
            drive.link(box, "t")
            os.mkdir(os.path.join(drive.path, "Temp"))
            for name in ("TEMP", "TMP"):
                res = box.run("reg", ["add", "HKCU\\Environment", "/v", name, "/t", "REG_SZ", "/d", "T:\\Temp",
                                      "/f"], timeout=60)
                self.assertEqual(res.returncode, 0, res)
            # A new process takes its temporary folder from there (the probe is one).
            self.assertEqual(box.probe("folders")["temp"].rstrip("\\"), "T:\\Temp")
            drive.set_free(0)
            result = run_setup_checked(box, "/verysilent")
            check_exit(self, result, 1)
            self.check_without_report(box)
            left = sorted(os.path.relpath(os.path.join(d, n), drive.path) for d, dirs, files in os.walk(drive.path)
                          for n in files if n != "filler.bin")
            case["outcome"] = "exit 1; report skipped, installation complete; left on the full drive: %s" % (
                ", ".join("%s (%d bytes)" % (p, os.path.getsize(os.path.join(drive.path, p))) for p in left)
                or "nothing")


class EarlierInstallationTest(unittest.TestCase):
    def test_complete_earlier_installation_with_stale_extras(self):
        entries = payload_entries()
        config_file = next(e for e in entries if e.startswith("config/"))
        data_file = next(e for e in entries if e.startswith("data/"))
        logo_file = next(e for e in entries if e.startswith("gamelogo/"))
        stale = {
            "config/stale.cfg": b"old", "config/deep/er/still/deeper/stale.txt": b"old",
            # A stale folder where the new version has a file, and a stale file in the new one's place.
            config_file + ".d/inner.txt": b"old", data_file: b"an older version of this file",
            "data/旧数据.bin": b"old", "gamelogo/" + os.path.basename(logo_file) + "/nested.png": b"old",
            "linkicons/a.ico": b"old", "linkicons/sub/b.ico": b"old",
            "tmp/list.txt": b"old", "tmp/cache/entry.tmp": b"old", "log/error.log": b"old", "log/old/x.log": b"old",
        }
        empty_folders = ("config/empty", "data/empty/deeper", "tmp/empty")
        with self.subTest("earlier installation"), RESULTS.case("fault", "earlier installation", "complete earlier "
                                                                "installation plus stale extras") as case, \
                WineBox("fault-earlier") as box:
            check_exit(self, run_setup_checked(box, "/verysilent"), 1)
            root = box.winpath_to_unix(DEFAULT_DIR)
            # The payload's own gamelogo file is replaced by a folder of the same name.
            os.unlink(os.path.join(root, *logo_file.split("/")))
            for rel, data in stale.items():
                path = os.path.join(root, *rel.split("/"))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
            for rel in empty_folders:
                os.makedirs(os.path.join(root, *rel.split("/")))
            # An installation made before the file list existed: its stale folders lose all their files, as always.
            os.unlink(os.path.join(root, "uninstall.lst"))

            check_exit(self, run_setup_checked(box, "/verysilent"), 1)
            # Exactly the payload and the record: nothing stale survives in config/, data/, gamelogo/,
            # and linkicons/, tmp/, log/ are gone.
            check_installation(self, box, DEFAULT_DIR, runs_logged=2, step=1, exact_tree=True)
            for folder in ("linkicons", "tmp", "log"):
                self.assertFalse(os.path.lexists(os.path.join(root, folder)), folder)
            for rel in empty_folders:
                self.assertFalse(os.path.lexists(os.path.join(root, *rel.split("/"))), rel)
            case["outcome"] = "exit 1; exactly the payload, the record and the list; linkicons/, tmp/, log/ gone"


class ShortcutFolderTest(unittest.TestCase):
    def test_pinned_shortcut_folder_missing(self):
        with self.subTest("no TaskBar folder"), RESULTS.case("fault", "shortcuts", "folder of pinned shortcuts "
                                                             "missing") as case, WineBox("fault-nopin") as box:
            quick_launch = box.folders()["appdata"] + "\\Microsoft\\Internet Explorer\\Quick Launch"
            shutil.rmtree(box.winpath_to_unix(quick_launch + "\\User Pinned"))
            result = run_setup_checked(box, "/verysilent")
            check_exit(self, result, 4)
            self.assertEqual(not_complete(payload_state(box, DEFAULT_DIR)), {})
            lines = box.read_bytes(INSTALL_LOG).decode("gbk").split("\r\n")
            pin = quick_launch + "\\User Pinned\\TaskBar\\Velora_Orvan专版.lnk"
            self.assertIn(pin, lines)
            at = lines.index(pin)
            self.assertEqual(lines[at + 1], "shortcut failed", lines)
            self.assertTrue(lines[at + 2].startswith("error code   "), lines)
            self.assertEqual(lines.count("shortcut failed"), 1, lines)
            check_registry(self, box, DEFAULT_DIR)
            case["outcome"] = "exit 4; the pinned shortcut named in the log (%s), everything else written" % \
                lines[at + 2].strip()


class ConcurrentRunsTest(unittest.TestCase):
    def test_second_silent_installation_while_one_runs(self):
        # The first run's install report takes a while, so the second starts while the first certainly runs: it
        # holds the install lock from before its start report on.
        slow = {"VELORA_STANDIN_SLEEP_MS": "2500", "VELORA_STANDIN_SLEEP_FOR": "StatAgent"}
        with self.subTest("two silent runs"), RESULTS.case("fault", "concurrent runs", "a second silent "
                                                           "installation while one runs") as case, \
                WineBox("fault-twice") as box:
            first = subprocess.Popen([velora_wine.WINE64, setup_exe(), "/verysilent"], env=box.env(slow),
                                     cwd=box.drive_c, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 120
                while not box.standin_log(complete_only=True):
                    self.assertIsNone(first.poll(), "the first run ended before its report")
                    self.assertLess(time.monotonic(), deadline, "no report of the first run")
                    time.sleep(0.01)
                second = run_setup_checked(box, "/verysilent")
                still_running = first.poll() is None
                self.assertEqual(first.wait(180), 1)
            finally:
                if first.poll() is None:
                    first.kill()
                    first.wait()
            check_exit(self, second, 5)
            self.assertTrue(still_running, "the first run ended before the second was refused")
            # One installation's traces only: one start report, one install report, one icon tool, one log.
            check_installation(self, box, DEFAULT_DIR)
            case["outcome"] = "exit 5 for the second run, nothing sent or written by it; the first exit 1, complete"


class DriveSpaceTest(unittest.TestCase):
    """Upgrades of an installation on a small drive (Q:), which each test makes complete first."""

    TARGET = "Q:\\velora_ds"

    def install_earlier(self, box, drive):
        drive.link(box, "q")
        check_exit(self, run_setup_checked(box, "/verysilent", "x", self.TARGET), 1)
        self.assertEqual(not_complete(payload_state(box, self.TARGET)), {})

    def test_upgrade_without_room_is_refused(self):
        with self.subTest("3 MiB free"), RESULTS.case("fault", "drive space", "upgrade on a drive with 3 MiB "
                                                      "free") as case, \
                SmallDrive(48 * MIB) as drive, WineBox("fault-noroom") as box:
            self.install_earlier(box, drive)
            log, standin = box.read_bytes(INSTALL_LOG), box.standin_log()
            drive.set_free(3 * MIB)
            result = run_setup_checked(box, "/verysilent", "x", self.TARGET)
            check_exit(self, result, 2)
            self.assertEqual(not_complete(payload_state(box, self.TARGET)), {}, "earlier files")
            self.assertEqual((box.read_bytes(INSTALL_LOG), box.standin_log()), (log, standin), "sent or logged")
            self.assertEqual(drive.free_bytes(), 3 * MIB, "written to the drive")
            case["outcome"] = "exit 2 before anything was sent or written; the earlier 106 files whole"

    def test_drive_filled_during_an_upgrade(self):
        # The report copy sleeps, so the setup program waits for it (up to a second) and then its worker pauses a
        # second before the payload: the program is stopped in between, once its report has started.
        slow_report = {"VELORA_STANDIN_SLEEP_MS": "5000", "VELORA_STANDIN_SLEEP_FOR": "Ver"}
        with self.subTest("drive fills"), RESULTS.case("fault", "drive space", "drive full during an upgrade") \
                as case, SmallDrive(48 * MIB) as drive, WineBox("fault-fills") as box:
            self.install_earlier(box, drive)
            warm_up(box)
            before = snapshot(box)
            earlier_drive = {os.path.relpath(os.path.join(d, n), drive.path): open(os.path.join(d, n), "rb").read()
                             for d, _dirs, files in os.walk(drive.path) for n in files if n != "filler.bin"}
            seen = len(box.standin_log())
            proc = subprocess.Popen([velora_wine.WINE64, setup_exe(), "/verysilent", "x", self.TARGET],
                                    env=box.env(slow_report), cwd=box.drive_c, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 120
                while len(box.standin_log(complete_only=True)) == seen:
                    self.assertIsNone(proc.poll(), "the run ended before its report")
                    self.assertLess(time.monotonic(), deadline, "no report")
                    time.sleep(0.01)
                with box.paused("velora_setup.exe"):
                    drive.set_free(0)
                self.assertEqual(proc.wait(180), EXIT_NOTHING_CHANGED)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            # The earlier installation is byte for byte as it was: every file on the drive, its Uninstall entry.
            now_drive = {os.path.relpath(os.path.join(d, n), drive.path): open(os.path.join(d, n), "rb").read()
                         for d, _dirs, files in os.walk(drive.path) for n in files if n != "filler.bin"}
            self.assertEqual(sorted(now_drive), sorted(earlier_drive), "files on the drive")
            self.assertEqual([p for p in now_drive if now_drive[p] != earlier_drive[p]], [], "changed files")
            check_machine_as_before(self, before, snapshot(box))
            lines = box.read_bytes(INSTALL_LOG).decode("gbk").split("\r\n")
            failed = [i for i in range(1, len(lines)) if lines[i] in ("open failed", "write failed", "replace failed")]
            named = [lines[i - 1] for i in failed]
            self.assertTrue(named, "no file failed: the drive filled too late %r" % lines)
            self.assertTrue(all(lines[i + 1].startswith("error code   ") for i in failed), lines)
            self.assertNotIn("create file succeed", lines)
            # With room again (the new files are staged beside the earlier ones: the payload's size is enough), a rerun
            # completes.
            drive.set_free(27 * MIB)
            check_exit(self, run_setup_checked(box, "/verysilent", "x", self.TARGET), 1)
            self.assertEqual(not_complete(payload_state(box, self.TARGET)), {}, "after the rerun")
            case["outcome"] = "exit 6; the earlier installation byte for byte as it was, %d files named as not " \
                              "written in the log; a rerun with room completes" % len(named)

    def test_read_only_drive(self):
        with self.subTest("read-only"), RESULTS.case("fault", "drive space", "read-only drive") as case, \
                SmallDrive(48 * MIB) as drive, WineBox("fault-readonly") as box:
            drive.link(box, "q")
            subprocess.run(["mount", "-o", "remount,ro", drive.path], check=True, timeout=60)
            result = run_setup_checked(box, "/verysilent", "x", self.TARGET)
            check_exit(self, result, EXIT_NOTHING_CHANGED)
            self.assertEqual(count_states(payload_state(box, self.TARGET)), {"missing": 106})
            lines = box.read_bytes(INSTALL_LOG).decode("gbk").split("\r\n")
            self.assertNotIn("create file succeed", lines)
            # The 106 payload files, the record and the file list.
            self.assertEqual(sum(1 for line in lines if line == "open failed"), 108, lines)
            case["outcome"] = "exit 6; nothing written, the 106 files, the record and the list named in the log"


if __name__ == "__main__":
    unittest.main()
