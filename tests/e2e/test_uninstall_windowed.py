"""The windowed uninstaller, driven with real clicks, and the running client.

Shown here: an installation through the wizard's custom page (start-up value
included) and its removal through the registered UninstallString, answered by
clicks on the uninstaller's own messages (confirmation, the running client,
the closing notice, with a progress window between), leave the machine as it
was but for named traces. A "no" removes nothing; a running client is asked
about, and closed before anything is run or removed, in the silent mode too.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST,
VELORA_WINE_TEMPLATE, VELORA_INSPECT, VELORA_PROBE, VELORA_CLIENT_STANDIN,
VELORA_ARTIFACTS (optional).
"""

import unittest

from install_checks import DEFAULT_DIR, RUN_KEY, check_sz
from suite import GuiModule
from uninstall_checks import (EXIT_CANCELLED, EXIT_UNINSTALLED, RECORD, UNINSTALLER, check_machine_as_before,
                              check_no_shortcuts, check_nothing_registered, check_restart_clears_traces, install,
                              registered_command, run_uninstaller, snapshot, wait_working_copy_done, warm_up)
from velora_gui import find_children, rect_tuple
from wizard_ui import (CLIENT_CLASS, CLIENT_EXE, ID_CUSTOM_INSTALL, ID_FIRST_BUTTON, ID_MESSAGE_TEXT, ID_NEXT,
                       ID_SECOND_BUTTON, SMALL_DIALOG_SIZE, STEP_TIMEOUT, click_control, screenshot_window,
                       start_wizard, wait_page)

MSG_CONFIRM = "您确定要卸载Velora吗？\n卸载将删除Velora及其所有组件"
MSG_CLIENT_RUNNING = "卸载程序检测到Velora正在运行\n是否关闭程序继续卸载？"
MSG_DONE = "Velora已成功卸载\n感谢您的使用"
PROGRESS_CAPTION = "正在卸载Velora，请稍候…"
# The report program takes two seconds: long enough to see the progress window.
SLOW_REPORT = {"VELORA_STANDIN_SLEEP_MS": "2000", "VELORA_STANDIN_SLEEP_FOR": "StatAgent"}

MODULE = GuiModule("uninstall")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box


def _size(window):
    left, top, right, bottom = rect_tuple(window)
    return (right - left, bottom - top)


def uninstaller_message(box, text, timeout=STEP_TIMEOUT):
    """The one visible message of an uninstaller process (the original or its working copy) showing text."""
    def probe():
        # The progress window has no text child; the messages have one.
        found = [w for w in box.windows(exe=UNINSTALLER, visible=True)
                 if _size(w) == SMALL_DIALOG_SIZE
                 and [c["text"] for c in find_children(w, id=ID_MESSAGE_TEXT, cls="Static")] == [text]]
        return found[0] if len(found) == 1 else None

    return box.wait_for(probe, timeout=timeout, what="the uninstaller's message %r" % text,
                        state=lambda: [(w["title"], rect_tuple(w)) for w in box.windows(visible=True, depth=0)])


def answer(box, text, button, shot=None):
    dialog = uninstaller_message(box, text)
    if shot is not None:
        screenshot_window(box, shot, dialog)
    click_control(box, dialog, button)
    box.wait_gone(hwnd=dialog["hwnd"], timeout=STEP_TIMEOUT)


def start_client(box, install_dir=DEFAULT_DIR):
    proc = box.start(install_dir + "\\" + CLIENT_EXE)
    box.wait_window(cls=CLIENT_CLASS, pid=proc)
    return proc


def client_closes(box):
    return [i for i, e in enumerate(box.standin_log()) if e[0] == CLIENT_EXE and e[1].startswith("WM_CLOSE ")]


def first_uninstall_command(box):
    return next(i for i, e in enumerate(box.standin_log()) if e[1].endswith(" uninstall"))


class WindowedRoundTripTest(unittest.TestCase):
    def test_wizard_install_then_windowed_uninstall_by_clicks(self):
        with new_box("roundtrip") as box:
            warm_up(box)
            before = snapshot(box)

            # The wizard's custom page, as it opens: the default folder, start with Windows ticked.
            proc, welcome = start_wizard(box)
            click_control(box, welcome, ID_CUSTOM_INSTALL, "customInstall")
            page = wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])
            click_control(box, page, ID_NEXT, "installButton")
            self.assertEqual(proc.wait(120), 0, "the wizard's exit code")
            box.wait_window(cls=CLIENT_CLASS, exe=CLIENT_EXE)  # the finish notice started the client
            check_sz(self, box.reg(RUN_KEY)["values"].get("velora"), '"%s\\velora.exe"' % DEFAULT_DIR,
                     "start-up value")

            program, args = registered_command(box, "UninstallString")
            self.assertEqual((program, args), (DEFAULT_DIR + "\\" + UNINSTALLER, []))
            uninstaller = box.start(program, args, env=SLOW_REPORT)
            answer(box, MSG_CONFIRM, ID_FIRST_BUTTON, shot="uninstall-confirm")
            answer(box, MSG_CLIENT_RUNNING, ID_FIRST_BUTTON, shot="uninstall-client-running")
            progress = box.wait_window(exe=UNINSTALLER, title=PROGRESS_CAPTION, visible=True, timeout=STEP_TIMEOUT)
            self.assertEqual(_size(progress), SMALL_DIALOG_SIZE)
            screenshot_window(box, "uninstall-progress", progress, stable=False)
            answer(box, MSG_DONE, ID_FIRST_BUTTON, shot="uninstall-done")
            self.assertEqual(uninstaller.wait(STEP_TIMEOUT), EXIT_UNINSTALLED, "the uninstaller's exit code")
            wait_working_copy_done(box)

            # The client was asked to close (as the setup program asks it) before anything of it ran or went.
            closes = client_closes(box)
            self.assertTrue(closes, "the client got no close request: %r" % (box.standin_log(),))
            self.assertLess(closes[0], first_uninstall_command(box), box.standin_log())
            self.assertEqual(box.standin_log()[closes[0]][1], "WM_CLOSE 1 0 main")

            check_machine_as_before(self, before, snapshot(box))
            check_restart_clears_traces(self, box)


class AnswersAndClientTest(unittest.TestCase):
    def test_no_removes_nothing_and_a_running_client_goes_first(self):
        with new_box("answers") as box:
            install(self, box)

            # No to the question: the uninstaller ends at once and nothing changes.
            before = snapshot(box)
            uninstaller = box.start(DEFAULT_DIR + "\\" + UNINSTALLER)
            answer(box, MSG_CONFIRM, ID_SECOND_BUTTON)
            self.assertEqual(uninstaller.wait(STEP_TIMEOUT), EXIT_CANCELLED)
            check_machine_as_before(self, before, snapshot(box))

            # Yes, then no to closing the running client: still nothing, and the client runs on.
            client = start_client(box)
            before = snapshot(box)
            uninstaller = box.start(DEFAULT_DIR + "\\" + UNINSTALLER)
            answer(box, MSG_CONFIRM, ID_FIRST_BUTTON)
            answer(box, MSG_CLIENT_RUNNING, ID_SECOND_BUTTON)
            self.assertEqual(uninstaller.wait(STEP_TIMEOUT), EXIT_CANCELLED)
            self.assertTrue(client.running(), "the client was ended although the user said no")
            self.assertEqual(client_closes(box), [])
            check_machine_as_before(self, before, snapshot(box))

            # Silently: the client is closed without a question, before the first command.
            result = run_uninstaller(box)
            self.assertEqual(result.returncode, EXIT_UNINSTALLED, "exit code of %r" % (result,))
            wait_working_copy_done(box)
            self.assertEqual(client.wait(STEP_TIMEOUT), 0, "the client ended on the close request")
            closes = client_closes(box)
            self.assertTrue(closes)
            self.assertLess(closes[0], first_uninstall_command(box), box.standin_log())
            self.assertFalse(box.exists(DEFAULT_DIR), "install folder")
            self.assertFalse(box.exists(DEFAULT_DIR + "\\" + RECORD))
            check_nothing_registered(self, box)
            check_no_shortcuts(self, box)


if __name__ == "__main__":
    unittest.main()
