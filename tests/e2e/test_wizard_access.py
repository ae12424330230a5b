#!/usr/bin/env python3
"""What the accessibility services read about the wizard: a table per window, read by a separate program (the
inspector's "acc": AccessibleObjectFromWindow and IAccessible, across processes, through Wine's oleacc).

Every window and control has a name in the product's words (the words it shows, never its window name), a role and
a state; the check boxes their ticks, the default controls their default state, the percentage its value. The window
names that the program and the other tests rely on are the same as ever. A screen reader's default action (acc-do)
ticks a box and answers a question as a click would. The tables go to $VELORA_ARTIFACTS/accessibility.md.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST, VELORA_WINE_TEMPLATE,
VELORA_INSPECT, VELORA_PROBE, VELORA_ARTIFACTS (optional).
"""

import os
import re
import unittest

from keyboard_ui import accessible, find_node, markdown, table
from velora_gui import rect_tuple
from wizard_ui import (FINISH_SIZE, ID_CLOSE, ID_CONSENT, ID_CUSTOM_INSTALL, ID_NEXT, ID_PATH_EDIT, INSTALL_TIMEOUT,
                       MSG_CONSENT, MSG_FOLDER_EXISTS, ID_QUICK_INSTALL, STEP_TIMEOUT, WINDOW_TITLE, click_control,
                       control, small_dialogs, start_wizard, wait_page, wait_small_dialog)
from suite import GuiModule
from install_checks import DEFAULT_DIR

MODULE = GuiModule("wizacc")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box

F = ("focusable",)
QUESTION = "您确定取消安装Velora吗？"
PROGRESS_CAPTION = "正在为您安装Velora"
LOGO_WORDS = "Velora 网游加速器"

# (window name, id, accessible name, role, state, value), the window first, then its children in z-order.
WELCOME = [
    (WINDOW_TITLE, 0, WINDOW_TITLE, "dialog", F, None),
    ("LOGO", 1000, LOGO_WORDS, "text", ("readonly",), None),
    ("NOTICE", 1000, "畅快游戏 低延迟 全球节点 智能加速", "text", ("readonly",), None),
    ("PngButton", 2000, "一键安装", "push button", F + ("default",), None),
    ("minisizeButton", 2001, "最小化", "push button", F, None),
    ("closeButton", 2002, "关闭", "push button", F, None),
    ("checkButton", 2004, "已阅读并同意", "check box", F + ("checked",), None),
    ("protocol", 2005, "许可协议", "link", F + ("linked",), None),
    ("customInstall", 2003, "自定义安装", "push button", F, None),
]
CUSTOM = [
    (WINDOW_TITLE, 0, WINDOW_TITLE, "dialog", F, None),
    ("LOGO", 1000, LOGO_WORDS, "text", ("readonly",), None),
    ("minisizeButton", 2001, "最小化", "push button", F, None),
    ("minisizeButton", 2002, "关闭", "push button", F, None),
    ("installButton", 2008, "立即安装", "push button", F + ("default",), None),
    ("installButton", 2007, "更改目录", "push button", F, None),
    # Hidden in this edition, still ticked and read at the commit.
    ("quicklaunch", 2010, "自动创建快捷方式", "check box", F + ("checked", "invisible"), None),
    ("autorun", 2009, "开机自动运行", "check box", F + ("checked",), None),
    (DEFAULT_DIR, 2006, "安装到:", "editable text", F, DEFAULT_DIR),
    ("backButton", 2011, "返回", "push button", F, None),
]
# The dialogs open with the focus on their default button, as the system's message box does.
QUIT = [
    ("", 0, QUESTION, "dialog", F, None),
    ("continue", 1, "继续安装", "push button", F + ("focused", "default"), None),
    ("quit", 2, "取消安装", "push button", F, None),
]
MESSAGE = [
    ("", 0, MSG_CONSENT, "dialog", F, None),
    (MSG_CONSENT, 1001, MSG_CONSENT, "text", ("readonly",), None),
    ("continue", 1, "确定", "push button", F + ("focused", "default"), None),
]
QUESTION_YES_NO = [
    ("", 0, MSG_FOLDER_EXISTS, "dialog", F, None),
    (MSG_FOLDER_EXISTS, 1001, MSG_FOLDER_EXISTS, "text", ("readonly",), None),
    ("continue", 1, "是", "push button", F + ("focused", "default"), None),
    ("quit", 2, "否", "push button", F, None),
]
PROGRESS = [
    ("", 0, PROGRESS_CAPTION, "dialog", F, None),
    ("LOGO", 1000, LOGO_WORDS, "text", ("readonly",), None),
    ("LOGO", 1000, "Velora 网游加速 智能选路 · 告别卡顿 · 稳定低延迟", "text", ("readonly",), None),
    # The bar's end cap, hidden until the bar is full: a picture without words.
    ("progress", 1000, None, "graphic", ("readonly", "invisible"), None),
    ("percentStatic", 0, PROGRESS_CAPTION, "progress bar", ("readonly",), "<percent>"),
]
# Without controls the notice holds the focus itself.
FINISH = [("", 0, "Velora安装完成 正在为您启动 Velora …", "dialog", F + ("focused",), None)]


def read_when_shown(box, proc, size, timeout):
    """The accessible tree of a window that lives for a moment only (the finish notice fades in, holds and goes in
    about two seconds). The inspector looks for it and reads it in one process: on a loaded machine starting a Wine
    process can take longer than the notice is shown, so a look and a later read could miss it."""
    reply = box.inspect("acc-when-shown", proc.win_pid(), size[0], size[1], int(timeout * 1000), timeout=timeout + 60)
    if reply["window"] is None:
        raise AssertionError("no finish notice of %dx%d was shown within %ss" % (size[0], size[1], timeout))
    return reply["window"]


def percent_value(box, progress):
    return [n for n in accessible(box, progress)["children"] if n["text"] == "percentStatic"][0]["value"]


class AccessibilityTest(unittest.TestCase):
    tables = []

    @classmethod
    def tearDownClass(cls):
        folder = os.environ.get("VELORA_ARTIFACTS")
        if folder and cls.tables:
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "accessibility.md"), "w", encoding="utf-8") as f:
                f.write("## What the accessibility services read about the wizard\n\n")
                f.write("\n".join(markdown(title, rows) for title, rows in cls.tables))

    def check_table(self, title, tree, expected):
        got = table(tree)
        self.tables.append((title, got))
        for node in [tree] + tree["children"]:
            self.assertTrue(node["ok"], "no accessible object: %r" % (node,))
        rows = [tuple(r[:5]) + ((r[5] if e[5] != "<percent>" else "<percent>"),) for r, e in zip(got, expected)]
        self.assertEqual(rows, expected, title)
        return got

    def check_locations(self, box, window, tree):
        """Each object lies where its window lies on the screen."""
        windows = {window["hwnd"]: rect_tuple(window)}
        windows.update({c["hwnd"]: rect_tuple(c) for c in box.window(window)["children"]})
        for node in [tree] + tree["children"]:
            left, top, right, bottom = windows[node["hwnd"]]
            self.assertEqual(node["location"], [left, top, right - left, bottom - top], node["text"])

    def test_welcome_page_cancel_question_and_message(self):
        with new_box("welcome") as box:
            proc, welcome = start_wizard(box)
            tree = accessible(box, welcome)
            self.check_table("Welcome page", tree, WELCOME)
            self.check_locations(box, welcome, tree)
            # The standard part of the object is there too: the page counts its controls.
            self.assertEqual(tree["child_count"], len(welcome["children"]))
            self.assertEqual([n["default_action"] for n in tree["children"]],
                             [None, None, "按下", "按下", "按下", "取消勾选", "跳转", "按下"])

            # A screen reader's default action on the box clears it, as a click would; the page reads it later.
            consent = control(welcome, ID_CONSENT)
            self.assertTrue(box.inspect("acc-do", consent["hwnd"])["done"])
            cleared = box.wait_for(lambda: find_node(accessible(box, welcome), ID_CONSENT)["states"] == ["focusable"],
                                   timeout=STEP_TIMEOUT, what="the box cleared")
            self.assertTrue(cleared)
            self.assertEqual(find_node(accessible(box, welcome), ID_CONSENT)["default_action"], "勾选")
            click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
            message = wait_small_dialog(box, proc, "common", MSG_CONSENT)
            self.check_table("Message (one button)", accessible(box, message), MESSAGE)
            # The page under it is unavailable while the message is open.
            self.assertEqual(accessible(box, welcome)["states"], ["unavailable"])
            self.assertTrue(box.inspect("acc-do", control(message, 1)["hwnd"])["done"])
            box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                         what="the message answered by its default action")

            click_control(box, welcome, ID_CLOSE, "closeButton")
            question = wait_small_dialog(box, proc, "quit")
            self.check_table("Cancel question", accessible(box, question), QUIT)
            # Nothing here changes the window names the program and its tests go by.
            self.assertEqual([c["text"] for c in box.window(welcome)["children"]], [r[0] for r in WELCOME[1:]])
            proc.kill()

    def test_custom_page_question_progress_and_finish(self):
        existing = "C:\\Existing"
        with new_box("custom") as box:
            os.makedirs(box.winpath_to_unix(existing))
            proc, welcome = start_wizard(box)
            click_control(box, welcome, ID_CUSTOM_INSTALL, "customInstall")
            page = wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])
            tree = accessible(box, page)
            self.check_table("Custom-install page", tree, CUSTOM)
            self.check_locations(box, page, tree)
            # The path field's value follows what is in it.
            box.set_text(control(page, ID_PATH_EDIT), existing)
            self.assertEqual(find_node(accessible(box, page), ID_PATH_EDIT)["value"], existing)

            click_control(box, page, ID_NEXT, "installButton")
            question = wait_small_dialog(box, proc, "common", MSG_FOLDER_EXISTS)
            self.check_table("Question (yes/no)", accessible(box, question), QUESTION_YES_NO)
            # Yes, as a screen reader presses it.
            self.assertTrue(box.inspect("acc-do", control(question, 1)["hwnd"])["done"])

            progress = wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
            first = self.check_table("Progress page", accessible(box, progress), PROGRESS)[-1][5]
            self.assertRegex(first, r"^\d{1,3}%$")
            # The value moves on with the display.
            box.wait_for(lambda: percent_value(box, progress) != first, timeout=INSTALL_TIMEOUT,
                         what="the percentage's value to change")

            self.check_table("Finish notice", read_when_shown(box, proc, FINISH_SIZE, INSTALL_TIMEOUT), FINISH)
            self.assertEqual(proc.wait(STEP_TIMEOUT), 0)


if __name__ == "__main__":
    unittest.main()
