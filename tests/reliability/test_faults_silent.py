#!/usr/bin/env python3
"""Faults injected into silent installations: each ends in its defined outcome and loses nothing else.

Cases (one box each):
- a file named like a payload sub-folder (install_dir\\data is a file): the 8 files
  under data/ cannot be written, everything else is, exit 1; the DeleteList entry
  "data/" names a folder and leaves the file alone;
- the installed programs the worker starts are missing: StatAgent.exe (the
  post-extraction command) and ZEDurir64.exe (the icon tool) cannot be written
  because folders of those names occupy their places, so neither can start; both
  are skipped and the run completes;
- the report program's copy cannot be made: the copy is embedded in the setup
  program, so what can fail in the field is its temporary folder, either gone
  (deleted by a cleaner) or on a drive without free space; the report is skipped,
  the installation is complete;
- an installation over a complete earlier one with stale extras in all six
  DeleteList folders, including a folder named like a payload file and a stale
  file that shares a payload file's name: the three replaced folders hold
  exactly the payload, the three dropped ones are gone.

Files in use, folder links and hanging programs are in tests/e2e
(test_silent_files.py, test_silent_waits.py). The small drive is in
test_faults_wizard.py, together with the wizard's refusal of it.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST,
VELORA_WINE_TEMPLATE, VELORA_PROBE, VELORA_ARTIFACTS. The full-drive case mounts a
tmpfs and therefore needs root.
"""

import os
import shutil
import unittest

from reliability_common import (DEFAULT_DIR, Results, count_states, payload_entries, payload_state,
                                run_setup_checked)
from install_checks import (WineBox, check_exit, check_installation, check_record_and_log,
                            check_registry, check_run_log, check_shortcuts, report_line_pattern)
from small_drive import SmallDrive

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
            result = run_setup_checked(box, "/verysilent")
            check_exit(self, result, 1)

            state = payload_state(box, DEFAULT_DIR)
            under_data = sorted(e for e in payload_entries() if e.startswith("data/"))
            self.assertEqual(len(under_data), 8, "payload entries under data/")
            self.assertEqual(not_complete(state), {e: "missing" for e in under_data})
            self.assertEqual(box.read_bytes(DEFAULT_DIR + "\\data"), blocker, "the file named data was changed")
            check_record_and_log(self, box, DEFAULT_DIR)
            check_registry(self, box, DEFAULT_DIR)
            check_shortcuts(self, box, DEFAULT_DIR)
            check_run_log(self, box, box.standin_log(), DEFAULT_DIR, 0)
            case["outcome"] = "exit 1; %s payload files (the 8 under data/ skipped); the file kept" % describe(
                count_states(state))

    def test_installed_programs_missing(self):
        with self.subTest("programs missing"), RESULTS.case("fault", "missing programs", "post-extraction "
                                                            "command and icon tool missing") as case, \
                WineBox("fault-programs") as box:
            for name in (STATAGENT, ICON_TOOL):
                os.makedirs(box.winpath_to_unix(DEFAULT_DIR + "\\" + name + "\\occupied"))
            result = run_setup_checked(box, "/verysilent")
            check_exit(self, result, 1)

            state = payload_state(box, DEFAULT_DIR)
            self.assertEqual(not_complete(state), {ICON_TOOL: "other", STATAGENT: "other"})
            check_record_and_log(self, box, DEFAULT_DIR)
            check_registry(self, box, DEFAULT_DIR)
            check_shortcuts(self, box, DEFAULT_DIR)
            log = box.standin_log()
            # Only the report program (the embedded copy) ran; neither missing program left a line.
            self.assertEqual(len(log), 1, log)
            self.assertIsNotNone(report_line_pattern(box).fullmatch(log[0][1]), log)
            case["outcome"] = "exit 1; both programs skipped (only the report ran); the other 104 payload files " \
                              "complete"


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

            check_exit(self, run_setup_checked(box, "/verysilent"), 1)
            # Exactly the payload and the record: nothing stale survives in config/, data/, gamelogo/,
            # and linkicons/, tmp/, log/ are gone.
            check_installation(self, box, DEFAULT_DIR, runs_logged=2, step=1, exact_tree=True)
            for folder in ("linkicons", "tmp", "log"):
                self.assertFalse(os.path.lexists(os.path.join(root, folder)), folder)
            for rel in empty_folders:
                self.assertFalse(os.path.lexists(os.path.join(root, *rel.split("/"))), rel)
            case["outcome"] = "exit 1; exactly the payload and the record; linkicons/, tmp/, log/ gone"


if __name__ == "__main__":
    unittest.main()
