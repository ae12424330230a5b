#!/usr/bin/env python3
"""The release builds from any folder: clones whose paths hold a blank or CJK characters build with the win32 preset,
and every clone, wherever it lies, builds the same bytes (unsigned) as this tree does.

A path that reached a program (a source file name, a debug path, an include folder of the resource compiler)
would make two clones differ, and is also looked for in the programs by name."""

import os
import shutil
import sys
import tempfile
import unittest

from release_build import TREE, copy_tree, certificate_table, run

PROGRAMS = ("velora_setup.exe", "unist000.exe", os.path.join("payload", "unist000.exe"))
# A folder with a blank (windres once failed there), one in CJK characters, and both at once.
FOLDERS = ("two two", "维罗拉", "维罗拉 两个")


def preset_build(clone, log):
    code, text = run(["cmake", "--preset", "win32"], clone, log)
    if code == 0:
        code, text = run(["cmake", "--build", "--preset", "win32", "-j", "4", "--target", "velora_winget"], clone, log)
    return code, text


class BuildPathTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="velora-paths-", dir=os.environ.get("VELORA_TEST_TMP"))
        cls.log = os.path.join(cls.work, "build.log")
        cls.clones = {}
        for folder in FOLDERS:
            clone = copy_tree(os.path.join(cls.work, folder, "velora"))
            cls.clones[folder] = (clone,) + preset_build(clone, cls.log)

    @classmethod
    def tearDownClass(cls):
        if os.environ.get("VELORA_KEEP_TEMP") != "1":
            shutil.rmtree(cls.work, ignore_errors=True)

    def programs(self, out):
        found = {}
        for name in PROGRAMS:
            with open(os.path.join(out, name), "rb") as f:
                found[name] = f.read()
        return found

    def test_every_folder_builds(self):
        for folder, (clone, code, text) in self.clones.items():
            with self.subTest(folder):
                self.assertEqual(code, 0, "build in %r failed (log %s):\n%s" % (clone, self.log, text[-3000:]))

    def test_the_same_bytes_from_every_folder(self):
        built = {folder: self.programs(os.path.join(clone, "out", "win32"))
                 for folder, (clone, code, _t) in self.clones.items() if code == 0}
        self.assertEqual(len(built), len(FOLDERS), "not every clone built")
        first = FOLDERS[0]
        for folder in FOLDERS[1:]:
            for name in PROGRAMS:
                self.assertTrue(built[folder][name] == built[first][name],
                                "%s from %r differs from the one from %r" % (name, folder, first))
        # This tree's own build, when it is the default unsigned one (its path has neither blank nor CJK).
        own = os.environ.get("VELORA_SETUP_EXE")
        if own and os.path.isfile(own):
            with open(own, "rb") as f:
                data = f.read()
            if certificate_table(data) == (0, 0):
                self.assertTrue(data == built[first]["velora_setup.exe"],
                                "this tree's %s differs from a clone's" % own)

    def test_no_folder_of_the_build_in_the_programs(self):
        for folder, (clone, code, _t) in self.clones.items():
            if code != 0:
                continue
            for name, data in self.programs(os.path.join(clone, "out", "win32")).items():
                for form in (clone, TREE):
                    for encoded in (form.encode("utf-8"), form.encode("utf-16-le")):
                        self.assertNotIn(encoded, data, "%s of %r names the folder %r" % (name, folder, form))


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=sys.argv[:1] + sys.argv[1:])
