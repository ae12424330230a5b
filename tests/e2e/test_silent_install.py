"""Silent installation: the default directory, repeated installs, directory arguments."""

import unittest

from install_checks import (DEFAULT_DIR, VENDOR_ROOT, WineBox, check_exit, check_installation,
                            check_run_log, run_setup)


class SilentInstallTest(unittest.TestCase):
    def test_verysilent_installs_everything_into_default_dir(self):
        with WineBox("default") as box:
            check_exit(self, run_setup(box, "/verysilent"), 1)
            check_installation(self, box, DEFAULT_DIR, exact_tree=True)

    def test_vendor_key_selects_upgrade_report(self):
        # (name, prepare the machine, number of /verysilent runs)
        cases = [
            ("second installation", lambda box: None, 2),
            ("vendor key left by another product", lambda box: box.reg_mkkey(VENDOR_ROOT), 1),
        ]
        for name, prepare, runs in cases:
            with self.subTest(name), WineBox("upgrade") as box:
                prepare(box)
                for _ in range(runs):
                    check_exit(self, run_setup(box, "/verysilent"), 1)
                log = check_installation(self, box, DEFAULT_DIR, runs_logged=runs, step=1)
                if runs == 2:
                    first = check_run_log(self, box, log[:3], DEFAULT_DIR, 0)
                    self.assertNotEqual(first.group("path"), log[3][1].split('"')[1],
                                        "both runs used one report copy")

    def test_directory_argument(self):
        # (arguments after /verysilent, where the install goes, paths that must not appear)
        cases = [
            (["x", "C:\\Games?Velora"], "C:\\Games Velora", [DEFAULT_DIR, "C:\\Games?Velora"]),
            (["C:\\Target"], DEFAULT_DIR, ["C:\\Target"]),
            (["a", "C:\\Named", "c"], DEFAULT_DIR, ["C:\\Named", "C:\\a", "C:\\c"]),
        ]
        for args, install_dir, absent in cases:
            with self.subTest(args=args), WineBox("dirarg") as box:
                check_exit(self, run_setup(box, "/verysilent", *args), 1)
                check_installation(self, box, install_dir)
                for path in absent:
                    self.assertFalse(box.exists(path), "%s was created" % path)


if __name__ == "__main__":
    unittest.main()
