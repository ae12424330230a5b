#!/usr/bin/env python3
"""The custom-install page, driven with real clicks and keys: folder dialog, typed paths, commits.

Shown here: a folder picked in the system's folder dialog (a folder and a
drive root) and the dialog cancelled; typed paths that fail a check, each
with the message of the commit that found it (next button: illegal
characters before the drive test, 以下; Enter: the other order, 一下); the
overwrite question answered no; the start-with-Windows box cleared and
ticked, and what each leaves in the registry; back to the welcome page from
a page dragged partly off the screen, and a second visit with fresh boxes;
installs into the folders the user chose; the cancel confirmation of the
page. The free-space messages of both commits are in test_wizard_flows.py.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST,
VELORA_WINE_TEMPLATE, VELORA_INSPECT, VELORA_PROBE, VELORA_ARTIFACTS (optional).
"""

import os
import unittest

from install_checks import (DEFAULT_DIR, INSTALL_LOG, LISTING_NAMES, RUN_KEY, UNINSTALL_KEY, check_listing, expected_log,
                            expected_registry,
                            check_payload, check_record_and_log, check_registry, check_run_log, check_shortcuts,
                            check_sz, expected_record, gbk)
from velora_gui import find_children, rect_tuple
from wizard_ui import (PAGE_FADE_STEP, ID_BACK, ID_CHANGE_DIR, ID_CLOSE, ID_CUSTOM_INSTALL, ID_FIRST_BUTTON, ID_NEXT, ID_PATH_EDIT,
                       ID_SECOND_BUTTON, MSG_FOLDER_EXISTS, MSG_ILLEGAL, MSG_PATH_MISSING, REPORT_CANCEL,
                       REPORT_QUICK, REPORT_START, STEP_TIMEOUT, WINDOW_TITLE, click_control, control, reports,
                       screenshot_window, small_dialogs, start_wizard, wait_frame, wait_page, wait_small_dialog)
from suite import GuiModule
from x11 import XTrace, faded_out

ID_AUTORUN = 2009
CHECK_BOX_STRIP, CHECK_BOX_OFFSET = 208, (0, 1)
TICKED, CLEARED = 1, 0

BROWSE_TEXT = "选择安装目录"

# Typed paths that fail, with what each commit shows and whether a folder the
# drive test would create exists afterwards: (text, button message, Enter
# message, folder, exists after the button, exists after Enter).
FAILING_PATHS = [
    # The button finds the '?' first and creates nothing; Enter creates C:\NewDir, then finds it.
    ("C:\\NewDir\\?x", MSG_ILLEGAL["button"], MSG_ILLEGAL["enter"], "C:\\NewDir", False, True),
    # Not of the drive form: the button still sees the '?' first, Enter only the form.
    ("\\\\server\\share\\x?", MSG_ILLEGAL["button"], MSG_PATH_MISSING, None, None, None),
    # No such drive, and a drive letter without its backslash.
    ("Q:\\x", MSG_PATH_MISSING, MSG_PATH_MISSING, None, None, None),
    ("C:", MSG_PATH_MISSING, MSG_PATH_MISSING, None, None, None),
    # A character outside code page 936: Enter turns it into '?' (after creating C:\Thai); the
    # button would cut the text into another folder, and refuses it instead.
    ("C:\\Thai\\ก", MSG_PATH_MISSING, MSG_ILLEGAL["enter"], "C:\\Thai", False, True),
    # Longer than the 259 characters the path can have: refused, and the page stays usable.
    ("C:\\" + "d" * 257, MSG_PATH_MISSING, MSG_PATH_MISSING, None, None, None),
]

MODULE = GuiModule("wizcustom")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box


# ---- steps ----------------------------------------------------------------------------------

def open_custom_page(box, proc, welcome):
    click_control(box, welcome, ID_CUSTOM_INSTALL, "customInstall")
    return wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])


def field_text(box, page):
    return control(box.window(page), ID_PATH_EDIT)["text"]


def wait_field(box, page, text):
    return box.wait_for(lambda: field_text(box, page) == text, timeout=STEP_TIMEOUT,
                        what="the path field to show %r" % text, state=lambda: field_text(box, page))


def commit(box, page, how):
    """The next button ("button") or the Enter key ("enter") on the page."""
    if how == "button":
        click_control(box, page, ID_NEXT, "installButton")
    else:
        # A click into the path field first gives the page the keyboard.
        click_control(box, page, ID_PATH_EDIT)
        box.key("Return")


def answer(box, proc, text, button, shots=None):
    """Wait for the message with text, click one of its buttons, wait until it has gone.

    shots: a set of texts already photographed; the first time a text is seen
    its dialog is kept as a screenshot.
    """
    dialog = wait_small_dialog(box, proc, "common", text)
    if shots is not None and text not in shots:
        shots.add(text)
        screenshot_window(box, "wizard-custom-message-%d" % len(shots), dialog)
    click_control(box, dialog, button)
    box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                 what="the message %r to close" % text)


def browse_dialog(box, proc, page):
    """The folder dialog owned by the page (Wine's, with a tree of the shell's namespace)."""
    def probe():
        found = [w for w in box.windows(pid=proc, visible=True)
                 if w["owner"] == page["hwnd"] and find_children(w, cls="SysTreeView32")]
        return found[0] if len(found) == 1 else None

    return box.wait_for(probe, timeout=STEP_TIMEOUT, what="the folder dialog")


def pick_folder(box, proc, page, keys_after_drive):
    """Browse, walk the tree with the keyboard to drive C: (and further keys), and press Enter for OK.

    The tree is Desktop > ... > My Computer > (C:), (Z:)...; typing selects an
    item by its first letters, Right expands an item or steps to its first
    child. Letters typed within a moment of the last ones extend the same
    search, so the walk types only once.
    """
    click_control(box, page, ID_CHANGE_DIR, "installButton")
    dialog = browse_dialog(box, proc, page)
    tree = find_children(dialog, cls="SysTreeView32")[0]
    left, top, right, bottom = rect_tuple(tree)
    box.click(left + (right - left) // 2, bottom - 10)  # the empty foot of the tree: focus, no item
    box.type_text("My")
    box.key("Right", "Right", *keys_after_drive)
    box.key("Return")
    box.wait_gone(hwnd=dialog)
    return dialog


def wait_client_start(box):
    """The client's start lines in the stand-in log, once there is one."""
    return box.wait_for(lambda: [e for e in box.standin_log() if e[0] == "velora.exe"], timeout=STEP_TIMEOUT,
                        what="the client's start",
                        state=lambda: "log %r; processes %r" % (box.standin_log(),
                                                                [p["exe"] for p in box.processes()]))


# ---- expected installation ------------------------------------------------------------------------

def start_up_value(install_dir):
    return '"%s\\velora.exe"' % install_dir


def check_custom_installation(tc, box, install_dir, autorun):
    """What the wizard's commit leaves: a silent installation's files, record and shortcuts, the
    start-up value when the box was ticked (written last), and the start and install reports."""
    check_payload(tc, box, install_dir, exact_tree=True)
    check_shortcuts(tc, box, install_dir)
    if autorun:
        # The log has the start-up value's two lines more, at its end.
        value = start_up_value(install_dir)
        extra = gbk("value data: " + value) + b"\r\n" + gbk("len :%d" % len(value)) + b"\r\n"
        tc.assertEqual(box.read_bytes(INSTALL_LOG), expected_log(install_dir) + extra, "install.log")
        tc.assertEqual(box.read_bytes(install_dir + "\\uninstall.dat"), expected_record(), "uninstall.dat")
        keys = {}
        for key, name, text in expected_registry(install_dir) + [(RUN_KEY, "velora", value)]:
            if key not in keys:
                keys[key] = box.reg(key)
            check_sz(tc, keys[key]["values"].get(name), text, "%s\\%s" % (key, name))
        tc.assertEqual(set(keys[UNINSTALL_KEY]["values"]),
                       {n for k, n, _ in expected_registry(install_dir) if k == UNINSTALL_KEY} | set(LISTING_NAMES))
        check_listing(tc, keys[UNINSTALL_KEY]["values"])
    else:
        check_record_and_log(tc, box, install_dir)
        check_registry(tc, box, install_dir)  # also: no start-up value
    log = box.standin_log()
    tc.assertEqual([e[0] for e in log[1:]], ["StatAgent.exe", "ZEDurir64.exe", "velora.exe"], log)
    check_run_log(tc, box, log[:3], install_dir, 0)
    tc.assertEqual(log[3][1].strip('"'), install_dir + "\\velora.exe")
    tc.assertEqual(reports(box, REPORT_QUICK), [])


class CustomPageTest(unittest.TestCase):
    def test_folder_dialog_and_refused_paths(self):
        with new_box("paths") as box:
            os.makedirs(box.winpath_to_unix("C:\\Games\\Old"))
            proc, welcome = start_wizard(box)
            page = open_custom_page(box, proc, welcome)
            self.assertEqual(control(page, ID_PATH_EDIT)["text"], DEFAULT_DIR)

            # The folder dialog with the program's text; Cancel: the field shows InstallDir, the default.
            click_control(box, page, ID_CHANGE_DIR, "installButton")
            dialog = browse_dialog(box, proc, page)
            self.assertEqual([c["text"] for c in find_children(dialog, cls="Static") if c["visible"]],
                             [BROWSE_TEXT])
            screenshot_window(box, "wizard-custom-folder-dialog", dialog)
            click_control(box, dialog, 2)
            box.wait_gone(hwnd=dialog)
            wait_field(box, page, DEFAULT_DIR)
            # A folder: its path, a backslash and the install folder's name.
            pick_folder(box, proc, page, ["Right", "Right"])  # C:'s first folder: Games
            wait_field(box, page, "C:\\Games\\velora_ds")
            # A drive root already ends in a backslash: none is added.
            pick_folder(box, proc, page, [])
            wait_field(box, page, "C:\\velora_ds")
            # Cancelling throws away what was typed since: the field shows the last pick again.
            box.set_text(control(page, ID_PATH_EDIT), "C:\\typed but not committed")
            click_control(box, page, ID_CHANGE_DIR, "installButton")
            dialog = browse_dialog(box, proc, page)
            click_control(box, dialog, 2)
            box.wait_gone(hwnd=dialog)
            wait_field(box, page, "C:\\velora_ds")
            self.assertFalse(box.exists("C:\\velora_ds"), "browsing created the folder")

            # Typed paths that fail, in the order of each commit, leaving the text as typed.
            shots = set()
            for text, on_button, on_enter, folder, after_button, after_enter in FAILING_PATHS:
                with self.subTest(path=text):
                    box.set_text(control(page, ID_PATH_EDIT), text)
                    for how, message, exists in (("button", on_button, after_button),
                                                 ("enter", on_enter, after_enter)):
                        commit(box, page, how)
                        answer(box, proc, message, ID_FIRST_BUTTON, shots)
                        if folder is not None:
                            self.assertEqual(box.exists(folder), exists, "%s after the %s commit" % (folder, how))
                    self.assertEqual(field_text(box, page), text)

            # An existing folder: the question; no keeps the page as it was, for both commits.
            box.set_text(control(page, ID_PATH_EDIT), "C:\\Games")
            for how in ("button", "enter"):
                with self.subTest(overwrite=how):
                    commit(box, page, how)
                    answer(box, proc, MSG_FOLDER_EXISTS, ID_SECOND_BUTTON, shots)
                    self.assertEqual(field_text(box, page), "C:\\Games")
            self.assertTrue(proc.running())
            self.assertEqual(wait_page(box, proc)["hwnd"], page["hwnd"])
            self.assertEqual([e for e in box.standin_log() if not e[1].endswith(REPORT_START)], [],
                             "a refused commit started something")
            self.assertFalse(box.exists("C:\\Games\\Old\\velora.exe"))
            self.assertEqual(os.listdir(box.winpath_to_unix("C:\\Games")), ["Old"])

    def test_back_second_visit_and_commit_with_start_up_value(self):
        target = "C:\\Fresh Dir"
        with new_box("back") as box:
            proc, welcome = start_wizard(box)
            page = open_custom_page(box, proc, welcome)
            autorun = control(page, ID_AUTORUN, "autorun")
            wait_frame(box, "wizard-custom-autorun-ticked", autorun, CHECK_BOX_STRIP, TICKED, CHECK_BOX_OFFSET)
            box.click(*(rect_tuple(autorun)[0] + 5, rect_tuple(autorun)[1] + 7))
            wait_frame(box, "wizard-custom-autorun-cleared", autorun, CHECK_BOX_STRIP, CLEARED, CHECK_BOX_OFFSET)
            # A refused commit leaves its text in InstallDir.
            box.set_text(control(page, ID_PATH_EDIT), "C:")
            commit(box, page, "button")
            answer(box, proc, MSG_PATH_MISSING, ID_FIRST_BUTTON)

            # Dragged above the top of the screen, then back: the welcome page takes that corner.
            left, top, right, bottom = rect_tuple(page)
            x, y = left + 150, top + 110
            box.drag(x, y, x - 100, 5, steps=10, after_press=box.wait_move_loop)
            dx, dy = -100, 5 - y
            moved = wait_page(box, proc, predicate=lambda w: w["hwnd"] == page["hwnd"]
                              and rect_tuple(w) == (left + dx, top + dy, right + dx, bottom + dy))
            self.assertLess(rect_tuple(moved)[1], 0, "the page did not go above the screen's top")
            click_control(box, moved, ID_BACK, "backButton")
            back = wait_page(box, proc, predicate=lambda w: w["hwnd"] == welcome["hwnd"])
            self.assertEqual(rect_tuple(back), rect_tuple(moved))
            box.wait_gone(hwnd=page)
            box.screenshot("wizard-custom-back-welcome")

            # A second visit: a new page, both boxes ticked again, the field as the last commit left it.
            again = open_custom_page(box, proc, back)
            self.assertNotEqual(again["hwnd"], page["hwnd"])
            self.assertEqual(control(again, ID_PATH_EDIT)["text"], "C:")
            autorun = control(again, ID_AUTORUN, "autorun")
            wait_frame(box, "wizard-custom-autorun-again", autorun, CHECK_BOX_STRIP, TICKED, CHECK_BOX_OFFSET)
            screenshot_window(box, "wizard-custom-second-visit", again)

            # A new folder typed with a backslash: the drive test creates it, so the question comes.
            box.set_text(control(again, ID_PATH_EDIT), target + "\\")
            commit(box, again, "button")
            answer(box, proc, MSG_FOLDER_EXISTS, ID_FIRST_BUTTON)
            wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
            self.assertEqual(proc.wait(180), 0)
            self.assertEqual(len(wait_client_start(box)), 1)
            check_custom_installation(self, box, target, autorun=True)

    def test_enter_commit_without_start_up_value(self):
        target = "C:\\Chosen"
        with new_box("enter") as box:
            proc, welcome = start_wizard(box)
            page = open_custom_page(box, proc, welcome)
            autorun = control(page, ID_AUTORUN, "autorun")
            box.click(*(rect_tuple(autorun)[0] + 5, rect_tuple(autorun)[1] + 7))
            wait_frame(box, "wizard-custom-autorun-cleared", autorun, CHECK_BOX_STRIP, CLEARED, CHECK_BOX_OFFSET)
            box.set_text(control(page, ID_PATH_EDIT), target)
            commit(box, page, "enter")
            wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
            self.assertEqual(small_dialogs(box, proc, visible=None), [])
            self.assertEqual(proc.wait(180), 0)
            wait_client_start(box)
            check_custom_installation(self, box, target, autorun=False)

    def test_cancel_confirmation_of_the_page(self):
        with new_box("cancel") as box, XTrace(box.display.name) as trace:
            proc, welcome = start_wizard(box)
            page = open_custom_page(box, proc, welcome)
            box.set_text(control(page, ID_PATH_EDIT), "C:\\kept as typed")

            # Continue: back to the page as it was.
            click_control(box, page, ID_CLOSE, "minisizeButton")
            dialog = wait_small_dialog(box, proc, "quit")
            self.assertEqual(dialog["owner"], page["hwnd"])
            click_control(box, dialog, ID_FIRST_BUTTON, "continue")
            box.wait_gone(hwnd=dialog)
            same = wait_page(box, proc, predicate=lambda w: w["hwnd"] == page["hwnd"])
            self.assertEqual((rect_tuple(same), control(same, ID_PATH_EDIT)["text"]),
                             (rect_tuple(page), "C:\\kept as typed"))
            self.assertEqual(reports(box, REPORT_CANCEL), [])

            # Escape does nothing; Alt+F4 asks (the keys arrive in order, so one confirmation means
            # Escape was handled first and opened nothing).
            box.key("Escape", "alt+F4", window=page)
            dialog = wait_small_dialog(box, proc, "quit")
            self.assertEqual(len(small_dialogs(box, proc, visible=None)), 1)
            page_xid = trace.wait_window(lambda w: w["name"] == WINDOW_TITLE and w["mapped"]
                                         and w["rect"] == rect_tuple(page), what="the custom page's X window")
            click_control(box, dialog, ID_SECOND_BUTTON, "quit")
            self.assertEqual(proc.wait(STEP_TIMEOUT), 0)
            self.assertEqual(len(reports(box, REPORT_CANCEL)), 1, box.standin_log())
            recorded = trace.alphas(page_xid)
            self.assertTrue(faded_out(recorded, PAGE_FADE_STEP), "the page did not fade out: %r" % recorded)
            fade = [a for a in recorded if a is not None]
            if 255 in fade:
                fade = fade[len(fade) - 1 - fade[::-1].index(255):]  # from the end of the fade-in on
            self.assertEqual(fade, sorted(fade, reverse=True), fade)
            self.assertEqual([e[0] for e in box.standin_log() if not e[0].lower().startswith("ver")], [],
                             "a cancelled setup started a program")


if __name__ == "__main__":
    unittest.main()
