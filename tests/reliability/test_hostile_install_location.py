#!/usr/bin/env python3
"""An earlier installation's "InstallLocation" of every registry type and size: where the wizard aims.

The welcome page takes the value over as its one-click target; the custom
page's path field shows that target, so each row is observed there (the
inspector reads the field) instead of through a whole installation. The rule:
a string (REG_SZ, REG_EXPAND_SZ, read as stored, not expanded) that fits in
259 bytes of code page 936 is taken, up to its first NUL or, without one, as
text of its own length; any other type, a text that does not fit, an empty
one and one the code page cannot hold leave the default target. Rows share one box: a row sets the value, starts the
wizard, reads the field and ends the wizard.

A plain 200-character value and a value on a small drive are in
tests/e2e/test_wizard_flows.py.
"""

import os
import unittest

from reliability_common import DEFAULT_DIR, Results, short
from install_checks import UNINSTALL_KEY
import velora_wine
from velora_gui import Display, GuiBox
from wizard_ui import (ID_CUSTOM_INSTALL, ID_PATH_EDIT, WIZARD_EXE, click_control, control,
                       start_wizard, wait_page)

RESULTS = Results("test_hostile_install_location")

REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ = 0, 1, 2, 3, 4, 7


def utf16(text):
    return text.encode("utf-16-le")


LONG_259 = "C:\\" + "a" * 200 + "\\" + "b" * 55
CJK_259 = "C:\\" + "专" * 60 + "\\" + "专" * 67 + "x"  # 132 characters, 259 bytes in code page 936
assert len(LONG_259) == 259 and len(CJK_259.encode("gbk")) == 259

# A string value stored without its terminating NUL: Wine, like Windows, counts a NUL that happens to follow
# the data in the writer's memory as part of an even-sized string value, so the value is given one stray
# byte more. The reader then sees an odd size and a text of size / 2 characters with no terminator.
STRAY = b"X"

# (name, value type, value bytes, the path field's text)
ROWS = [
    ("REG_SZ", REG_SZ, utf16("C:\\Earlier Place\0"), "C:\\Earlier Place"),
    ("REG_SZ without NUL", REG_SZ, utf16("C:\\NoTerminator") + STRAY, "C:\\NoTerminator"),
    ("REG_SZ with a NUL inside", REG_SZ, utf16("C:\\First\0C:\\Second\0"), "C:\\First"),
    ("REG_SZ empty", REG_SZ, utf16("\0"), DEFAULT_DIR),
    ("REG_SZ outside code page 936", REG_SZ, utf16("C:\\\u0e01\0"), DEFAULT_DIR),
    ("REG_EXPAND_SZ", REG_EXPAND_SZ, utf16("%SystemDrive%\\Expand\0"), "%SystemDrive%\\Expand"),
    ("REG_MULTI_SZ", REG_MULTI_SZ, utf16("C:\\Multi\0\0"), DEFAULT_DIR),
    ("REG_DWORD", REG_DWORD, utf16("C:"), DEFAULT_DIR),
    ("REG_BINARY", REG_BINARY, utf16("C:\\Binary\0"), DEFAULT_DIR),
    ("REG_NONE", REG_NONE, utf16("C:\\None\0"), DEFAULT_DIR),
    ("259 characters", REG_SZ, utf16(LONG_259 + "\0"), LONG_259),
    ("259 characters without NUL", REG_SZ, utf16(LONG_259) + STRAY, LONG_259),
    ("259 bytes of code page 936", REG_SZ, utf16(CJK_259 + "\0"), CJK_259),
    ("260 characters", REG_SZ, utf16(LONG_259 + "c\0"), DEFAULT_DIR),
    ("260 characters without NUL", REG_SZ, utf16(LONG_259 + "c") + STRAY, DEFAULT_DIR),
    ("260 bytes of code page 936", REG_SZ, utf16(CJK_259 + "y\0"), DEFAULT_DIR),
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


class InstallLocationTableTest(unittest.TestCase):
    def test_install_location_table(self):
        with GuiBox("hostile-location", display=_display) as box:
            for name, reg_type, data, expected in ROWS:
                with self.subTest(name), RESULTS.case("hostile", "InstallLocation values", name) as case:
                    box.reg_set(UNINSTALL_KEY, "InstallLocation", reg_type, data)
                    stored = box.reg(UNINSTALL_KEY)["values"]["InstallLocation"]
                    self.assertEqual((stored["type"], stored["hex"]), (reg_type, data.hex()), "value as stored")
                    proc, welcome = start_wizard(box)
                    try:
                        click_control(box, welcome, ID_CUSTOM_INSTALL, "customInstall")
                        page = wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])
                        shown = control(page, ID_PATH_EDIT)["text"]
                    finally:
                        proc.kill()
                        box.wait_for(lambda: not [p for p in box.processes() if p["exe"].lower() == WIZARD_EXE],
                                     what="the wizard to be gone")
                    case["outcome"] = "target %s" % ("unchanged (the default)" if shown == DEFAULT_DIR and
                                                     expected == DEFAULT_DIR else "\"%s\"" % short(shown))
                    self.assertEqual(shown, expected)


if __name__ == "__main__":
    unittest.main()
