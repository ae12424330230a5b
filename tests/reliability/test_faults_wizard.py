#!/usr/bin/env python3
"""Faults around the wizard, on a private display: each ends in its defined outcome.

Cases (one box each):
- a drive too small: a silent installation into a 4 MiB drive is refused with
  exit 2 before it writes anything; a wizard that finds an earlier installation's
  location on that drive refuses it, the one-click install and the custom page's
  install button each with its free-space message (the threshold itself, to
  the byte, is in tests/e2e/test_wizard_flows.py);
- a client that ignores WM_CLOSE: yes to the start-up question posts the close
  requests, the client stays, the wizard goes on; the one-click install asks
  again, and after yes the installation runs to its end;
- a wizard while a silent installation runs: the wizard comes up (an installation
  that has not been committed keeps nobody from running), but its one-click
  install is refused with the message that another copy runs, nothing sent; once
  the silent installation has ended, the same button installs. The silent
  program's process (not the start.exe that wine64 runs it through) is held
  (SIGSTOP) while its install worker waits for the installed
  report program (StatAgent.exe), so that it is certainly still running when
  the wizard commits, however fast or slow the machine is.

Inputs (environment): as tests/e2e's wizard tests (VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR,
VELORA_PAYLOAD_LIST, VELORA_WINE_TEMPLATE, VELORA_INSPECT, VELORA_PROBE,
VELORA_CLIENT_STANDIN, VELORA_ARTIFACTS). The small drive is a tmpfs: root is needed.
"""

import os
import unittest

from reliability_common import DEFAULT_DIR, Results, payload_state, run_setup_checked
from install_checks import (REPORT_TAG, UNINSTALL_KEY, check_payload, check_record_and_log,
                            check_registry, check_run_log, check_shortcuts)
from wizard_ui import (CLIENT_CLASS, ID_CUSTOM_INSTALL, ID_FIRST_BUTTON, ID_NEXT, ID_PATH_EDIT, ID_QUICK_INSTALL,
                       INSTALL_TIMEOUT, MIB, MSG_CLIENT_RUNNING, MSG_SECOND_COPY, MSG_SPACE, REPORT_QUICK, REPORT_START,
                       STEP_TIMEOUT, answer_message, click_control, close_requests, control, reports,
                       screenshot_window, setup_exe, small_dialogs, start_wizard, wait_page, wait_small_dialog)
from small_drive import SmallDrive
from suite import GuiModule

RESULTS = Results("test_faults_wizard")

MODULE = GuiModule("relwiz")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box


def open_custom_page(box, proc, welcome):
    click_control(box, welcome, ID_CUSTOM_INSTALL, "customInstall")
    return wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])


def one_click_to_the_end(box, proc, welcome):
    """The one-click install from the welcome page until the wizard has ended; its exit code."""
    click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
    progress = wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
    screenshot_window(box, "reliability-progress", progress, stable=False, check=lambda path: True)
    return proc.wait(INSTALL_TIMEOUT)


class SmallDriveTest(unittest.TestCase):
    def test_drive_too_small(self):
        target = "Q:\\velora_ds"
        with self.subTest("small drive"), RESULTS.case("fault", "small drive", "drive of 4 MiB") as case, \
                SmallDrive(4 * MIB) as drive, new_box("smalldrive") as box:
            drive.link(box, "q")
            before = box.snapshot()
            result = run_setup_checked(box, "/verysilent", "x", target)
            # Refused before anything was sent or written: the payload needs more than the drive has.
            self.assertEqual(result.returncode, 2, result)
            self.assertEqual((box.snapshot(), box.standin_log()), (before, []))
            self.assertEqual(os.listdir(drive.path), [])
            state = payload_state(box, target)
            case["outcome"] = "exit 2, nothing sent or written"

            # An earlier installation's location there: the wizard takes it over and refuses it, with the text of
            # each sequence.
            box.reg_set_sz(UNINSTALL_KEY, "InstallLocation", target)
            proc, welcome = start_wizard(box)
            click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
            dialog = wait_small_dialog(box, proc, "common", MSG_SPACE["one-click"])
            screenshot_window(box, "reliability-small-drive-one-click", dialog)
            answer_message(box, proc, MSG_SPACE["one-click"], ID_FIRST_BUTTON)
            custom = open_custom_page(box, proc, welcome)
            self.assertEqual(control(custom, ID_PATH_EDIT)["text"], target)
            click_control(box, custom, ID_NEXT, "installButton")
            answer_message(box, proc, MSG_SPACE["button"], ID_FIRST_BUTTON)
            self.assertTrue(proc.running())
            self.assertEqual(reports(box, REPORT_QUICK), [])
            self.assertEqual(payload_state(box, target), state, "the refused wizard changed the drive")
            case["outcome"] += "; the wizard refused the drive with its 20M and 42M messages"


class ClientIgnoresCloseTest(unittest.TestCase):
    def test_client_that_ignores_the_close_request(self):
        with self.subTest("client ignores WM_CLOSE"), RESULTS.case("fault", "running client",
                                                                  "client ignores WM_CLOSE") as case, \
                new_box("ignoreclose") as box:
            client = box.start(os.environ["VELORA_CLIENT_STANDIN"], env={"VELORA_CLIENT_IGNORE_CLOSE": "1"})
            box.wait_window(cls=CLIENT_CLASS, pid=client)
            proc = box.start(setup_exe())
            question = wait_small_dialog(box, proc, "common", MSG_CLIENT_RUNNING)
            click_control(box, question, ID_FIRST_BUTTON, "continue")
            welcome = wait_page(box, proc)
            box.wait_for(lambda: sorted(close_requests(box)) == ["1 0 child", "1 0 main"], timeout=STEP_TIMEOUT,
                         what="both close requests logged", state=box.standin_log)
            self.assertTrue(client.running(), "the client left although it ignores WM_CLOSE")

            # The one-click install finds it still running and asks again; yes, and the install goes on.
            click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
            answer_message(box, proc, MSG_CLIENT_RUNNING, ID_FIRST_BUTTON)
            progress = wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
            screenshot_window(box, "reliability-ignoreclose-progress", progress, stable=False,
                              check=lambda path: True)
            self.assertEqual(proc.wait(INSTALL_TIMEOUT), 0)
            check_payload(self, box, DEFAULT_DIR, exact_tree=True)
            check_record_and_log(self, box, DEFAULT_DIR)
            check_shortcuts(self, box, DEFAULT_DIR)
            self.assertTrue(client.running(), "the client was ended")
            self.assertEqual(sorted(close_requests(box)), ["1 0 child", "1 0 child", "1 0 main", "1 0 main"])
            self.assertEqual(len(reports(box, REPORT_QUICK)), 1, box.standin_log())
            case["outcome"] = "exit 0; asked twice, 4 close requests ignored, installation complete"


class SilentBesideWizardTest(unittest.TestCase):
    def test_wizard_while_a_silent_installation_runs(self):
        slow_report = {"VELORA_STANDIN_SLEEP_MS": "3000", "VELORA_STANDIN_SLEEP_FOR": "StatAgent"}
        with self.subTest("wizard beside silent"), RESULTS.case("fault", "concurrent runs", "a wizard while a "
                                                                "silent installation runs") as case, \
                new_box("beside") as box:
            silent = box.start(setup_exe(), ["/verysilent"], env=slow_report)
            box.wait_for(lambda: any(e[0] == "StatAgent.exe" for e in box.standin_log(complete_only=True)),
                         timeout=INSTALL_TIMEOUT, what="the silent run's install report", state=box.standin_log)
            # The silent program itself (not the start.exe that wine64 ran it through) waits while the wizard runs.
            with box.paused("velora_setup.exe"):
                proc, welcome = start_wizard(box)
                self.assertTrue(silent.running())
                # The wizard comes up: only an installation that is committed counts as running.
                self.assertEqual(small_dialogs(box, proc, visible=None), [])
                screenshot_window(box, "reliability-beside-welcome", welcome)
                # Its one-click install is refused while the silent one runs, before the one-click report.
                click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
                answer_message(box, proc, MSG_SECOND_COPY, ID_FIRST_BUTTON, "reliability-beside-refused")
                self.assertEqual(reports(box, REPORT_QUICK), [])
                self.assertTrue(silent.running())
            self.assertEqual(silent.wait(INSTALL_TIMEOUT), 1)
            # The silent run's lines: the first start report (the wizard's came later) and its two programs.
            log = box.standin_log()
            silent_log = reports(box, REPORT_START)[:1] + [e for e in log if e[0] in ("StatAgent.exe",
                                                                                       "ZEDurir64.exe")]
            self.assertEqual(log[0], silent_log[0], log)
            check_run_log(self, box, silent_log, DEFAULT_DIR, 0)
            check_payload(self, box, DEFAULT_DIR, exact_tree=True)
            check_registry(self, box, DEFAULT_DIR)

            # The wizard, still on its welcome page, installs over it to the end.
            self.assertTrue(proc.running())
            self.assertEqual(one_click_to_the_end(box, proc, welcome), 0)
            check_payload(self, box, DEFAULT_DIR, exact_tree=True)
            check_record_and_log(self, box, DEFAULT_DIR)
            statagent = [e[1] for e in box.standin_log() if e[0] == "StatAgent.exe"]
            self.assertEqual(statagent[-1], '"%s/StatAgent.exe" %s/1 install' % (
                DEFAULT_DIR.replace("\\", "/"), REPORT_TAG), "the wizard's install report")
            self.assertEqual(len(reports(box, REPORT_START)), 2, box.standin_log())
            case["outcome"] = "the wizard's one-click install refused while the silent one ran; silent exit 1, then " \
                              "wizard exit 0, both installations complete"


if __name__ == "__main__":
    unittest.main()
