#!/usr/bin/env python3
"""The wizard's two small dialogs, CCommonDlg and CQuitDlg, driven with real clicks and keys.

Shown through the program: the single-instance refusal in a second copy, the
OK and yes/no answers (6 and 7) as the pages act on them, the cancel
confirmation's continue and quit, Escape and Alt+F4, which do not close a
dialog, and Enter, which answers with its default (first) button as the
system's message box does, the dialogs' octagon regions and dragging. Screenshots of each dialog go to
$VELORA_ARTIFACTS/screens.

Inputs (environment): VELORA_SETUP_EXE, VELORA_WINE_TEMPLATE, VELORA_INSPECT,
VELORA_PROBE, VELORA_ARTIFACTS (optional).
"""

import os
import threading
import time
import unittest

from velora_gui import center, effective_alpha, rect_tuple
from wizard_ui import (PAGE_FADE_STEP, ID_BACK, ID_CLOSE, ID_CONSENT, ID_CUSTOM_INSTALL, ID_FIRST_BUTTON,
                       ID_MESSAGE_TEXT, ID_NEXT, ID_PATH_EDIT, ID_QUICK_INSTALL, ID_SECOND_BUTTON,
                       MSG_CONSENT, MSG_FOLDER_EXISTS, MSG_SECOND_COPY, OCTAGON_SMALL, REPORT_CANCEL,
                       REPORT_QUICK, REPORT_START, SMALL_DIALOG_SIZE, STEP_TIMEOUT, WINDOW_TITLE,
                       click_control, control, dialog_text, expect_region, reports, screenshot_window,
                       setup_exe, small_dialogs, start_wizard, wait_frame, wait_page, wait_small_dialog)
from suite import GuiModule
from x11 import XTrace, faded_out

# The buttons of each dialog: (window name, id, rectangle in the dialog, strip image).
QUIT_BUTTONS = [("continue", 1, (70, 80, 142, 106), 217), ("quit", 2, (160, 80, 232, 106), 216)]
OK_BUTTONS = [("continue", 1, (114, 100, 186, 126), 230)]
YES_NO_BUTTONS = [("continue", 1, (70, 100, 142, 126), 228), ("quit", 2, (160, 100, 232, 126), 229)]
MESSAGE_RECT = (30, 25, 270, 90)
# A spot of a small dialog's background away from its buttons and text.
DIALOG_EMPTY_SPOT = (20, 130)
# Enter is not among them: it presses the default button (test_wizard_keyboard.py has the whole keyboard).
KEYS_THAT_MUST_NOT_CLOSE = ("Escape", "alt+F4")

MODULE = GuiModule("wizdlg")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box


def offset(rect, dx, dy):
    left, top, right, bottom = rect_tuple(rect)
    return (left + dx, top + dy, right + dx, bottom + dy)


class SmallDialogTest(unittest.TestCase):
    # ---- checks shared by the tests ----
    def check_dialog_frame(self, dialog, buttons, owner):
        """Size, region, owner, not layered, and exactly these buttons where they belong."""
        left, top, right, bottom = rect_tuple(dialog)
        self.assertEqual((right - left, bottom - top), SMALL_DIALOG_SIZE)
        self.assertEqual(dialog["owner"], owner)
        self.assertFalse(dialog["layered"]["has"], "a small dialog must not be layered")
        expect_region(self, dialog, OCTAGON_SMALL)
        got = [(c["text"], c["id"], rect_tuple(c["rect_in_parent"]), c["visible"])
               for c in dialog["children"] if c["id"] != ID_MESSAGE_TEXT]
        self.assertEqual(got, [(name, cid, rect, True) for name, cid, rect, _ in buttons])

    def check_centred_over(self, dialog, window):
        self.assertEqual(center(dialog), center(window))

    def check_keys_do_not_close(self, box, proc, dialog, button):
        """Escape and Alt+F4 leave the dialog open: only a button (clicked, or pressed by Enter) ends it.

        Input reaches the dialog's thread in order, so once a later pointer
        move has lit the button up, the keys have been handled.
        """
        name, cid, _, png = button
        child = control(dialog, cid, name)
        box.move(rect_tuple(dialog)[0] + DIALOG_EMPTY_SPOT[0], rect_tuple(dialog)[1] + DIALOG_EMPTY_SPOT[1])
        wait_frame(box, "wizard-keys-before", child, png, 0)
        before = box.standin_log()
        box.key(*KEYS_THAT_MUST_NOT_CLOSE, window=dialog)
        box.move(*center(child))
        wait_frame(box, "wizard-keys-after", child, png, 1)
        self.assertTrue(proc.running(), "a key ended the program")
        still = [w["hwnd"] for w in small_dialogs(box, proc)]
        self.assertEqual(still, [dialog["hwnd"]], "a key closed the dialog")
        self.assertEqual(box.standin_log(), before, "a key made the program report something")

    def wait_no_dialog(self, box, proc):
        box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                     what="the small dialog to close")

    # ---- tests ----
    def test_second_copy_is_refused_and_the_first_is_undisturbed(self):
        with new_box("second") as box:
            first, welcome = start_wizard(box)
            second = box.start(setup_exe())
            dialog = wait_small_dialog(box, second, "common")
            self.assertEqual(dialog_text(dialog), MSG_SECOND_COPY)
            self.check_dialog_frame(dialog, OK_BUTTONS, owner=None)
            self.assertEqual(rect_tuple(control(dialog, ID_MESSAGE_TEXT)["rect_in_parent"]), MESSAGE_RECT)
            # No owner: centred on the work area of the screen.
            width, height = MODULE.display.size[:2]
            self.assertEqual(center(dialog), (width // 2, height // 2))
            screenshot_window(box, "wizard-common-dialog-one-button", dialog)
            self.check_keys_do_not_close(box, second, dialog, OK_BUTTONS[0])

            # Enter presses OK, as a click would.
            box.key("Return", window=dialog)
            self.assertEqual(second.wait(STEP_TIMEOUT), 1)
            self.assertEqual(len(reports(box, REPORT_START)), 1, box.standin_log())
            # The first copy goes on as before: its page shown, opaque, where it was.
            self.assertTrue(first.running())
            page = wait_page(box, first)
            self.assertEqual((page["hwnd"], rect_tuple(page)), (welcome["hwnd"], rect_tuple(welcome)))
            self.assertEqual(effective_alpha(page), 255)
            self.assertEqual(small_dialogs(box, first, visible=None), [])

    def test_the_first_copy_answers_after_the_focus_went_elsewhere(self):
        """Whatever takes the keyboard focus from the welcome page (a second copy's message, another program's
        window, the program's own dialog), the page answers afterwards: its close button asks, quit ends with 0."""
        with new_box("focus") as box:
            first, welcome = start_wizard(box)

            second = box.start(setup_exe())
            message = wait_small_dialog(box, second, "common")
            box.activate(message)
            click_control(box, message, ID_FIRST_BUTTON, "continue")
            self.assertEqual(second.wait(STEP_TIMEOUT), 1)
            self.assertTrue(first.running(), "the first copy ended when the second copy's message took the focus")

            other = box.start(os.environ["VELORA_GUI_FIXTURE"],
                              env={"VELORA_FIXTURE_LOG": "C:\\fixture.log"})
            other_window = box.wait_window(pid=other)
            box.activate(other_window)
            box.activate(welcome)
            box.activate(other_window)
            self.assertTrue(first.running(), "the first copy ended when another program took the focus")

            # The program's own dialog takes the focus and gives it back.
            click_control(box, welcome, ID_CLOSE, "closeButton")
            dialog = wait_small_dialog(box, first, "quit")
            click_control(box, dialog, ID_FIRST_BUTTON, "continue")
            self.wait_no_dialog(box, first)

            # Still answering: the close button asks again, and quitting ends the process with 0.
            click_control(box, box.window(welcome), ID_CLOSE, "closeButton")
            dialog = wait_small_dialog(box, first, "quit")
            click_control(box, dialog, ID_SECOND_BUTTON, "quit")
            self.assertEqual(first.wait(STEP_TIMEOUT), 0)
            other.kill()

    def test_cancel_confirmation_continue_then_quit(self):
        # The report program sleeps, so the quit button's report visibly starts before its dialog closes.
        env = {"VELORA_STANDIN_SLEEP_MS": "1500", "VELORA_STANDIN_SLEEP_FOR": "Ver"}
        with new_box("quit") as box, XTrace(box.display.name) as trace:
            proc, welcome = start_wizard(box, env=env)
            click_control(box, welcome, ID_CLOSE, "closeButton")
            dialog = wait_small_dialog(box, proc, "quit")
            self.check_dialog_frame(dialog, QUIT_BUTTONS, owner=welcome["hwnd"])
            self.check_centred_over(dialog, welcome)
            screenshot_window(box, "wizard-quit-dialog", dialog)
            self.check_keys_do_not_close(box, proc, dialog, QUIT_BUTTONS[0])

            # Outside the octagon, the corner pixel belongs to the page below.
            left, top = rect_tuple(dialog)[:2]
            hit = box.point(left, top)
            self.assertEqual(hit["root"]["hwnd"], welcome["hwnd"], hit)
            hit = box.point(left + 2, top)
            self.assertEqual(hit["root"]["hwnd"], dialog["hwnd"], hit)

            # Dragging the background moves the dialog alone.
            x, y = left + DIALOG_EMPTY_SPOT[0], top + DIALOG_EMPTY_SPOT[1]
            box.drag(x, y, x + 60, y + 40, steps=8, after_press=box.wait_move_loop)
            moved = box.wait_window(pid=proc, predicate=lambda w: w["hwnd"] == dialog["hwnd"]
                                    and rect_tuple(w) == offset(dialog, 60, 40))
            self.assertEqual(rect_tuple(box.window(welcome)), rect_tuple(welcome))

            click_control(box, moved, ID_FIRST_BUTTON, "continue")
            self.wait_no_dialog(box, proc)
            page = wait_page(box, proc)
            self.assertEqual((page["hwnd"], rect_tuple(page)), (welcome["hwnd"], rect_tuple(welcome)))
            self.assertEqual(reports(box, REPORT_CANCEL), [])

            # Alt+F4 on the page asks again; this time quit.
            box.key("alt+F4", window=welcome)
            dialog = wait_small_dialog(box, proc, "quit")
            self.assertEqual(reports(box, REPORT_CANCEL), [])
            dialog_xid = trace.wait_window(lambda w: w["mapped"] and w["rect"] == rect_tuple(dialog),
                                           what="the X window of the second confirmation")
            page_xid = trace.wait_window(lambda w: w["name"] == WINDOW_TITLE and w["mapped"],
                                         what="the X window of the welcome page")
            report_seen = {}
            stop = threading.Event()

            def watch_log():
                while not stop.is_set() and "at" not in report_seen:
                    if reports(box, REPORT_CANCEL):
                        report_seen["at"] = time.monotonic()
                    time.sleep(0.01)

            watcher = threading.Thread(target=watch_log, daemon=True)
            watcher.start()
            try:
                clicked = time.monotonic()
                click_control(box, dialog, ID_SECOND_BUTTON, "quit")
                self.assertEqual(proc.wait(STEP_TIMEOUT), 0)
            finally:
                stop.set()
                watcher.join(5)
            self.assertEqual(len(reports(box, REPORT_CANCEL)), 1, box.standin_log())
            closed = [t for t, kind, _ in trace.history(dialog_xid) if kind in ("unmap", "destroy")]
            self.assertTrue(closed, "the confirmation never went away: %r" % trace.history(dialog_xid))
            self.assertIn("at", report_seen)
            self.assertLess(report_seen["at"], closed[0], "the cancel report started after the dialog closed")
            # Then the page faded out to nothing before the process ended.
            fade = [value for t, kind, value in trace.history(page_xid) if kind == "alpha" and t > clicked]
            self.assertTrue(fade, "the page did not fade out")
            self.assertTrue(faded_out(fade, PAGE_FADE_STEP), fade)
            fade = [a for a in fade if a is not None]
            self.assertEqual(fade, sorted(fade, reverse=True), fade)
            self.assertGreaterEqual(len(set(fade)), 5, "no gradual fade: %r" % fade)

    def test_message_answers_as_the_pages_read_them(self):
        with new_box("answers") as box:
            proc, welcome = start_wizard(box)
            # With the consent box cleared both install links answer with the consent message; its OK
            # (answer 6) gives the page back unchanged.
            click_control(box, welcome, ID_CONSENT, "checkButton")
            for link, name in ((ID_QUICK_INSTALL, "PngButton"), (ID_CUSTOM_INSTALL, "customInstall")):
                with self.subTest(link=name):
                    click_control(box, welcome, link, name)
                    dialog = wait_small_dialog(box, proc, "common", MSG_CONSENT)
                    self.check_dialog_frame(dialog, OK_BUTTONS, owner=welcome["hwnd"])
                    self.check_centred_over(dialog, welcome)
                    if link == ID_QUICK_INSTALL:
                        screenshot_window(box, "wizard-common-dialog-consent", dialog)
                        self.check_keys_do_not_close(box, proc, dialog, OK_BUTTONS[0])
                        click_control(box, dialog, ID_FIRST_BUTTON, "continue")
                    else:
                        box.key("Return", window=dialog)  # OK from the keyboard
                    self.wait_no_dialog(box, proc)
                    page = wait_page(box, proc)
                    self.assertEqual((page["hwnd"], rect_tuple(page)), (welcome["hwnd"], rect_tuple(welcome)))
            self.assertEqual(reports(box, REPORT_QUICK), [])

            # Ticked again, the custom-install link opens the custom page.
            click_control(box, welcome, ID_CONSENT, "checkButton")
            click_control(box, welcome, ID_CUSTOM_INSTALL, "customInstall")
            custom = wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])
            self.assertEqual(rect_tuple(custom), rect_tuple(welcome))
            screenshot_window(box, "wizard-custom-page", custom)

            # An existing folder: the yes/no question. No (answer 7) keeps the page as it was.
            box.set_text(control(custom, ID_PATH_EDIT), "C:\\windows")
            for answer in ("no", "yes"):
                with self.subTest(answer=answer):
                    click_control(box, custom, ID_NEXT)
                    dialog = wait_small_dialog(box, proc, "common", MSG_FOLDER_EXISTS)
                    self.check_dialog_frame(dialog, YES_NO_BUTTONS, owner=custom["hwnd"])
                    self.check_centred_over(dialog, custom)
                    if answer == "no":
                        screenshot_window(box, "wizard-common-dialog-yes-no", dialog)
                        self.check_keys_do_not_close(box, proc, dialog, YES_NO_BUTTONS[1])
                        click_control(box, dialog, ID_SECOND_BUTTON, "quit")
                        self.wait_no_dialog(box, proc)
                        page = wait_page(box, proc, predicate=lambda w: w["hwnd"] == custom["hwnd"])
                        self.assertEqual(control(page, ID_PATH_EDIT)["text"], "C:\\windows")
                        self.assertTrue(control(page, ID_BACK, "backButton")["visible"])
                        # The page takes the next click as before: the question comes again (below).
                    else:
                        # Yes, the default button, by Enter.
                        box.key("Return", window=dialog)
                        progress = wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
                        self.assertEqual(rect_tuple(progress), rect_tuple(custom))
                        self.assertEqual(progress["owner"], custom["hwnd"])
            # Nothing more is needed from the installation that the yes started.


if __name__ == "__main__":
    unittest.main()
