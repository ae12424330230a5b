#!/usr/bin/env python3
"""Command lines of every shape against the mode selection and the silent directory argument.

One row per argument list: what the program must do with it. The rows share
one box and run in order, each judged by what its own run changed: the
stand-in log lines it added, the files it added (a snapshot before and after),
the Uninstall entry's "InstallLocation" it left. Expected outcomes:

  wizard        exit 1 and only the start-of-install report: the wizard mode,
                whose welcome page cannot be created in a box without a
                display (the page's own tests run on a display); nothing installed
  default       exit 1, installed into the default directory
  dir D         exit 1, installed into exactly D and nowhere else
  refused       exit 2, nothing changed at all: a directory that can never hold
                the installation (a root, a device name, a name ending with a dot
                or a blank, a file, too long for the payload) or whose disk has no
                free space to read (a network path that cannot be reached, a
                drive that does not exist)

The cases of tests/e2e/test_silent_install.py and test_silent_refused.py
(/verysilent alone, with one argument, "x dir", "a b c", empty, relative,
drive-only, 260 bytes, Thai, 259 bytes) are not repeated here.
"""

import unittest

from reliability_common import (DEFAULT_DIR, Results, ancestors, drive_c_relative, install_side_areas, paths_outside,
                                run_setup_checked)
from install_checks import (UNINSTALL_KEY, VENDOR_ROOT, WineBox, check_payload, check_run_log,
                            report_line_pattern)

RESULTS = Results("test_hostile_arguments")

# (arguments after the program, expected outcome, directory)
ROWS = [
    ([], "wizard", None),                                                   # 1 argument: the program alone
    (["/VERYSILENT"], "wizard", None),                                      # the switch is case-sensitive
    (["-verysilent"], "wizard", None),
    (["/verysilent "], "wizard", None),                                     # a blank inside the quotes
    (["/?"], "wizard", None),
    (["", "/verysilent"], "wizard", None),                                  # an empty first argument
    (["x", "/verysilent", "y", "C:\\Wizard"], "wizard", None),              # the switch in another place
    (["/verysilent", "/verysilent"], "default", None),
    (["/verysilent", "a", "b", "c", "d"], "default", None),                 # 6 arguments
    (["/verysilent", "", "C:\\EmptySecond"], "dir", "C:\\EmptySecond"),     # argument 2 is never read
    (["/verysilent", "x", "C:\\禱\\x"], "dir", "C:\\禱\\x"),                  # B6 5C: a trail byte '\'
    (["/verysilent", "x", "C:\\東\\y"], "dir", "C:\\東\\y"),                  # 96 7C: a trail byte '|'
    (["/verysilent", "x", "C:\\禱"], "dir", "C:\\禱"),                       # ...and as the last byte
    (["/verysilent", "x", "C:/Fwd/Slash"], "dir", "C:\\Fwd\\Slash"),
    (["/verysilent", "x", "C:\\Trail??"], "dir", "C:\\Trail"),              # '?' is a blank; trailing ones go
    (["/verysilent", "x", "C:\\Sep\\"], "dir", "C:\\Sep"),
    (["/verysilent", "x", "\\\\server\\share\\x"], "refused", None),          # no free space to read
    (["/verysilent", "x", "Q:\\NoSuchDrive"], "refused", None),
    (["/verysilent", "x", "C:\\"], "refused", None),                        # a drive's root
    (["/verysilent", "x", "C:\\Games\\con"], "refused", None),              # a device name
    (["/verysilent", "x", "C:\\aux.txt\\x"], "refused", None),
    (["/verysilent", "x", "C:\\Games.\\x"], "refused", None),               # Windows would drop the dot
    (["/verysilent", "x", "C:\\Games?\\x"], "refused", None),               # ...and the blank
    (["/verysilent", "x", "C:\\windows\\win.ini"], "refused", None),        # a file
    (["/verysilent", "x", "C:\\" + "p" * 221], "refused", None),             # the payload would need 260 bytes
    (["/verysilent", "x", "?"], "refused", None),                           # one blank: not absolute
    (["/verysilent", "x", "\\\\server"], "refused", None),                  # a server without a share
    (["/verysilent", "x", "\\\\server\\"], "refused", None),
]


def row_name(args):
    """The arguments as a command line would carry them, each in double quotes."""
    return " ".join('"%s"' % a for a in args) or "(no arguments)"


class ArgumentTableTest(unittest.TestCase):
    def test_argument_table(self):
        with WineBox("hostile-args") as box:
            side = install_side_areas(box)
            for args, expected, directory in ROWS:
                name = row_name(args)
                with self.subTest(name), RESULTS.case("hostile", "silent-mode arguments", name) as case:
                    seen = len(box.standin_log())
                    before = box.snapshot(skip_system=True)
                    step = 1 if box.reg(VENDOR_ROOT)["exists"] else 0
                    old_location = box.reg(UNINSTALL_KEY)["values"].get("InstallLocation")
                    result = run_setup_checked(box, *args)
                    log = box.standin_log()[seen:]
                    after = box.snapshot(skip_system=True)
                    added = sorted(set(after) - set(before))
                    location = box.reg(UNINSTALL_KEY)["values"].get("InstallLocation")
                    case["outcome"] = "exit %d, %d programs started, %d paths added" % (
                        result.returncode, len(log), len(added))

                    if expected == "refused":
                        self.assertEqual(result.returncode, 2, result)
                        self.assertEqual((log, added, after == before, location), ([], [], True, old_location))
                        case["outcome"] = "exit 2; refused, nothing changed"
                        continue
                    self.assertEqual(result.returncode, 1, result)
                    self.assertTrue(log and report_line_pattern(box).fullmatch(log[0][1]), "start report %r" % log)
                    if expected == "wizard":
                        self.assertEqual(len(log), 1, log)
                        self.assertEqual(paths_outside(added, [side[0], "standin.log"]), [],
                                         "files of a wizard run without a page")
                        self.assertEqual(location, old_location)
                        case["outcome"] = "exit 1; wizard mode (start report only), nothing installed"
                    else:
                        target = DEFAULT_DIR if expected == "default" else directory
                        check_run_log(self, box, log, target, step)
                        self.assertEqual(location and location["text"], target)
                        if expected == "dir":
                            check_payload(self, box, target)
                            key = drive_c_relative(box, target)
                            self.assertEqual(paths_outside(added, side + [key], ancestors(key)), [],
                                             "written outside %s" % target)
                        case["outcome"] = "exit 1; installed into %s" % target


if __name__ == "__main__":
    unittest.main()
