"""Silent installation into a directory it cannot use: refused with 2, nothing written or sent."""

import unittest

from install_checks import (UNINSTALL_KEY, WineBox, check_exit, check_nothing_written, check_sz,
                            report_line_pattern, run_setup)

# 3 + 200 + 1 + 56 bytes; "专" is two bytes in code page 936 but one character.
LONG_260 = "C:\\" + "a" * 200 + "\\" + "b" * 56
LONG_260_CP936 = "C:\\" + "专" * 100 + "\\" + "b" * 56
assert len(LONG_260.encode("gbk")) == len(LONG_260_CP936.encode("gbk")) == 260
# The longest payload path, config\skin\default\notice_pic2.png, is 35 bytes: below a folder of 223 bytes it takes
# exactly 259.
LONGEST_FITTING = "C:\\" + "a" * 100 + "\\" + "b" * 119
LONGEST_FITTING_CP936 = "C:\\" + "专" * 50 + "\\" + "b" * 119
assert len(LONGEST_FITTING.encode("gbk")) == len(LONGEST_FITTING_CP936.encode("gbk")) == 223
AN_EXISTING_FILE = "C:\\Games\\readme.txt"


class RefusedDirectoryTest(unittest.TestCase):
    def test_unusable_directory_is_refused(self):
        cases = [
            ("empty", ""),
            ("relative", "Games\\Velora"),
            ("drive only", "C:"),
            ("260 bytes", LONG_260),
            ("260 bytes in code page 936", LONG_260_CP936),
            ("character outside code page 936", "C:\\Games\\\u0e01"),
            # Folders that can never hold the installation.
            ("drive root", "C:\\"),
            ("network share root", "\\\\server\\share"),
            ("device name", "C:\\Games\\CON"),
            ("device name with an extension", "C:\\nul.txt\\Velora"),
            ("device name in another case", "C:\\Com1"),
            ("name ending with a dot", "C:\\Games.\\Velora"),
            ("name ending with a blank", "C:\\Games?\\Velora"),  # '?' stands for a blank
            ("..", "C:\\Games\\..\\Velora"),
            ("forbidden character", "C:\\Games\\a<b"),
            ("colon", "C:\\Games\\a:b"),
            ("payload too long by one byte", LONGEST_FITTING + "c"),
            ("payload too long, 259 bytes", LONG_260[:-1]),
            ("an existing file", AN_EXISTING_FILE),
            ("below an existing file", AN_EXISTING_FILE + "\\Velora"),
            # Neither the drive nor the share exists: no free space can be read for them.
            ("drive that does not exist", "Q:\\NoSuchDrive"),
            ("network path that cannot be reached", "\\\\server\\share\\x"),
        ]
        # A refused run changes nothing, which each case checks: so they can share one box.
        with WineBox("refused") as box:
            box.write_file(AN_EXISTING_FILE, b"a file where a folder would go")
            for name, directory in cases:
                with self.subTest(name):
                    before = box.snapshot()
                    result = run_setup(box, "/verysilent", "x", directory)
                    check_nothing_written(self, box, before, result)

    def test_longest_fitting_directory_is_accepted(self):
        for directory in (LONGEST_FITTING, LONGEST_FITTING_CP936):
            with self.subTest(len(directory)), WineBox("accepted") as box:
                check_exit(self, run_setup(box, "/verysilent", "x", directory), 1)
                values = box.reg(UNINSTALL_KEY)["values"]
                check_sz(self, values.get("InstallLocation"), directory, "InstallLocation")
                log = box.standin_log()
                self.assertTrue(log and report_line_pattern(box).fullmatch(log[0][1]), "start report %r" % (log,))


if __name__ == "__main__":
    unittest.main()
