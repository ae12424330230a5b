#!/usr/bin/env python3
"""Typed paths against both commits of the custom page: the message each shows, or a pass.

Each row is typed into the path field and committed with the install button
and with the Enter key. A refusal is the message of the check that failed
(the button tests illegal characters before the drive form, Enter the other
way round, each with its own wording); a pass is the folder-exists question,
which comes only after every check has passed (the rows that pass name
folders made beforehand), answered no so that the page stays. Where a row
names a folder, the commits may create it on the way (the drive check
creates the folders up to the last separator): whether it exists after each
commit is part of the row. Rows with an expected InstallDir are read back
through a second visit of the custom page, whose field shows InstallDir as
the last commit left it: a double-byte character whose trail byte is '\\'
must survive the removal of one trailing separator.

A folder that can never hold the installation is refused with the message that fits: a name the file
system cannot hold (a device name, a trailing dot or blank) as an illegal string, a folder too long for
the payload, a file in the way or a drive's root as a path that does not exist.

The rows of tests/e2e/test_wizard_custom.py ('?' with and without a drive,
a missing drive, "C:", Thai, 260 characters) are not repeated.
"""

import os
import unittest

from reliability_common import Results, short
import velora_wine
from velora_gui import Display, GuiBox
from wizard_ui import (ID_BACK, ID_CUSTOM_INSTALL, ID_FIRST_BUTTON, ID_NEXT, ID_PATH_EDIT, ID_SECOND_BUTTON,
                       MSG_FOLDER_EXISTS, MSG_ILLEGAL, MSG_PATH_MISSING, STEP_TIMEOUT, click_control, control,
                       screenshot_window, small_dialogs, start_wizard, wait_page, wait_small_dialog)

RESULTS = Results("test_hostile_typed_paths")

MISSING, ILLEGAL_BUTTON, ILLEGAL_ENTER, PASS = (MSG_PATH_MISSING, MSG_ILLEGAL["button"], MSG_ILLEGAL["enter"],
                                                MSG_FOLDER_EXISTS)
OUTCOME_NAMES = {MISSING: "path missing", ILLEGAL_BUTTON: "illegal characters (以下)",
                 ILLEGAL_ENTER: "illegal characters (一下)", PASS: "passed"}

LONG_259 = "C:\\" + "f" * 100 + "\\" + "f" * 100 + "\\" + "g" * 54
CJK_259 = "C:\\" + "专" * 60 + "\\" + "专" * 67 + "x"      # 132 characters, 259 bytes in code page 936
CJK_260 = "C:\\" + "专" * 64 + "\\" + "专" * 64             # 132 characters, 260 bytes
assert len(LONG_259) == 259 and len(CJK_259.encode("gbk")) == 259 and len(CJK_260.encode("gbk")) == 260
# The longest payload path (35 bytes) fits below a folder of 223 bytes, not of 224.
FITS_223 = "C:\\" + "h" * 100 + "\\" + "h" * 119
CJK_223 = "C:\\" + "专" * 50 + "\\" + "专" * 59 + "x"       # 111 characters, 223 bytes
assert len(FITS_223) == 223 and len(CJK_223.encode("gbk")) == 223

# (typed text, button outcome, Enter outcome, folder made before the row or None,
#  (folder, exists after the button, exists after Enter) or None, InstallDir afterwards or None)
ROWS = [
    ("C:\\a*b", ILLEGAL_BUTTON, ILLEGAL_ENTER, None, None, None),
    ("C:\\a<b", ILLEGAL_BUTTON, ILLEGAL_ENTER, None, None, None),
    ("C:\\a>b", ILLEGAL_BUTTON, ILLEGAL_ENTER, None, None, None),
    ('C:\\a"b', ILLEGAL_BUTTON, ILLEGAL_ENTER, None, None, None),
    ("C:\\a|b", ILLEGAL_BUTTON, ILLEGAL_ENTER, None, None, None),
    ("C:\\a:b", ILLEGAL_BUTTON, ILLEGAL_ENTER, None, None, None),
    # '/' is illegal after the drive; Enter's drive check has made the folder before it by then.
    ("C:\\Slashed/dir", ILLEGAL_BUTTON, ILLEGAL_ENTER, None, ("C:\\Slashed", False, True), None),
    # A '/' as the third byte: not scanned, but not the drive form either.
    ("C:/Fwd", MISSING, MISSING, None, None, None),
    # The long-path prefix: a ':' after the third byte for the button, no drive form for Enter.
    ("\\\\?\\C:\\x", ILLEGAL_BUTTON, MISSING, None, None, None),
    # The drive root: one trailing backslash goes, and "C:" is no drive path.
    ("C:\\", MISSING, MISSING, None, None, None),
    (" C:\\Lead", MISSING, MISSING, None, None, None),
    # Outside code page 936 (a surrogate pair): the button cuts and refuses, Enter makes '?' of it.
    ("C:\\Emoji\\\U0001f600", MISSING, ILLEGAL_ENTER, None, ("C:\\Emoji", False, True), None),
    # 132 characters that need 260 bytes.
    (CJK_260, MISSING, MISSING, None, None, None),
    # Trail bytes that look like '|' (東, 96 7C) and '\' (禱, B6 5C) are no such characters.
    ("C:\\東\\x", PASS, PASS, "C:\\東\\x", None, "C:\\東\\x"),
    ("C:\\禱", PASS, PASS, "C:\\禱", None, "C:\\禱"),
    ("C:\\禱\\", PASS, PASS, "C:\\禱", None, "C:\\禱"),
    ("c:\\lower", PASS, PASS, "C:\\lower", None, None),
    # Folders that can never hold the installation: the payload does not fit below them, a file or a device stands
    # where a folder must be, a name Windows would change, a drive's root.
    (FITS_223, PASS, PASS, FITS_223, None, FITS_223),
    (CJK_223, PASS, PASS, CJK_223, None, CJK_223),
    (FITS_223 + "h", MISSING, MISSING, None, None, FITS_223 + "h"),
    (LONG_259, MISSING, MISSING, None, None, LONG_259),
    (CJK_259, MISSING, MISSING, None, None, CJK_259),
    ("C:\\windows\\win.ini", MISSING, MISSING, None, None, None),
    # A device name: an illegal string for the button; Enter first finds the device where a folder must be (the
    # folder above it exists, so that Windows reports the device).
    ("C:\\CON", ILLEGAL_BUTTON, MISSING, None, None, None),
    ("C:\\lpt1.log\\x", ILLEGAL_BUTTON, MISSING, None, None, None),
    ("C:\\Dotted.\\x", ILLEGAL_BUTTON, ILLEGAL_ENTER, None, None, None),
    ("C:\\Blank \\x", ILLEGAL_BUTTON, ILLEGAL_ENTER, None, None, None),
    ("C:\\\\", MISSING, MISSING, None, None, None),
]

_display = None


def setUpModule():
    global _display
    velora_wine.ensure_template(os.environ["VELORA_WINE_TEMPLATE"])
    _display = Display()
    _display.__enter__()


def tearDownModule():
    if _display is not None:
        _display.__exit__(None, None, None)


def open_custom_page(box, proc, welcome):
    click_control(box, welcome, ID_CUSTOM_INSTALL, "customInstall")
    return wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])


def commit(box, page, how):
    if how == "button":
        click_control(box, page, ID_NEXT, "installButton")
    else:
        click_control(box, page, ID_PATH_EDIT)  # gives the page the keyboard
        box.key("Return")


def answer(box, proc, shots):
    """Wait for the message (any text), note it, close it (no for the question); the text it showed."""
    dialog = wait_small_dialog(box, proc, "common")
    shown = control(dialog, 1001)["text"]
    if shown not in shots:
        shots.add(shown)
        screenshot_window(box, "reliability-typed-%d" % len(shots), dialog)
    click_control(box, dialog, ID_SECOND_BUTTON if shown == MSG_FOLDER_EXISTS else ID_FIRST_BUTTON)
    box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                 what="the message %r to close" % shown)
    return shown


class TypedPathTableTest(unittest.TestCase):
    def test_typed_path_table(self):
        with GuiBox("hostile-typed", display=_display) as box:
            for _text, _b, _e, folder, _c, _d in ROWS:
                if folder:
                    os.makedirs(box.winpath_to_unix(folder), exist_ok=True)
            proc, welcome = start_wizard(box)
            page = open_custom_page(box, proc, welcome)
            shots = set()
            for text, on_button, on_enter, _folder, created, install_dir in ROWS:
                with self.subTest(text), RESULTS.case("hostile", "typed paths", text) as case:
                    box.set_text(control(page, ID_PATH_EDIT), text)
                    seen = {}
                    for how in ("button", "enter"):
                        commit(box, page, how)
                        seen[how] = answer(box, proc, shots)
                        if created is not None:
                            exists = box.exists(created[0])
                            self.assertEqual(exists, created[1] if how == "button" else created[2],
                                             "%s after the %s commit" % (created[0], how))
                    case["outcome"] = "button: %s; Enter: %s" % (OUTCOME_NAMES.get(seen["button"], seen["button"]),
                                                                 OUTCOME_NAMES.get(seen["enter"], seen["enter"]))
                    self.assertEqual((seen["button"], seen["enter"]), (on_button, on_enter))
                    self.assertEqual(control(box.window(page), ID_PATH_EDIT)["text"], text, "the field changed")
                    if install_dir is not None:
                        # A second visit shows InstallDir as the commit left it.
                        click_control(box, page, ID_BACK, "backButton")
                        welcome = wait_page(box, proc, predicate=lambda w: w["hwnd"] == welcome["hwnd"])
                        page = open_custom_page(box, proc, welcome)
                        self.assertEqual(control(page, ID_PATH_EDIT)["text"], install_dir, "InstallDir")
                        case["outcome"] += "; InstallDir %s" % short(install_dir)
            self.assertTrue(proc.running())
            self.assertEqual([e for e in box.standin_log() if not e[0].lower().startswith("ver")], [],
                             "a commit started an installation")


if __name__ == "__main__":
    unittest.main()
