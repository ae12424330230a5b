#!/usr/bin/env python3
"""What the wizard shows when an installation aims at a folder that can never hold it.

Shown here, with real clicks:
- the one-click install aimed, by an earlier installation's location, at a network path, a drive's root, a device
  name, a file or a folder too long for the payload: the message that the default path does not exist.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST, VELORA_WINE_TEMPLATE,
VELORA_INSPECT, VELORA_PROBE, VELORA_ARTIFACTS (optional).
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from install_checks import UNINSTALL_KEY  # noqa: E402
import velora_wine  # noqa: E402  (install_checks puts the harness on the path)
from velora_gui import Display, GuiBox  # noqa: E402
from wizard_ui import (ID_FIRST_BUTTON, ID_QUICK_INSTALL, REPORT_QUICK, STEP_TIMEOUT, WIZARD_EXE,  # noqa: E402
                       click_control, reports, screenshot_window, small_dialogs, start_wizard, wait_small_dialog)

MSG_DEFAULT_PATH_MISSING = "默认安装路径不存在\n请选择右下角的自定义安装"
INSTALL_TIMEOUT = 180

_display = None


def setUpModule():
    global _display
    velora_wine.ensure_template(os.environ["VELORA_WINE_TEMPLATE"])
    _display = Display()
    _display.__enter__()


def tearDownModule():
    if _display is not None:
        _display.__exit__(None, None, None)


def new_box(name):
    return GuiBox("wizout-" + name, display=_display)


def answer_ok(box, proc, text, shot):
    dialog = wait_small_dialog(box, proc, "common", text, timeout=INSTALL_TIMEOUT)
    screenshot_window(box, shot, dialog)
    click_control(box, dialog, ID_FIRST_BUTTON, "continue")
    box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                 what="the message %r to close" % text)


class OneClickRefusalTest(unittest.TestCase):
    def test_one_click_into_a_folder_that_cannot_hold_the_installation(self):
        rows = [
            ("network path", "\\\\server\\share\\games\\velora"),
            ("drive root", "C:\\"),
            ("device name", "C:\\Games\\nul"),
            ("a file", "C:\\windows\\win.ini"),
            ("too long for the payload", "C:\\" + "p" * 221),
        ]
        with new_box("oneclick") as box:
            # A share that answers, with a folder in it: Wine reaches \\server\share through
            # dosdevices/unc/server/share, so the install folder can be made there, and only the free space, measured
            # on a drive letter, can never be read.
            share = box.winpath_to_unix("C:\\netshare")
            os.makedirs(os.path.join(share, "games"))
            os.makedirs(os.path.join(box.prefix, "dosdevices", "unc", "server"))
            os.symlink(share, os.path.join(box.prefix, "dosdevices", "unc", "server", "share"))
            for name, location in rows:
                with self.subTest(name):
                    box.reg_set_sz(UNINSTALL_KEY, "InstallLocation", location)
                    proc, welcome = start_wizard(box)
                    try:
                        click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
                        answer_ok(box, proc, MSG_DEFAULT_PATH_MISSING, "wizard-one-click-refused")
                        self.assertTrue(proc.running())
                    finally:
                        proc.kill()
                        box.wait_for(lambda: not [p for p in box.processes() if p["exe"].lower() == WIZARD_EXE],
                                     what="the wizard to be gone")
            self.assertEqual(reports(box, REPORT_QUICK), [], "an installation started")


if __name__ == "__main__":
    unittest.main()
