#!/usr/bin/env python3
"""A running client and the wizard: the question, the close request, the forced end.

The client stand-in (velora.exe) runs in the box before or while the wizard
does. Shown here: at start-up the question comes before the welcome page; yes
posts WM_CLOSE (wParam 1) to the client's marked main window and its marked
descendant, no sends the cancel report and ends with 0 before any page is
shown; at the one-click install the same question comes from the visible
page; on the custom page yes terminates the client without a close request,
no ends with 0 (next button) or 1 (Enter) without a report; windows without
the marks, or with wrong ones, get no close request. Silent mode asks nobody:
it closes the client as the uninstaller's -s does (the close request, then
its forced end after 3000 ms) before it writes anything, so that a file the
client holds is replaced like every other.

Inputs (environment): VELORA_SETUP_EXE, VELORA_CLIENT_STANDIN, VELORA_WINE_TEMPLATE,
VELORA_INSPECT, VELORA_PROBE, VELORA_ARTIFACTS (optional).
"""

import os
import unittest

from install_checks import DEFAULT_DIR, payload_bytes, run_setup
from velora_gui import center
from wizard_ui import (CLIENT_CLASS, CLIENT_EXE, ID_CUSTOM_INSTALL, ID_FIRST_BUTTON, ID_NEXT, ID_PATH_EDIT,
                       ID_QUICK_INSTALL, ID_SECOND_BUTTON, MSG_CLIENT_RUNNING, MSG_FOLDER_EXISTS, PAGE_SIZE,
                       REPORT_CANCEL, REPORT_QUICK, REPORT_START, STEP_TIMEOUT, click_control, close_requests,
                       control, reports, screenshot_window, setup_exe, small_dialogs, start_wizard, wait_page,
                       wait_small_dialog)
from suite import GuiModule
from x11 import XTrace

# A close request of the test's own, posted after the program's: the client
# handles its queue in order, so once this one is logged every earlier one is.
BARRIER_WPARAM = 7
WM_CLOSE = 0x10

MODULE = GuiModule("wizclient")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box


def start_client(box, marks=None):
    """The client stand-in with its window up: (GuiProcess, its main window)."""
    env = {"VELORA_CLIENT_MARKS": marks} if marks else None
    proc = box.start(os.environ["VELORA_CLIENT_STANDIN"], env=env)
    return proc, box.wait_window(cls=CLIENT_CLASS, pid=proc)


def press_enter(box, page):
    """Enter on the custom page: a click into its path field first gives the page the keyboard
    (a program started meanwhile may hold the X input focus although the page is in front)."""
    click_control(box, page, ID_PATH_EDIT)
    box.key("Return")


def answer(box, proc, text, button):
    dialog = wait_small_dialog(box, proc, "common", text)
    click_control(box, dialog, button)
    return dialog


def mapped_pages(trace):
    """X windows of page size that were ever mapped."""
    width, height = PAGE_SIZE
    found = []
    for xid, w in trace.windows().items():
        rects = [v for _, kind, v in w["history"] if kind in ("create", "configure") and v]
        if any(r[2] - r[0] == width and r[3] - r[1] == height for r in rects) \
                and any(kind == "map" for _, kind, _ in w["history"]):
            found.append(xid)
    return found


class StartUpQuestionTest(unittest.TestCase):
    def test_yes_closes_marked_windows_and_one_click_asks_again(self):
        with new_box("yes") as box, XTrace(box.display.name) as trace:
            client, _ = start_client(box)
            proc = box.start(setup_exe())
            question = wait_small_dialog(box, proc, "common", MSG_CLIENT_RUNNING)
            # Asked before the page is shown, with no owner: centred on the screen.
            self.assertEqual(mapped_pages(trace), [], "a page was shown before the question")
            self.assertIsNone(question["owner"])
            self.assertEqual(center(question), (MODULE.display.size[0] // 2, MODULE.display.size[1] // 2))
            screenshot_window(box, "wizard-client-question", question)
            click_control(box, question, ID_FIRST_BUTTON, "continue")

            welcome = wait_page(box, proc)
            self.assertEqual(len(mapped_pages(trace)), 1, "the welcome page's X window was not seen")
            self.assertEqual(client.wait(STEP_TIMEOUT), 0, "the client did not close on the request")
            # Posted to the main window first, then to its descendant: the client's queue keeps the order.
            self.assertEqual(close_requests(box), ["1 0 main", "1 0 child"], box.standin_log())
            self.assertEqual(reports(box, REPORT_CANCEL), [])

            # A client started again is found by the one-click install; no ends the program from the page.
            again, _ = start_client(box)
            click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
            question = answer(box, proc, MSG_CLIENT_RUNNING, ID_SECOND_BUTTON)
            self.assertEqual(question["owner"], welcome["hwnd"])
            self.assertEqual(proc.wait(STEP_TIMEOUT), 0)
            self.assertEqual(len(reports(box, REPORT_CANCEL)), 1, box.standin_log())
            self.assertEqual(reports(box, REPORT_QUICK), [])
            self.assertTrue(again.running(), "declining closed the client")
            self.assertEqual(len(close_requests(box)), 2, "the declined question sent a close request")

    def test_no_reports_cancel_and_ends_before_the_page(self):
        with new_box("no") as box, XTrace(box.display.name) as trace:
            client, _ = start_client(box)
            proc = box.start(setup_exe())
            answer(box, proc, MSG_CLIENT_RUNNING, ID_SECOND_BUTTON)
            self.assertEqual(proc.wait(STEP_TIMEOUT), 0)
            self.assertEqual(mapped_pages(trace), [], "a page was shown")
            log = box.standin_log()
            self.assertEqual(log, log[:1] + reports(box, REPORT_START) + reports(box, REPORT_CANCEL))
            self.assertEqual((log[0][0], len(log)), (CLIENT_EXE, 3), log)
            self.assertTrue(client.running())
            self.assertEqual(close_requests(box), [])


class CustomPageClientTest(unittest.TestCase):
    def open_custom_page(self, box, path):
        proc, welcome = start_wizard(box)
        click_control(box, welcome, ID_CUSTOM_INSTALL, "customInstall")
        page = wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])
        box.set_text(control(page, ID_PATH_EDIT), path)
        return proc, page

    def test_yes_terminates_no_ends_with_the_commit_code(self):
        with new_box("custom") as box:
            os.makedirs(box.winpath_to_unix("C:\\Games"))
            proc, page = self.open_custom_page(box, "C:\\Games")

            # Yes: the client is ended at once, without a close request; the commit goes on to its
            # next question.
            client, _ = start_client(box)
            click_control(box, page, ID_NEXT, "installButton")
            answer(box, proc, MSG_CLIENT_RUNNING, ID_FIRST_BUTTON)
            self.assertEqual(client.wait(STEP_TIMEOUT), 0)
            answer(box, proc, MSG_FOLDER_EXISTS, ID_SECOND_BUTTON)
            box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                         what="the question to close")
            self.assertEqual(close_requests(box), [])

            # No, from the Enter key: exit code 1, no report.
            again, again_win = start_client(box)
            press_enter(box, page)
            answer(box, proc, MSG_CLIENT_RUNNING, ID_SECOND_BUTTON)
            self.assertEqual(proc.wait(STEP_TIMEOUT), 1)
            self.assertTrue(again.running())

            # No, from the next button: exit code 0, no report (the client is closed first, so that
            # the welcome page does not ask at start-up).
            self.assertTrue(box.send_close(again_win)["sent"])
            self.assertEqual(again.wait(STEP_TIMEOUT), 0)
            proc, page = self.open_custom_page(box, "C:\\Games")
            third, _ = start_client(box)
            click_control(box, page, ID_NEXT, "installButton")
            answer(box, proc, MSG_CLIENT_RUNNING, ID_SECOND_BUTTON)
            self.assertEqual(proc.wait(STEP_TIMEOUT), 0)
            self.assertTrue(third.running())
            self.assertEqual(reports(box, REPORT_CANCEL), [])
            self.assertEqual(len(reports(box, REPORT_START)), 2, box.standin_log())
            self.assertEqual(close_requests(box), ["0 0 main"], "only the test's own close request")


class MarkTest(unittest.TestCase):
    def test_only_marked_windows_get_the_close_request(self):
        # (VELORA_CLIENT_MARKS, the close requests the program's yes leads to)
        cases = [("none", []), ("wrong", []), ("main", ["1 0 main"])]
        for marks, expected in cases:
            with self.subTest(marks=marks), new_box("marks-" + marks) as box:
                client, client_win = start_client(box, marks)
                proc = box.start(setup_exe())
                answer(box, proc, MSG_CLIENT_RUNNING, ID_FIRST_BUTTON)
                wait_page(box, proc)
                if expected:
                    # The client leaves shortly after its first request, having handled its queue.
                    self.assertEqual(client.wait(STEP_TIMEOUT), 0)
                    self.assertEqual(close_requests(box), expected, box.standin_log())
                else:
                    box.post(client_win, WM_CLOSE, BARRIER_WPARAM, 0)
                    self.assertEqual(client.wait(STEP_TIMEOUT), 0)
                    self.assertEqual(close_requests(box), ["%d 0 main" % BARRIER_WPARAM], box.standin_log())
                self.assertEqual(reports(box, REPORT_CANCEL), [])
                self.assertTrue(proc.running())
                self.assertEqual(small_dialogs(box, proc, visible=None), [])


class SilentModeTest(unittest.TestCase):
    # (how the client answers the close request, its environment)
    CASES = [
        ("a client that closes on the request", {}),
        ("a client that ignores it and is ended", {"VELORA_CLIENT_IGNORE_CLOSE": "1"}),
    ]

    def test_verysilent_closes_the_running_client_before_it_writes(self):
        core = DEFAULT_DIR + "\\velora_core.dll"
        for name, env in self.CASES:
            with self.subTest(name), new_box("silent") as box:
                result = run_setup(box, "/verysilent")
                self.assertEqual(result.returncode, 1, "first installation: %r" % (result,))
                # The installed client runs and keeps one of its files open, as Windows keeps a running program's
                # files: only once it has ended can the file be replaced.
                box.write_file(core, b"the earlier version's")
                client = box.start(DEFAULT_DIR + "\\" + CLIENT_EXE, env=dict(env, VELORA_CLIENT_HOLD=core))
                box.wait_window(cls=CLIENT_CLASS, pid=client)
                result = run_setup(box, "/verysilent")
                self.assertEqual(result.returncode, 1, "every file written: %r" % (result,))
                self.assertEqual(client.wait(STEP_TIMEOUT), 0, "the client ended")
                self.assertEqual(close_requests(box), ["1 0 main", "1 0 child"], box.standin_log())
                self.assertEqual(box.read_bytes(core), payload_bytes("velora_core.dll"), "the held file replaced")


if __name__ == "__main__":
    unittest.main()
