#!/usr/bin/env python3
"""The wizard from the keyboard alone, with real key presses (xdotool) and no mouse once the program is up.

Shown here: the focus order of every window with controls (Tab and Shift+Tab walk the clickable controls, and the
custom page's path field, in reading order and wrap around), the focus mark that Tab brings and that the mouse never
does, Enter on the default control, Space on buttons and check boxes, Enter and Space on a focused control; a
one-click install, a custom install and the cancel flow done with the keyboard alone. Windows are brought to the
front with SetForegroundWindow (the inspector), not with clicks.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST, VELORA_WINE_TEMPLATE,
VELORA_INSPECT, VELORA_PROBE, VELORA_ARTIFACTS (optional).
"""

import unittest

from install_checks import (DEFAULT_DIR, check_payload, check_record_and_log, check_registry, check_run_log,
                            check_shortcuts)
from keyboard_ui import accessible, find_node, focus, focus_stops, mark_pixels, wait_focus
from velora_gui import center, find_child, rect_tuple
from wizard_ui import (ID_BACK, ID_CHANGE_DIR, ID_CLOSE, ID_CONSENT, ID_CUSTOM_INSTALL, ID_FIRST_BUTTON, ID_LICENCE,
                       ID_MINIMISE, ID_NEXT, ID_PATH_EDIT, ID_QUICK_INSTALL, ID_SECOND_BUTTON, INSTALL_TIMEOUT,
                       MSG_CONSENT, MSG_FOLDER_EXISTS, REPORT_CANCEL, REPORT_QUICK, STEP_TIMEOUT, control, reports,
                       small_dialogs, start_wizard, wait_page, wait_small_dialog)
from suite import GuiModule

ID_AUTORUN = 2009

# The orders the windows must have; each is also checked against the reading order of the controls as the
# inspector sees them, so that a moved control cannot keep a stale order.
WELCOME_ORDER = [ID_MINIMISE, ID_CLOSE, ID_QUICK_INSTALL, ID_CONSENT, ID_LICENCE, ID_CUSTOM_INSTALL]
CUSTOM_ORDER = [ID_MINIMISE, ID_CLOSE, ID_PATH_EDIT, ID_CHANGE_DIR, ID_AUTORUN, ID_NEXT, ID_BACK]
QUIT_ORDER = [ID_FIRST_BUTTON, ID_SECOND_BUTTON]
QUESTION_ORDER = [ID_FIRST_BUTTON, ID_SECOND_BUTTON]
MESSAGE_ORDER = [ID_FIRST_BUTTON]

MODULE = GuiModule("wizkeys")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box


class KeyboardTest(unittest.TestCase):
    # ---- checks shared by the tests ----
    def walk(self, box, window, order):
        """Tab from where the focus is now visits `order` and wraps around; Shift+Tab walks it back."""
        self.assertEqual(focus_stops(box.window(window)), order, "the expected order is not the reading order")
        stops = [find_child(window, id=cid)["hwnd"] for cid in order]
        now = focus(box)
        at = stops.index(now["hwnd"]) if now is not None and now["hwnd"] in stops else -1
        for step in range(len(order) + 1):
            at = (at + 1) % len(order)
            box.key("Tab")
            wait_focus(box, window, order[at])
        for step in range(len(order)):
            at = (at - 1) % len(order)
            box.key("shift+Tab")
            wait_focus(box, window, order[at])
        return order[at]

    def tab_to(self, box, window, cid):
        """Tab until the control `cid` has the focus (at most one round)."""
        for _ in range(len(window["children"]) + 1):
            now = focus(box)
            if now is not None and now["hwnd"] == find_child(window, id=cid)["hwnd"]:
                return
            box.key("Tab")
            box.wait_for(lambda: focus(box) != now, timeout=STEP_TIMEOUT, what="the focus to move on")
        self.fail("Tab never reached control %d" % cid)

    def wait_state(self, box, window, cid, present, state, what):
        return box.wait_for(lambda: (state in (find_node(accessible(box, window), cid)["states"] or ())) == present,
                            timeout=STEP_TIMEOUT, what=what)

    def wait_marked(self, box, name, marked, unmarked=()):
        """Screenshots until `marked` shows the focus mark and none of `unmarked` does."""
        def check(shot):
            return (marked is None or mark_pixels(box, shot, marked) * 4 >= rect_tuple(marked)[2] - rect_tuple(
                marked)[0]) and all(mark_pixels(box, shot, c) == 0 for c in unmarked)

        return box.wait_screenshot(name, check, what="the focus mark")

    def check_installed_by_the_wizard(self, box, install_dir):
        """A silent installation's files, record, registry (no start-up value) and shortcuts; start, install
        report, icon tool, client."""
        check_payload(self, box, install_dir, exact_tree=True)
        check_record_and_log(self, box, install_dir)
        check_registry(self, box, install_dir)
        check_shortcuts(self, box, install_dir)
        log = box.wait_for(lambda: [e for e in box.standin_log() if e[0] == "velora.exe"] and box.standin_log(),
                           timeout=STEP_TIMEOUT, what="the client's start")
        check_run_log(self, box, [e for e in log if e[0] != "velora.exe" and not
                                  (e[1].endswith(REPORT_QUICK))][:3], install_dir, 0)

    # ---- tests ----
    def test_welcome_page_and_message_from_the_keyboard(self):
        with new_box("welcome") as box:
            proc, welcome = start_wizard(box)
            quick, close = control(welcome, ID_QUICK_INSTALL), control(welcome, ID_CLOSE)
            # The mouse changes nothing: a hover and two clicks on the consent box bring no focus and no mark.
            box.move(*center(quick))
            consent = control(welcome, ID_CONSENT)
            box.click(*center(consent))
            box.click(*center(consent))
            self.wait_state(box, welcome, ID_CONSENT, True, "checked", "the consent box ticked again")
            self.wait_marked(box, "wizard-keys-mouse-no-mark", None, [quick, close, consent])
            self.assertNotIn((focus(box) or {}).get("id"), WELCOME_ORDER)

            box.activate(welcome)
            self.walk(box, welcome, WELCOME_ORDER)
            # Tab brings the mark; the control left behind loses it.
            self.tab_to(box, welcome, ID_CLOSE)
            self.wait_marked(box, "wizard-keys-mark-close", close, [quick])
            box.key("Tab")
            wait_focus(box, welcome, ID_QUICK_INSTALL)
            self.wait_marked(box, "wizard-keys-mark-quick", quick, [close])

            # Space clears the consent box; Enter on it is the page's Enter, which presses the one-click install:
            # the consent message.
            self.tab_to(box, welcome, ID_CONSENT)
            box.key("space")
            self.wait_state(box, welcome, ID_CONSENT, False, "checked", "the consent box cleared by Space")
            box.key("Return")
            message = wait_small_dialog(box, proc, "common", MSG_CONSENT)
            box.activate(message)
            self.walk(box, message, MESSAGE_ORDER)
            # Escape and Alt+F4 leave it open (Tab after them shows they were handled); Enter is OK.
            box.key("Escape", "alt+F4", "Tab")
            wait_focus(box, message, ID_FIRST_BUTTON)
            self.assertEqual([w["hwnd"] for w in small_dialogs(box, proc)], [message["hwnd"]])
            box.key("Return")
            box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                         what="the message closed by Enter")
            # The page has its focus back where it was; Space ticks the box again, and nothing was installed.
            wait_focus(box, welcome, ID_CONSENT)
            box.key("space")
            self.wait_state(box, welcome, ID_CONSENT, True, "checked", "the consent box ticked by Space")
            self.assertTrue(proc.running())
            self.assertEqual(reports(box, REPORT_QUICK), [])

    def test_one_click_install_with_enter(self):
        with new_box("oneclick") as box:
            proc, welcome = start_wizard(box)
            box.activate(welcome)
            # Nothing has the focus yet: Enter presses the default control, the one-click install.
            box.key("Return")
            progress = wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
            # Keys on the progress page change nothing; the installation goes on to its end.
            box.activate(progress)
            box.key("Tab", "Return", "space", "Escape")
            self.assertEqual(proc.wait(INSTALL_TIMEOUT), 0)
            self.assertEqual(len(reports(box, REPORT_QUICK)), 1, box.standin_log())
            self.check_installed_by_the_wizard(box, DEFAULT_DIR)

    def test_custom_install_from_the_keyboard(self):
        target = "C:\\KeyboardInstall"
        with new_box("custom") as box:
            proc, welcome = start_wizard(box)
            box.activate(welcome)
            self.tab_to(box, welcome, ID_CUSTOM_INSTALL)
            box.key("Return")
            page = wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])
            box.activate(page)
            self.walk(box, page, CUSTOM_ORDER)
            # The path field is entered with its text selected: typing replaces it. An existing folder first:
            # Enter in the field commits, and the overwrite question comes, its focus on yes; Tab to no, Enter.
            self.tab_to(box, page, ID_PATH_EDIT)
            box.type_text("C:\\windows")
            box.key("Return")
            question = wait_small_dialog(box, proc, "common", MSG_FOLDER_EXISTS)
            wait_focus(box, question, ID_FIRST_BUTTON)
            box.activate(question)
            self.walk(box, question, QUESTION_ORDER)
            self.tab_to(box, question, ID_SECOND_BUTTON)
            box.key("Return")
            box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                         what="the question answered no")
            # Back in the field (left and entered again, so that its text is selected), the folder to install into.
            box.activate(page)
            box.key("shift+Tab")
            wait_focus(box, page, ID_CLOSE)
            box.key("Tab")
            wait_focus(box, page, ID_PATH_EDIT)
            box.type_text(target)
            box.wait_for(lambda: control(box.window(page), ID_PATH_EDIT)["text"] == target, timeout=STEP_TIMEOUT,
                         what="the typed path")
            # Space clears the start-with-Windows box; Enter on the install button is the page's Enter commit.
            self.tab_to(box, page, ID_AUTORUN)
            box.key("space")
            self.wait_state(box, page, ID_AUTORUN, False, "checked", "the box cleared by Space")
            self.tab_to(box, page, ID_NEXT)
            box.key("Return")
            wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
            self.assertEqual(proc.wait(INSTALL_TIMEOUT), 0)
            self.assertEqual(reports(box, REPORT_QUICK), [])
            self.check_installed_by_the_wizard(box, target)

    def test_cancel_from_the_keyboard(self):
        with new_box("cancel") as box:
            proc, welcome = start_wizard(box)
            box.activate(welcome)
            # Space presses the focused close button: the cancel question, its focus on continue.
            self.tab_to(box, welcome, ID_CLOSE)
            box.key("space")
            dialog = wait_small_dialog(box, proc, "quit")
            # Opened from the keyboard, the question shows the focus mark on its first button at once.
            wait_focus(box, dialog, ID_FIRST_BUTTON)
            self.wait_marked(box, "wizard-keys-quit-opened", control(dialog, ID_FIRST_BUTTON),
                             [control(dialog, ID_SECOND_BUTTON)])
            box.activate(dialog)
            self.walk(box, dialog, QUIT_ORDER)
            self.tab_to(box, dialog, ID_FIRST_BUTTON)
            # Escape and Alt+F4 leave it open; Enter presses the default, continue.
            box.key("Escape", "alt+F4", "Tab")
            wait_focus(box, dialog, ID_SECOND_BUTTON)
            self.assertEqual([w["hwnd"] for w in small_dialogs(box, proc)], [dialog["hwnd"]])
            box.key("shift+Tab", "Return")
            box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                         what="the question closed by continue")
            self.assertEqual(reports(box, REPORT_CANCEL), [])
            # Back on the page with the focus on the close button. Alt+F4 keeps its meaning with a control focused:
            # the question again, continued by Enter.
            wait_focus(box, welcome, ID_CLOSE)
            box.key("alt+F4")
            dialog = wait_small_dialog(box, proc, "quit")
            box.activate(dialog)
            box.key("Return")
            box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                         what="the question closed by continue")
            # Enter presses the focused close button; Tab to quit, Enter quits.
            wait_focus(box, welcome, ID_CLOSE)
            box.key("Return")
            dialog = wait_small_dialog(box, proc, "quit")
            box.activate(dialog)
            box.key("Tab")
            wait_focus(box, dialog, ID_SECOND_BUTTON)
            box.key("Return")
            self.assertEqual(proc.wait(STEP_TIMEOUT), 0)
            self.assertEqual(len(reports(box, REPORT_CANCEL)), 1, box.standin_log())


if __name__ == "__main__":
    unittest.main()
