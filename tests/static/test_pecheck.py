#!/usr/bin/env python3
"""Tests of tools/pecheck.py on PE images built in memory.

The static checks of the setup program are only as good as this reader, so
it is tested on images whose every field is known, and on damaged images
that must be refused with PEFormatError (never another exception, never a
hang)."""

import contextlib
import hashlib
import io
import json
import os
import random
import struct
import tempfile
import unittest
from pathlib import Path


import pecheck
from pecheck import PEFormatError
import synthetic_pe

MANIFEST = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
            b'<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"/>\n')
ICON_BYTES = bytes(range(256)) * 2
VERSION_STRINGS = {"040904B0": {"CompanyName": "Maker", "FileDescription": "A program", "Empty": ""},
                   "080403A8": {"ProductName": "产品"}}


def sample_version(**kwargs):
    kwargs.setdefault("file_version", (2, 4801, 14500, 7))
    kwargs.setdefault("product_version", (65535, 0, 1, 2))
    kwargs.setdefault("strings", VERSION_STRINGS)
    kwargs.setdefault("translations", [(0x0409, 1200), (0x0804, 936)])
    return synthetic_pe.version_info(**kwargs)


def sample_resources():
    return {
        "IVL": {5000: {1033: b"first payload"}, 5001: {1033: b""},
                5002: {1033: bytes(range(256)) * 3}},
        "EXE": {3001: {1033: b"MZ-report"}},
        "Png": {"Skin": {2052: b"\x89PNG-named"}, 201: {0: b"\x89PNG-201"}},
        3: {1: {1033: ICON_BYTES}},
        5: {100: {1033: synthetic_pe.dialog_template(
                      extended=True, items=7, title="Main", font=(9, "Tahoma"))},
            101: {1033: synthetic_pe.dialog_template(extended=False, items=2, title="Plain")}},
        14: {128: {1033: synthetic_pe.icon_group([(1, len(ICON_BYTES))])}},
        16: {1: {1033: sample_version()}},
        24: {1: {1033: MANIFEST}},
    }


def sample_image(pe32plus=False, **kwargs):
    kwargs.setdefault("imports", [("KERNEL32.dll", ["CreateFileW", "ExitProcess"]),
                                  ("msvcrt.dll", ["malloc", 40001])])
    kwargs.setdefault("delay_imports", [("SHLWAPI.dll", ["PathFileExistsW"])])
    kwargs.setdefault("resources", sample_resources())
    return synthetic_pe.build_image(pe32plus=pe32plus, **kwargs)


def read_everything(image):
    """Every lazily read part, so that damage anywhere surfaces."""
    image.manifest()
    image.version_info()
    image.dialogs()
    image.icon_groups()
    image.summary()


class WellFormedImages(unittest.TestCase):
    def test_headers_and_imports_of_both_formats(self):
        cases = [
            # pe32plus, machine, magic
            (False, 0x14C, 0x10B),
            (True, 0x8664, 0x20B),
        ]
        for pe32plus, machine, magic in cases:
            with self.subTest(pe32plus=pe32plus):
                data, _ = sample_image(pe32plus=pe32plus, machine=machine,
                                       timestamp=0x5F5E100, subsystem=3)
                image = pecheck.PEImage(data)
                self.assertEqual(image.machine, machine)
                self.assertEqual(image.magic, magic)
                self.assertEqual(image.subsystem, 3)
                self.assertEqual(image.timestamp, 0x5F5E100)
                self.assertEqual(image.characteristics, 0x0102)
                imports = {d.dll: [pecheck.function_label(f) for f in d.functions]
                           for d in image.imports}
                self.assertEqual(imports, {"kernel32.dll": ["CreateFileW", "ExitProcess"],
                                           "msvcrt.dll": ["malloc", "#40001"]})
                self.assertEqual([(d.dll, [f.name for f in d.functions])
                                  for d in image.delay_imports],
                                 [("shlwapi.dll", ["PathFileExistsW"])])
                self.assertEqual(image.imported_dlls(),
                                 ["kernel32.dll", "msvcrt.dll", "shlwapi.dll"])

    def test_resource_tree_round_trips(self):
        data, _ = sample_image()
        image = pecheck.PEImage(data)
        expected = sample_resources()
        got = {(r.type, r.name, r.lang): r.data for r in image.resources}
        want = {(t, n, lang): blob
                for t, names in expected.items()
                for n, langs in names.items()
                for lang, blob in langs.items()}
        self.assertEqual(got, want)
        # Named types come first, as in the file, then ids in ascending order.
        self.assertEqual(image.resource_types(), ["EXE", "IVL", "Png", 3, 5, 14, 16, 24])

    def test_lookup_matches_names_without_case_and_ids_exactly(self):
        image = pecheck.PEImage(sample_image()[0])
        cases = [
            # type, name, expected (type, name) keys
            ("PNG", None, {("Png", "Skin"), ("Png", 201)}),
            ("png", "SKIN", {("Png", "Skin")}),
            ("IVL", 5001, {("IVL", 5001)}),
            ("IVL", "5001", set()),
            (10, None, set()),
            ("EXE", 3001, {("EXE", 3001)}),
        ]
        for rtype, name, keys in cases:
            with self.subTest(rtype=rtype, name=name):
                found = {(r.type, r.name) for r in image.find_resources(rtype, name)}
                self.assertEqual(found, keys)
        self.assertEqual(image.resource_ids("ivl"), [5000, 5001, 5002])
        self.assertEqual(image.resource_ids("PNG"), [201])

    def test_typed_resources(self):
        image = pecheck.PEImage(sample_image()[0])
        self.assertEqual(image.manifest(), MANIFEST.decode("utf-8"))
        dialogs = {d.name: d for d in image.dialogs()}
        self.assertEqual(sorted(dialogs), [100, 101])
        self.assertEqual((dialogs[100].extended, dialogs[100].item_count,
                          dialogs[100].title, dialogs[100].font_size,
                          dialogs[100].font_name), (True, 7, "Main", 9, "Tahoma"))
        self.assertEqual((dialogs[101].extended, dialogs[101].item_count,
                          dialogs[101].title, dialogs[101].font_name),
                         (False, 2, "Plain", None))
        self.assertEqual(image.icon_group_ids(), [128])
        (group,) = image.icon_groups()
        self.assertEqual([(e.icon_id, e.bytes_in_res) for e in group.entries],
                         [(1, len(ICON_BYTES))])

    def test_version_resource(self):
        data, _ = sample_image()
        info = pecheck.PEImage(data).version_info()
        self.assertEqual(info.fixed["file_version"], (2, 4801, 14500, 7))
        self.assertEqual(info.fixed["product_version"], (65535, 0, 1, 2))
        self.assertEqual((info.fixed["os"], info.fixed["type"], info.fixed["flags_mask"]), (0x40004, 1, 0x3F))
        self.assertEqual(info.strings, VERSION_STRINGS)
        self.assertEqual(info.translations, [(0x0409, 1200), (0x0804, 936)])
        self.assertIsNone(pecheck.PEImage(synthetic_pe.build_image(resources={24: {1: {0: MANIFEST}}})[0])
                          .version_info())
        # A string table without any string, a text value counted without its terminator: still read.
        bare = synthetic_pe._version_node("VS_VERSION_INFO", sample_version()[40:92], 0, children=[
            synthetic_pe._version_node("StringFileInfo", value_type=1, children=[
                synthetic_pe._version_node("040904B0", value_type=1),
                synthetic_pe._version_node("040904E4", value_type=1, children=[
                    synthetic_pe._version_node("Name", "Text".encode("utf-16-le"), 1)])])])
        info = pecheck.parse_version_info(bare)
        self.assertEqual(info.strings, {"040904B0": {}, "040904E4": {"Name": "Text"}})
        self.assertEqual(info.translations, [])

    def test_image_without_imports_or_resources(self):
        data, _ = synthetic_pe.build_image(imports=(), delay_imports=(), resources=None)
        image = pecheck.PEImage(data)
        self.assertEqual((image.imports, image.delay_imports, image.resources), ([], [], []))
        self.assertIsNone(image.manifest())

    def test_manifest_encodings(self):
        text = '<assembly note="版"/>'
        cases = [
            text.encode("utf-8"),
            b"\xef\xbb\xbf" + text.encode("utf-8"),
            b"\xff\xfe" + text.encode("utf-16-le"),
        ]
        for raw in cases:
            with self.subTest(raw=raw[:4]):
                data, _ = synthetic_pe.build_image(resources={24: {1: {1033: raw}}})
                self.assertEqual(pecheck.PEImage(data).manifest(), text)

    def test_cli_summary_and_refusal(self):
        data, _ = sample_image()
        with tempfile.TemporaryDirectory() as tmp:
            good = os.path.join(tmp, "good.exe")
            bad = os.path.join(tmp, "bad.exe")
            with open(good, "wb") as f:
                f.write(data)
            with open(bad, "wb") as f:
                f.write(data[:len(data) // 2])

            out, err = io.StringIO(), io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                status = pecheck.main(["summary", good])
            self.assertEqual(status, 0, err.getvalue())
            summary = json.loads(out.getvalue())
            self.assertEqual((summary["machine"], summary["magic"], summary["subsystem"],
                              summary["timestamp"]), ("0x14c", "0x10b", 2, 0))
            self.assertEqual(summary["icon_groups"], [128])
            self.assertIn({"type": "IVL", "type_name": "IVL", "name": 5000, "lang": 1033,
                           "size": 13, "codepage": 0,
                           "sha256": hashlib.sha256(b"first payload").hexdigest()},
                          summary["resources"])
            self.assertEqual([d["extended"] for d in summary["dialogs"]], [True, False])

            out, err = io.StringIO(), io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                status = pecheck.main(["summary", bad])
            self.assertEqual(status, 2)
            self.assertEqual(out.getvalue(), "")
            self.assertIn("bad.exe", err.getvalue())


class DamagedImages(unittest.TestCase):
    def assertRefused(self, data, fragment):
        with self.assertRaises(PEFormatError) as caught:
            read_everything(pecheck.PEImage(data))
        self.assertIn(fragment, str(caught.exception))

    def test_every_truncation_is_refused(self):
        cases = [
            ("sections only", {}),
            ("symbol table after the sections", {"symbols": 3}),
            ("certificate table at the end", {"symbols": 2, "certificate": b"C" * 24}),
        ]
        for label, extra in cases:
            data, _ = sample_image(**extra)
            pecheck.PEImage(data)
            for length in range(len(data)):
                with self.subTest(label, length=length):
                    with self.assertRaises(PEFormatError):
                        pecheck.PEImage(data[:length])

    def test_not_a_pe_image(self):
        good, _ = sample_image()
        cases = [
            (b"", "needs bytes"),
            (b"ELF" + good[3:], "'MZ'"),
            (good[:0x3C] + struct.pack("<I", 0x7FFFFFF0) + good[0x40:], "PE signature"),
            (good[:0x40] + b"PX\0\0" + good[0x44:], "'PE\\0\\0'"),
            (good[:0x58] + struct.pack("<H", 0x107) + good[0x5A:], "magic 0x107"),
            (good[:0x46] + struct.pack("<H", 500) + good[0x48:], "500 sections"),
            # SizeOfOptionalHeader too small for the PE32 fields
            (good[:0x54] + struct.pack("<H", 64) + good[0x56:], "needs at least 96"),
        ]
        for data, fragment in cases:
            with self.subTest(fragment=fragment):
                self.assertRefused(data, fragment)

    def _patched(self, section, rel, fmt, *values, image=None):
        data, info = image or sample_image()
        out = bytearray(data)
        struct.pack_into(fmt, out, info[section + "_file"] + rel, *values)
        return bytes(out)

    def test_resource_tree_damage(self):
        _, info = sample_image()
        root_entry_ivl = info[("entry", "IVL")]
        ivl_5000 = info[("entry", "IVL", 5000)]
        lang_entry = info[("entry", "IVL", 5000, 1033)]
        data_entry = info[("data_entry", "IVL", 5000, 1033)]
        ivl_dir = info[("dir", "IVL")]
        cases = [
            # name-level entry pointing back at the root directory
            ("cycle to root", ivl_5000 + 4, "<I", 0x80000000, "referenced twice"),
            # name-level entry pointing at its own directory
            ("self cycle", ivl_5000 + 4, "<I", 0x80000000 | ivl_dir, "referenced twice"),
            # two types sharing one name directory
            ("shared subtree", info[("entry", "EXE")] + 4, "<I", 0x80000000 | ivl_dir,
             "referenced twice"),
            ("fourth level", lang_entry + 4, "<I", 0x80000000 | info[("dir",)],
             "fourth directory level"),
            ("data at type level", root_entry_ivl + 4, "<I", data_entry,
             "expected a subdirectory"),
            ("entry count past the end", ivl_dir + 14, "<H", 0xFFFF, "outside the resource"),
            ("directory offset past the end", ivl_5000 + 4, "<I", 0x80000000 | 0x7FFFFFF0,
             "outside the resource"),
            ("data RVA outside every section", data_entry, "<I", 0x7FFF0000,
             "not inside any section"),
            ("data size past the section", data_entry + 4, "<I", 0x10000000,
             "runs past the end"),
            ("name string past the end", root_entry_ivl, "<I", 0x80000000 | 0x7FFFFF00,
             "outside the resource"),
            ("ids out of order", ivl_5000, "<I", 5001, "ascending order"),
            ("id wider than 16 bits", ivl_5000, "<I", 0x10000, "exceeds 16 bits"),
            ("named count wrong", info[("dir",)] + 12, "<H", 4, "declared a name"),
        ]
        for label, rel, fmt, value, fragment in cases:
            with self.subTest(label):
                self.assertRefused(self._patched("rsrc", rel, fmt, value), fragment)

    def test_import_table_damage(self):
        image = sample_image()
        _, info = image
        descriptors = info["import_descriptors"]
        name_off = info[("dll_name", "KERNEL32.dll")]
        hint_name = info[("hint_name", "KERNEL32.dll", "CreateFileW")]
        thunks = info[("thunks", "KERNEL32.dll")]
        cases = [
            ("dll name RVA outside", descriptors + 12, "<I", 0x7FFF0000, "not inside any section"),
            ("function name RVA outside", thunks, "<I", 0x7FFF0000, "not inside any section"),
            ("ordinal with stray bits", thunks, "<I", 0x80010001, "stray bits"),
            ("no thunk table", descriptors, "<IIIII", 0, 0, 0,
             info["idata_rva"] + name_off, 0, "no thunk table"),
        ]
        for label, rel, fmt, *rest in cases:
            values, fragment = rest[:-1], rest[-1]
            with self.subTest(label):
                self.assertRefused(self._patched("idata", rel, fmt, *values, image=image),
                                   fragment)

        # A function name that runs into the end of the section's data without
        # a NUL: the last four bytes of .idata become "AAAA" and the first
        # thunk points at a hint just before them.
        data, info = image
        out = bytearray(data)
        vsize = info["idata_vsize"]
        out[info["idata_file"] + vsize - 4:info["idata_file"] + vsize] = b"AAAA"
        struct.pack_into("<I", out, info["idata_file"] + thunks,
                         info["idata_rva"] + vsize - 6)
        self.assertRefused(bytes(out), "no terminating NUL")

    def test_resource_payload_damage(self):
        cases = [
            ("dialog header cut", 5, {100: {1033: synthetic_pe.dialog_template(
                extended=True, items=1, title="T")[:20]}}, "DLGTEMPLATEEX header"),
            ("dialog title without NUL", 5, {100: {1033: synthetic_pe.dialog_template(
                extended=False, items=1, title="Title")[:-2]}}, "no terminating NUL"),
            ("dialog font cut", 5, {100: {1033: synthetic_pe.dialog_template(
                extended=True, items=1, title="T", font=(9, "Tahoma"))[:-16]}},
             "font name"),
            ("icon group wrong kind", 14, {128: {1033: b"\0\0\2\0\0\0"}},
             "not an icon directory"),
            ("icon group entries cut", 14, {128: {1033: synthetic_pe.icon_group(
                [(1, 10), (2, 20)])[:-3]}}, "entries"),
            ("manifest not UTF-8", 24, {1: {1033: b"<assembly \xff/>"}}, "not valid text"),
            ("version cut", 16, {1: {1033: sample_version()[:-9]}}, "does not fit"),
            ("version root key", 16, {1: {1033: synthetic_pe._version_node("VS_VERSION", b"\0" * 52)}},
             "not VS_VERSION_INFO"),
            ("version fixed part short", 16, {1: {1033: synthetic_pe._version_node("VS_VERSION_INFO", b"\0" * 48)}},
             "48 bytes"),
            ("version signature", 16, {1: {1033: sample_version(signature=0x12345678)}}, "signature 0x12345678"),
            ("version value beyond its node", 16, {1: {1033: synthetic_pe._version_node(
                "VS_VERSION_INFO", b"\0" * 52, 0, value_length=400)}}, "value"),
            ("version node longer than the resource", 16, {1: {1033: synthetic_pe._version_node(
                "VS_VERSION_INFO", sample_version()[40:92], 0, length=2000)}}, "does not fit"),
            ("version value type", 16, {1: {1033: synthetic_pe._version_node(
                "VS_VERSION_INFO", sample_version()[40:92], 2)}}, "value type 2"),
            ("version translation not pairs", 16, {1: {1033: synthetic_pe._version_node(
                "VS_VERSION_INFO", sample_version()[40:92], 0, children=[synthetic_pe._version_node(
                    "VarFileInfo", value_type=1, children=[synthetic_pe._version_node("Translation", b"\x09\x04")])])}},
             "whole pairs"),
            ("version nested too deep", 16, {1: {1033: synthetic_pe._version_node(
                "VS_VERSION_INFO", sample_version()[40:92], 0, children=[synthetic_pe._version_node(
                    "a", children=[synthetic_pe._version_node("b", children=[synthetic_pe._version_node(
                        "c", children=[synthetic_pe._version_node("d")])])])])}}, "nested deeper"),
        ]
        for label, rtype, names, fragment in cases:
            with self.subTest(label):
                data, _ = synthetic_pe.build_image(resources={rtype: names})
                self.assertRefused(data, fragment)

    def test_random_damage_gives_a_result_or_a_format_error(self):
        # Deterministic: a failure names the seed and mutation so it can be replayed.
        pristine = [sample_image()[0], sample_image(pe32plus=True, machine=0x8664)[0]]
        rng = random.Random(20240601)
        for round_no in range(3000):
            data = bytearray(pristine[round_no % 2])
            edits = [(rng.randrange(len(data)), rng.randrange(256))
                     for _ in range(rng.randint(1, 6))]
            for offset, value in edits:
                data[offset] = value
            try:
                read_everything(pecheck.PEImage(bytes(data)))
            except PEFormatError:
                pass
            except Exception as exc:  # noqa: BLE001 - any other escape is the fault
                self.fail("round %d, edits %r: %s: %s"
                          % (round_no, edits, type(exc).__name__, exc))


if __name__ == "__main__":
    unittest.main(verbosity=2)
