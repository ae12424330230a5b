"""Silent installation with a directory argument it cannot use: refused, nothing written."""

import unittest

from install_checks import (UNINSTALL_KEY, WineBox, check_exit, check_nothing_written, check_sz,
                            report_line_pattern, run_setup)

# 3 + 200 + 1 + 56 bytes; "专" is two bytes in code page 936 but one character.
LONG_260 = "C:\\" + "a" * 200 + "\\" + "b" * 56
LONG_260_CP936 = "C:\\" + "专" * 100 + "\\" + "b" * 56
assert len(LONG_260.encode("gbk")) == len(LONG_260_CP936.encode("gbk")) == 260


class RefusedDirectoryTest(unittest.TestCase):
    def test_unusable_directory_is_refused(self):
        cases = [
            ("empty", ""),
            ("relative", "Games\\Velora"),
            ("drive only", "C:"),
            ("260 bytes", LONG_260),
            ("260 bytes in code page 936", LONG_260_CP936),
            ("character outside code page 936", "C:\\Games\\\u0e01"),
        ]
        for name, directory in cases:
            with self.subTest(name), WineBox("refused") as box:
                before = box.snapshot()
                result = run_setup(box, "/verysilent", "x", directory)
                check_nothing_written(self, box, before, result)

    def test_259_bytes_are_accepted(self):
        for directory in (LONG_260[:-1], LONG_260_CP936[:-1]):
            with self.subTest(len(directory)), WineBox("accepted") as box:
                check_exit(self, run_setup(box, "/verysilent", "x", directory), 1)
                values = box.reg(UNINSTALL_KEY)["values"]
                check_sz(self, values.get("InstallLocation"), directory, "InstallLocation")
                log = box.standin_log()
                self.assertTrue(log and report_line_pattern(box).fullmatch(log[0][1]), "start report %r" % (log,))


if __name__ == "__main__":
    unittest.main()
