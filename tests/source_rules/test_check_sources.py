"""The house-rule checks of tools/check_sources.py, run over small trees made for each case: a rule that stops
seeing what it is there to catch would otherwise pass silently over the real tree."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_sources  # noqa: E402


def check_tree(check, files):
    with tempfile.TemporaryDirectory(prefix="check-sources-") as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return check(root)


class HandlesTest(unittest.TestCase):
    # (what, source line in skin/a.cpp, the name the finding must give); each is a free by hand outside kit/.
    CAUGHT = (
        ("kernel handle", "CloseHandle(h);", "CloseHandle"),
        ("GDI object", "DeleteObject(font);", "DeleteObject"),
        ("global block", "GlobalFree(block);", "GlobalFree"),
        ("global block, scoped", "::GlobalFree(block);", "GlobalFree"),
        ("local block", "if (argv) LocalFree(argv);", "LocalFree"),
        ("task allocator block", "CoTaskMemFree(items);", "CoTaskMemFree"),
        ("COM reference through a pointer", "stream->Release();  // frees the block", "Release"),
        ("COM reference of an object", "standard.Release();", "Release"),
        ("COM reference, spaced", "m_pObject -> Release ( );", "Release"),
        ("shell allocator", "allocator->Free(chosen);", "Free"),
    )
    # Lines that free nothing by hand.
    PASSED = (
        ("owning type", "UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE, size));"),
        ("giving up ownership", "block.release();"),
        ("a COM object's own method", "ULONG STDMETHODCALLTYPE Release() override { return 0; }"),
        ("a comment", "// stream->Release() frees the block"),
        ("a text", 'Log("LocalFree(argv) failed");'),
        ("a longer name", "MyGlobalFreeList(list);"),
    )

    def findings(self, line, path="skin/a.cpp"):
        return check_tree(check_sources.check_handles, {path: "void F() {\n  %s\n}\n" % line})

    def test_each_free_by_hand_is_found_with_its_line_and_name(self):
        for what, line, name in self.CAUGHT:
            with self.subTest(what):
                self.assertEqual(self.findings(line), ["skin/a.cpp:2: %s by hand (kit/handles.h owns it)" % name])

    def test_owning_types_comments_and_texts_pass(self):
        for what, line in self.PASSED:
            with self.subTest(what):
                self.assertEqual(self.findings(line), [])

    def test_kit_itself_may_free(self):
        for _, line, _ in self.CAUGHT:
            with self.subTest(line):
                self.assertEqual(self.findings(line, path="src/kit/handles.h"), [])

    def test_tests_and_standins_are_held_to_it_too(self):
        for path in ("tests/tools/probe.cpp", "payload/standins/standin.cpp"):
            with self.subTest(path):
                self.assertEqual(len(self.findings("LocalFree(sd);", path=path)), 1)


if __name__ == "__main__":
    unittest.main()
