#!/usr/bin/env python3
"""Static checks of the shipped 32-bit velora_setup.exe.

The 32-bit program cannot run on the build machines, so what it carries is
checked in the file: headers, the DLLs it loads, the manifest and every
resource the program reads at run time.

Inputs come from the environment (the win32 build's CTest sets them):
  VELORA_SETUP_EXE      the program to check
  VELORA_PAYLOAD_LIST   text file, one payload destination per line in index
                        order ('/'-separated relative paths)
  VELORA_PAYLOAD_DIR    folder holding those files
  VELORA_REPORT_TOOL    the report program embedded as "EXE" 3001
  VELORA_RESOURCES_DIR  the resources folder (skin PNGs under skin/<id>.png)

  VELORA_UNINSTALLER_EXE  the uninstaller unist000.exe (UninstallerChecks)

Run one class with `test_pe_static.py CoreChecks`, `SkinChecks` or `UninstallerChecks`.  The exit
status is 77 when every selected check was skipped, so that CTest reports
the test as skipped instead of passed.
"""

import os
import sys
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path


import pecheck

# System DLLs the program may import: known DLLs only, which Windows always takes from the system folder.  A static
# MinGW build also takes its C runtime from msvcrt.dll, which every Windows version ships.  Anything else
# (libstdc++-6, libgcc_s_*, libwinpthread-1, ...) would be missing on a user's machine and stop the program before
# its first line runs; and a system DLL that is not a known DLL (gdiplus.dll, msimg32.dll) would be looked for first
# in the folder the program was started from, usually a downloads folder.
ALLOWED_DLLS = frozenset({
    "kernel32", "user32", "gdi32", "shell32", "shlwapi", "ole32", "advapi32", "msvcrt",
    # Mapped into every process before its first instruction; the payload's folders are made relative to a held
    # folder's handle with its NtCreateFile.
    "ntdll",
})

# Looked up at run time. SetDefaultDllDirectories: Windows 7 without update KB2533623 lacks it, and an import would
# keep the program from starting there at all. The common controls: importing comctl32.dll starts the session's
# window system as the program loads (under Wine the desktop process, a quarter of a second), which a silent
# installation does not need. GDI+: loaded from the system folder by its full path (see ALLOWED_DLLS). COM: loaded
# from there on its first use, so that no start pays for ole32 and the libraries it brings (kit/com_library.h).
RUN_TIME_LOOKUPS = frozenset({"SetDefaultDllDirectories", "InitCommonControlsEx", "SetWindowSubclass",
                              "RemoveWindowSubclass", "DefSubclassProc", "GdiplusStartup",
                              "GdipCreateBitmapFromStream", "CoInitialize", "CoUninitialize", "CoCreateInstance",
                              "CoTaskMemFree", "CoDisconnectObject", "CreateStreamOnHGlobal",
                              "GetHGlobalFromStream"})

FIRST_PAYLOAD_ID = 5000
REPORT_TOOL_ID = 3001
APP_ICON_GROUP = 128
SKIN_PNG_IDS = tuple(i for i in range(201, 231) if i not in (203, 204, 224))
DIALOG_TEMPLATE_COUNT = 6
COMMON_CONTROLS = "Microsoft.Windows.Common-Controls"
COMMON_CONTROLS_TOKEN = "6595b64144ccf1df"

# The uninstaller: its images (the message buttons and its titled background) and its two dialog templates (the
# message box and the progress window).
UNINSTALLER_ENTRY = "unist000.exe"
UNINSTALLER_PNG_IDS = (228, 229, 230, 231)
UNINSTALLER_DIALOG_IDS = (132, 133)

SKIP_EXIT_CODE = 77

# The version resource of both programs: the edition's version, texts in English (the manifests' own words), so
# U.S. English with the Unicode code page, the block every reader looks the strings up by.
VERSION = (2, 4801, 14500, 0)
VERSION_TEXT = "2.4801.14500"
VERSION_TRANSLATION = (0x0409, 1200)
VERSION_TABLE = "040904B0"

_image_cache = {}


def setup_image():
    """The parsed program, read once for all checks."""
    path = os.environ.get("VELORA_SETUP_EXE")
    if not path:
        raise AssertionError("VELORA_SETUP_EXE is not set; it must name the "
                             "32-bit velora_setup.exe to check")
    if path not in _image_cache:
        if not os.path.isfile(path):
            raise AssertionError("VELORA_SETUP_EXE=%s does not exist (build the "
                                 "win32 preset first)" % path)
        try:
            _image_cache[path] = pecheck.load(path)
        except pecheck.PEFormatError as exc:
            raise AssertionError("%s is not a well-formed PE image: %s"
                                 % (path, exc)) from None
    return _image_cache[path]


def env_path(test, name, want_dir):
    value = os.environ.get(name)
    if not value:
        test.fail("%s is not set" % name)
    if want_dir and not os.path.isdir(value):
        test.fail("%s=%s is not a folder" % (name, value))
    if not want_dir and not os.path.isfile(value):
        test.fail("%s=%s is not a file" % (name, value))
    return value


def read_payload_list(test):
    """Destinations of the payload list, in index order."""
    path = env_path(test, "VELORA_PAYLOAD_LIST", want_dir=False)
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    while lines and lines[-1] == "":
        lines.pop()
    problems = []
    for number, line in enumerate(lines, 1):
        parts = line.split("/")
        if (not line or line != line.strip() or "\\" in line or line.startswith("/")
                or any(p in ("", ".", "..") for p in parts)):
            problems.append("line %d: %r is not a relative '/'-separated path" % (number, line))
    duplicates = sorted({l for l in lines if lines.count(l) > 1})
    if duplicates:
        problems.append("listed more than once: %s" % ", ".join(duplicates))
    if not lines:
        problems.append("the list is empty")
    if problems:
        test.fail("VELORA_PAYLOAD_LIST=%s is not usable:\n  %s" % (path, "\n  ".join(problems)))
    return lines


def describe_difference(embedded, expected):
    if len(embedded) != len(expected):
        return "embedded %d bytes, file has %d" % (len(embedded), len(expected))
    first = next(i for i, (a, b) in enumerate(zip(embedded, expected)) if a != b)
    return "same size (%d bytes), first difference at offset %d" % (len(expected), first)


def compare_resources(test, image, rtype, expected_files):
    """Checks that the resources of rtype are exactly expected_files' keys
    and that each is byte-equal to its file; reports every fault at once."""
    problems = []
    present = {}
    for r in image.find_resources(rtype):
        present.setdefault(r.name, []).append(r)
    missing = [k for k in expected_files if k not in present]
    extra = [k for k in present if k not in expected_files]
    if missing:
        problems.append("missing ids: %s" % compact_ids(missing))
    if extra:
        problems.append("unexpected names/ids: %s" % ", ".join(map(str, extra)))
    for key, path in expected_files.items():
        found = present.get(key, [])
        if len(found) > 1:
            problems.append("%s %s: %d copies (languages %s); FindResource would pick "
                            "one by the user's language"
                            % (rtype, key, len(found), [r.lang for r in found]))
            continue
        if not found:
            continue
        with open(path, "rb") as f:
            expected = f.read()
        if found[0].data != expected:
            problems.append("%s %s differs from %s: %s"
                            % (rtype, key, path, describe_difference(found[0].data, expected)))
    if problems:
        test.fail("%s resources of %s do not match their sources:\n  %s"
                  % (rtype, image.path, "\n  ".join(problems)))


def compact_ids(ids):
    ids = sorted(ids, key=lambda k: (isinstance(k, str), k if isinstance(k, int) else 0, str(k)))
    if len(ids) > 12:
        return "%s ... %s (%d in all)" % (", ".join(map(str, ids[:6])),
                                          ", ".join(map(str, ids[-3:])), len(ids))
    return ", ".join(map(str, ids))


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


class ProgramChecks:
    """What every shipped program must be: headers, imports, manifest, icon, version resource. A subclass sets
    cls.image, cls.file_name and cls.description."""

    def test_version_resource(self):
        image = self.image
        self.assertEqual(len(image.find_resources(pecheck.RT_VERSION)), 1, "one version resource in %s" % image.path)
        self.assertEqual(image.find_resources(pecheck.RT_VERSION)[0].lang, 0x0409, "its resource language")
        info = image.version_info()
        self.assertIsNotNone(info, "%s has no version resource (type 16, id 1)" % image.path)
        self.assertEqual(info.fixed["file_version"], VERSION)
        self.assertEqual(info.fixed["product_version"], VERSION)
        self.assertEqual((info.fixed["os"], info.fixed["type"], info.fixed["flags"]), (0x40004, 1, 0),
                         "a released Windows application (VOS_NT_WINDOWS32, VFT_APP, no debug or pre-release flag)")
        self.assertEqual(info.translations, [VERSION_TRANSLATION])
        self.assertEqual(list(info.strings), [VERSION_TABLE])
        self.assertEqual(info.strings[VERSION_TABLE], {
            "CompanyName": "Ostrel",
            "FileDescription": self.description,
            "FileVersion": VERSION_TEXT,
            "InternalName": self.file_name.rsplit(".", 1)[0],
            "LegalCopyright": "Copyright (C) Ostrel",
            "OriginalFilename": self.file_name,
            "ProductName": "Velora",
            "ProductVersion": VERSION_TEXT,
        })
        # The manifest names the same version and the same words.
        root = ET.fromstring(image.manifest().encode("utf-8"))
        identity = [e for e in root if local_name(e.tag) == "assemblyIdentity"][0]
        self.assertEqual(identity.get("version"), ".".join(map(str, VERSION)))
        description = [e for e in root if local_name(e.tag) == "description"][0]
        self.assertEqual(description.text, self.description)

    def test_header_is_i386_gui_pe32_without_timestamp(self):
        image = self.image
        cases = [
            ("machine", image.machine, pecheck.IMAGE_FILE_MACHINE_I386),
            ("subsystem", image.subsystem, pecheck.IMAGE_SUBSYSTEM_WINDOWS_GUI),
            ("optional header magic", image.magic, pecheck.PE32_MAGIC),
            # Reproducible builds: the linker runs with --no-insert-timestamp.
            ("TimeDateStamp", image.timestamp, 0),
        ]
        for field, got, want in cases:
            with self.subTest(field):
                self.assertEqual(got, want, "%s of %s is 0x%x, expected 0x%x"
                                 % (field, image.path, got, want))
        with self.subTest("resource directory timestamps"):
            self.assertEqual(image.resource_dir_timestamps, [],
                             "resource directories of %s carry time stamps %s; the same "
                             "sources must give the same bytes"
                             % (image.path, image.resource_dir_timestamps))

    def test_imports_only_system_dlls(self):
        image = self.image
        dlls = image.imported_dlls(include_delay_loaded=True)
        self.assertIn("kernel32.dll", dlls,
                      "no kernel32.dll among the imports of %s (%s): the import table "
                      "was not read" % (image.path, dlls))
        foreign = []
        for table in (image.imports, image.delay_imports):
            for d in table:
                if pecheck.dll_stem(d.dll) not in ALLOWED_DLLS:
                    names = [pecheck.function_label(f) for f in d.functions]
                    foreign.append("%s (%d functions, e.g. %s)"
                                   % (d.dll, len(names), ", ".join(names[:4])))
        if foreign:
            self.fail("%s loads DLLs that are not allowed:\n  %s\nallowed: %s"
                      % (image.path, "\n  ".join(foreign), ", ".join(sorted(ALLOWED_DLLS))))

    def test_functions_looked_up_at_run_time_are_not_imported(self):
        imported = {pecheck.function_label(f) for table in (self.image.imports, self.image.delay_imports)
                    for d in table for f in d.functions}
        self.assertIn("GetProcAddress", imported, "the import table was not read")
        self.assertEqual(sorted(RUN_TIME_LOOKUPS & imported), [],
                         "%s imports functions it must look up at run time" % self.image.path)

    def test_manifest_requires_administrator_and_common_controls_6(self):
        image = self.image
        found = image.find_resources(pecheck.RT_MANIFEST, 1)
        self.assertEqual(len(found), 1,
                         "%s needs exactly one manifest (type 24, id 1), has %d"
                         % (image.path, len(found)))
        text = image.manifest()
        try:
            root = ET.fromstring(text.encode("utf-8"))
        except ET.ParseError as exc:
            self.fail("manifest of %s is not well-formed XML (Windows refuses to start "
                      "the program): %s\n%s" % (image.path, exc, text))

        problems = []
        levels = [e for e in root.iter() if local_name(e.tag) == "requestedExecutionLevel"]
        if [e.get("level") for e in levels] != ["requireAdministrator"]:
            problems.append("requestedExecutionLevel levels are %s, expected exactly one "
                            "level=\"requireAdministrator\""
                            % [e.get("level") for e in levels])
        elif levels[0].get("uiAccess", "false") != "false":
            problems.append("uiAccess=\"%s\": only a signed program in a secure folder "
                            "may ask for it" % levels[0].get("uiAccess"))

        identities = [e for dep in root.iter() if local_name(dep.tag) == "dependentAssembly"
                      for e in dep if local_name(e.tag) == "assemblyIdentity"]
        controls = [e for e in identities if e.get("name") == COMMON_CONTROLS]
        if len(controls) != 1:
            problems.append("%d dependencies on %s, expected one"
                            % (len(controls), COMMON_CONTROLS))
        else:
            ident = controls[0]
            arch = {pecheck.IMAGE_FILE_MACHINE_I386: ("*", "x86"),
                    pecheck.IMAGE_FILE_MACHINE_AMD64: ("*", "amd64")}.get(image.machine, ("*",))
            # A dependency Windows cannot resolve stops the program with a
            # side-by-side error, so every attribute that selects the
            # assembly must be right, not only the version.
            for attribute, got, allowed in [
                    ("version", ident.get("version"), ("6.0.0.0",)),
                    ("type", ident.get("type"), ("win32",)),
                    ("publicKeyToken", (ident.get("publicKeyToken") or "").lower(),
                     (COMMON_CONTROLS_TOKEN,)),
                    ("processorArchitecture", ident.get("processorArchitecture"), arch)]:
                if got not in allowed:
                    problems.append("%s dependency: %s=%r, expected %s"
                                    % (COMMON_CONTROLS, attribute, got, " or ".join(allowed)))
        if problems:
            self.fail("manifest of %s:\n  %s\n--- manifest ---\n%s"
                      % (image.path, "\n  ".join(problems), text))

    def test_application_icon_group(self):
        image = self.image
        groups = image.icon_groups()
        ids = [g.name for g in groups]
        self.assertIn(APP_ICON_GROUP, ids,
                      "%s has no icon group %d (icon groups: %s)"
                      % (image.path, APP_ICON_GROUP, ids))
        # Explorer shows the first group in the file (names, then the lowest
        # id), so any group ahead of 128 would replace the program's icon.
        self.assertEqual(ids[0], APP_ICON_GROUP,
                         "icon group %r comes before %d, so Explorer shows it as the "
                         "program's icon" % (ids[0], APP_ICON_GROUP))
        copies = [g for g in groups if g.name == APP_ICON_GROUP]
        self.assertEqual(len(copies), 1, "icon group %d exists in %d languages"
                         % (APP_ICON_GROUP, len(copies)))
        entries = copies[0].entries
        self.assertTrue(entries, "icon group %d lists no images" % APP_ICON_GROUP)
        icons = {}
        for r in image.find_resources(pecheck.RT_ICON):
            icons.setdefault(r.name, []).append(r)
        for entry in entries:
            with self.subTest(icon=entry.icon_id):
                found = icons.get(entry.icon_id, [])
                self.assertEqual(len(found), 1,
                                 "icon group %d lists RT_ICON %d, found %d copies"
                                 % (APP_ICON_GROUP, entry.icon_id, len(found)))
                self.assertEqual(found[0].size, entry.bytes_in_res,
                                 "RT_ICON %d is %d bytes, its group entry says %d"
                                 % (entry.icon_id, found[0].size, entry.bytes_in_res))



class CoreChecks(ProgramChecks, unittest.TestCase):
    file_name = "velora_setup.exe"
    description = "Velora Setup"

    @classmethod
    def setUpClass(cls):
        cls.image = setup_image()

    def test_payload_resources_match_payload_files(self):
        destinations = read_payload_list(self)
        folder = env_path(self, "VELORA_PAYLOAD_DIR", want_dir=True)
        expected = {}
        unreadable = []
        for index, destination in enumerate(destinations):
            path = os.path.join(folder, *destination.split("/"))
            if not os.path.isfile(path):
                unreadable.append(path)
            expected[FIRST_PAYLOAD_ID + index] = path
        if unreadable:
            self.fail("files named by VELORA_PAYLOAD_LIST are missing from "
                      "VELORA_PAYLOAD_DIR:\n  %s" % "\n  ".join(unreadable))
        compare_resources(self, self.image, "IVL", expected)

    def test_report_tool_resource_matches_report_tool(self):
        tool = env_path(self, "VELORA_REPORT_TOOL", want_dir=False)
        compare_resources(self, self.image, "EXE", {REPORT_TOOL_ID: tool})


class UninstallerChecks(ProgramChecks, unittest.TestCase):
    """unist000.exe: a program of its own, shipped inside the setup program's payload."""
    file_name = "unist000.exe"
    description = "Velora Uninstall"

    @classmethod
    def setUpClass(cls):
        path = os.environ.get("VELORA_UNINSTALLER_EXE")
        if not path or not os.path.isfile(path):
            raise AssertionError("VELORA_UNINSTALLER_EXE=%r does not name the built unist000.exe" % path)
        cls.image = pecheck.load(path)

    def test_skin_images_and_dialog_templates(self):
        folder = os.path.join(env_path(self, "VELORA_RESOURCES_DIR", want_dir=True), "skin")
        compare_resources(self, self.image, "PNG",
                          {i: os.path.join(folder, "%d.png" % i) for i in UNINSTALLER_PNG_IDS})
        self.assertEqual(sorted(d.name for d in self.image.dialogs()), list(UNINSTALLER_DIALOG_IDS))

    def test_the_payload_carries_it(self):
        destinations = read_payload_list(self)
        folder = env_path(self, "VELORA_PAYLOAD_DIR", want_dir=True)
        self.assertIn(UNINSTALLER_ENTRY, destinations)
        with open(os.path.join(folder, UNINSTALLER_ENTRY), "rb") as carried, open(self.image.path, "rb") as built:
            self.assertEqual(carried.read(), built.read(),
                             "the payload's %s is not the uninstaller of this build" % UNINSTALLER_ENTRY)


class SkinChecks(unittest.TestCase):
    """The skin's images and dialog templates arrive together; until the
    program carries any PNG resource these checks are skipped."""

    @classmethod
    def setUpClass(cls):
        cls.image = setup_image()

    def setUp(self):
        if not self.image.find_resources("PNG"):
            self.skipTest("%s has no PNG resources yet (the skin is not embedded)"
                          % self.image.path)

    def test_skin_images_match_skin_files(self):
        folder = os.path.join(env_path(self, "VELORA_RESOURCES_DIR", want_dir=True), "skin")
        expected = {i: os.path.join(folder, "%d.png" % i) for i in SKIN_PNG_IDS}
        missing = [p for p in expected.values() if not os.path.isfile(p)]
        if missing:
            self.fail("skin files are missing:\n  %s" % "\n  ".join(missing))
        compare_resources(self, self.image, "PNG", expected)

    def test_six_dialog_templates(self):
        image = self.image
        try:
            dialogs = image.dialogs()
        except pecheck.PEFormatError as exc:
            self.fail("a dialog template of %s is damaged: %s" % (image.path, exc))
        listing = ", ".join("%s (%s, %d items)"
                            % (d.name, "DLGTEMPLATEEX" if d.extended else "DLGTEMPLATE",
                               d.item_count) for d in dialogs)
        self.assertEqual(len(dialogs), DIALOG_TEMPLATE_COUNT,
                         "%s has %d dialog templates, expected %d: %s"
                         % (image.path, len(dialogs), DIALOG_TEMPLATE_COUNT, listing))
        names = [d.name for d in dialogs]
        self.assertEqual(len(set(names)), len(names),
                         "a dialog template exists in several languages: %s" % listing)


def main(argv):
    program = unittest.main(module=__name__, argv=argv, exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        return 1
    if result.testsRun and len(result.skipped) == result.testsRun:
        return SKIP_EXIT_CODE
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
