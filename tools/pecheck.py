#!/usr/bin/env python3
"""Static reader for Windows PE images (PE32 and PE32+).

The shipped 32-bit setup program cannot run on the build machines, so its
headers, imports and resources are checked from the file itself.  Every read
is bounds-checked: a truncated or malformed image raises PEFormatError with
the offset and the structure that did not fit, and every walk is bounded by
the size of the file (the resource tree is guarded against cycles), so no
input can make the reader loop or fail with an unrelated exception.

Library use:
    image = pecheck.load("velora_setup.exe")
    image.machine, image.subsystem, image.imports, image.resources, ...

Command line:
    pecheck.py summary FILE     headers, imports and resources as JSON
    pecheck.py manifest FILE    the manifest text (type 24, id 1)
    pecheck.py version FILE     the version resource (type 16, id 1) as JSON
Exit status: 0 on success, 2 when the file is not a well-formed PE image.
"""

import argparse
import hashlib
import json
import struct
import sys
from collections import namedtuple

IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_FILE_MACHINE_AMD64 = 0x8664
PE32_MAGIC = 0x10B
PE32PLUS_MAGIC = 0x20B
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
IMAGE_SUBSYSTEM_WINDOWS_CUI = 3

RT_ICON = 3
RT_DIALOG = 5
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24

DIR_IMPORT = 1
DIR_RESOURCE = 2
DIR_SECURITY = 4
DIR_DELAY_IMPORT = 13

MACHINE_NAMES = {
    IMAGE_FILE_MACHINE_I386: "i386",
    IMAGE_FILE_MACHINE_AMD64: "amd64",
    0x1C0: "arm",
    0x1C4: "armnt",
    0xAA64: "arm64",
}

SUBSYSTEM_NAMES = {
    1: "native",
    IMAGE_SUBSYSTEM_WINDOWS_GUI: "windows_gui",
    IMAGE_SUBSYSTEM_WINDOWS_CUI: "windows_cui",
    9: "windows_ce_gui",
    10: "efi_application",
}

CHARACTERISTIC_FLAGS = [
    (0x0001, "RELOCS_STRIPPED"),
    (0x0002, "EXECUTABLE_IMAGE"),
    (0x0004, "LINE_NUMS_STRIPPED"),
    (0x0008, "LOCAL_SYMS_STRIPPED"),
    (0x0020, "LARGE_ADDRESS_AWARE"),
    (0x0100, "32BIT_MACHINE"),
    (0x0200, "DEBUG_STRIPPED"),
    (0x0400, "REMOVABLE_RUN_FROM_SWAP"),
    (0x0800, "NET_RUN_FROM_SWAP"),
    (0x1000, "SYSTEM"),
    (0x2000, "DLL"),
    (0x4000, "UP_SYSTEM_ONLY"),
]

DLL_CHARACTERISTIC_FLAGS = [
    (0x0020, "HIGH_ENTROPY_VA"),
    (0x0040, "DYNAMIC_BASE"),
    (0x0080, "FORCE_INTEGRITY"),
    (0x0100, "NX_COMPAT"),
    (0x0200, "NO_ISOLATION"),
    (0x0400, "NO_SEH"),
    (0x0800, "NO_BIND"),
    (0x1000, "APPCONTAINER"),
    (0x2000, "WDM_DRIVER"),
    (0x4000, "GUARD_CF"),
    (0x8000, "TERMINAL_SERVER_AWARE"),
]

RESOURCE_TYPE_NAMES = {
    1: "CURSOR", 2: "BITMAP", 3: "ICON", 4: "MENU", 5: "DIALOG", 6: "STRING",
    7: "FONTDIR", 8: "FONT", 9: "ACCELERATOR", 10: "RCDATA",
    11: "MESSAGETABLE", 12: "GROUP_CURSOR", 14: "GROUP_ICON", 16: "VERSION",
    17: "DLGINCLUDE", 19: "PLUGPLAY", 20: "VXD", 21: "ANICURSOR",
    22: "ANIICON", 23: "HTML", 24: "MANIFEST",
}

# Windows refuses images with more sections than this, so a larger count is
# a damaged header rather than something to walk.
MAX_SECTIONS = 96
# Upper bounds for tables that end with a zero entry; an image larger than
# these is not something a linker writes, and the bound keeps a damaged table
# from being walked entry by entry up to the end of a large section.
MAX_IMPORT_DESCRIPTORS = 4096
MAX_THUNKS_PER_DLL = 65536
MAX_ASCIIZ = 4096
# The whole resource walk is capped too: distinct directories may overlap,
# so the visited set alone would still allow quadratic work on a crafted file.
MAX_RESOURCE_ENTRIES = 1_000_000


class PEFormatError(ValueError):
    """The file is not a well-formed PE image (truncated, damaged, or not PE)."""


Section = namedtuple(
    "Section",
    "name virtual_address virtual_size raw_offset raw_size characteristics")
ImportedFunction = namedtuple("ImportedFunction", "name ordinal hint")
ImportedDll = namedtuple("ImportedDll", "dll functions")
Resource = namedtuple("Resource", "type name lang rva size codepage data")
DialogTemplate = namedtuple(
    "DialogTemplate",
    "name lang extended style ex_style item_count x y cx cy menu window_class "
    "title font_size font_name")
IconGroupEntry = namedtuple(
    "IconGroupEntry",
    "width height color_count reserved planes bit_count bytes_in_res icon_id")
IconGroup = namedtuple("IconGroup", "name lang entries")
# A VS_VERSIONINFO resource: the fixed part (VS_FIXEDFILEINFO) as a dict, the string tables by their key ("040904B0")
# as {name: text}, and the translations as (language, code page) pairs.
VersionInfo = namedtuple("VersionInfo", "fixed strings translations")


def function_label(fn):
    """Name of an imported function, or '#N' for one imported by ordinal."""
    return fn.name if fn.name is not None else "#%d" % fn.ordinal


def dll_stem(dll_name):
    """'KERNEL32.dll' -> 'kernel32': the form used to compare DLL names."""
    lowered = dll_name.lower()
    return lowered[:-4] if lowered.endswith(".dll") else lowered


def resource_key_matches(key, wanted):
    """Resource ids compare as numbers; names compare without regard to case,
    as FindResource does."""
    if isinstance(wanted, int):
        return isinstance(key, int) and key == wanted
    return isinstance(key, str) and key.upper() == wanted.upper()


def _check_range(buf_len, offset, size, what):
    if offset < 0 or size < 0 or offset + size > buf_len:
        raise PEFormatError(
            "%s: needs bytes 0x%x..0x%x but only 0x%x are available"
            % (what, offset, offset + size, buf_len))


class PEImage:
    """A parsed PE image.  Headers, imports and the whole resource tree are
    read in the constructor, so damage to them is reported at load time; the
    contents of dialog, icon-group and manifest resources are read on request."""

    def __init__(self, data, path=None):
        self.data = bytes(data)
        self.path = path
        self._parse_headers()
        self.imports = self._parse_imports()
        self.delay_imports = self._parse_delay_imports()
        self.resource_dir_timestamps = []
        self.resources = self._parse_resources()

    # ---- raw access ------------------------------------------------------

    def _bytes(self, offset, size, what):
        _check_range(len(self.data), offset, size, what)
        return self.data[offset:offset + size]

    def _u16(self, offset, what):
        return struct.unpack_from("<H", self._bytes(offset, 2, what))[0]

    def _u32(self, offset, what):
        return struct.unpack_from("<I", self._bytes(offset, 4, what))[0]

    # ---- headers ---------------------------------------------------------

    def _parse_headers(self):
        if self._bytes(0, 2, "DOS header") != b"MZ":
            raise PEFormatError("no 'MZ' signature at offset 0: not a PE image")
        self.pe_offset = self._u32(0x3C, "DOS header e_lfanew")
        if self._bytes(self.pe_offset, 4, "PE signature") != b"PE\0\0":
            raise PEFormatError(
                "no 'PE\\0\\0' signature at offset 0x%x" % self.pe_offset)

        coff = self.pe_offset + 4
        (self.machine, self.number_of_sections, self.timestamp,
         self.symbol_table_offset, self.number_of_symbols,
         self.optional_header_size, self.characteristics) = struct.unpack_from(
             "<HHIIIHH", self._bytes(coff, 20, "COFF file header"))
        if self.number_of_sections > MAX_SECTIONS:
            raise PEFormatError(
                "COFF header declares %d sections (limit %d)"
                % (self.number_of_sections, MAX_SECTIONS))

        opt = coff + 20
        opt_size = self.optional_header_size
        opt_bytes = self._bytes(opt, opt_size, "optional header")
        if opt_size < 2:
            raise PEFormatError("optional header of %d bytes has no magic" % opt_size)
        self.magic = struct.unpack_from("<H", opt_bytes)[0]
        if self.magic == PE32_MAGIC:
            fixed_size, dirs_at = 96, 96
        elif self.magic == PE32PLUS_MAGIC:
            fixed_size, dirs_at = 112, 112
        else:
            raise PEFormatError("unknown optional header magic 0x%x" % self.magic)
        if opt_size < fixed_size:
            raise PEFormatError(
                "optional header is %d bytes, magic 0x%x needs at least %d"
                % (opt_size, self.magic, fixed_size))

        self.entry_point = struct.unpack_from("<I", opt_bytes, 16)[0]
        if self.magic == PE32_MAGIC:
            self.image_base = struct.unpack_from("<I", opt_bytes, 28)[0]
        else:
            self.image_base = struct.unpack_from("<Q", opt_bytes, 24)[0]
        self.section_alignment, self.file_alignment = struct.unpack_from(
            "<II", opt_bytes, 32)
        self.size_of_image, self.size_of_headers = struct.unpack_from(
            "<II", opt_bytes, 56)
        self.subsystem, self.dll_characteristics = struct.unpack_from(
            "<HH", opt_bytes, 68)
        rva_count = struct.unpack_from("<I", opt_bytes, dirs_at - 4)[0]
        if rva_count > 16 or dirs_at + 8 * rva_count > opt_size:
            raise PEFormatError(
                "optional header declares %d data directories, which do not fit "
                "in its %d bytes" % (rva_count, opt_size))
        self.data_directories = [
            struct.unpack_from("<II", opt_bytes, dirs_at + 8 * i)
            for i in range(rva_count)]

        self.sections = []
        table = opt + opt_size
        for i in range(self.number_of_sections):
            raw = self._bytes(table + 40 * i, 40, "section header %d" % i)
            name = raw[:8].rstrip(b"\0").decode("latin-1")
            vsize, va, raw_size, raw_off = struct.unpack_from("<IIII", raw, 8)
            chars = struct.unpack_from("<I", raw, 36)[0]
            if raw_size:
                _check_range(len(self.data), raw_off, raw_size,
                             "raw data of section %r" % name)
            self.sections.append(Section(name, va, vsize, raw_off, raw_size, chars))
        self._check_trailing_tables()

    def _check_trailing_tables(self):
        """The COFF symbol table and the certificate table are not mapped,
        but they lie at the end of the file, so a file cut short shows first
        there; without this check such a file would pass as whole."""
        if self.symbol_table_offset:
            symbols_size = 18 * self.number_of_symbols
            _check_range(len(self.data), self.symbol_table_offset, symbols_size + 4,
                         "COFF symbol table")
            strings_at = self.symbol_table_offset + symbols_size
            strings_size = self._u32(strings_at, "COFF string table size")
            if strings_size < 4:
                raise PEFormatError("COFF string table size %d is below 4" % strings_size)
            _check_range(len(self.data), strings_at, strings_size, "COFF string table")
        # The certificate table's "RVA" is a file offset.
        cert_offset, cert_size = self.data_directory(DIR_SECURITY)
        if cert_offset or cert_size:
            _check_range(len(self.data), cert_offset, cert_size, "certificate table")

    def data_directory(self, index):
        """(rva, size) of a data directory, (0, 0) when absent."""
        if index < len(self.data_directories):
            return self.data_directories[index]
        return (0, 0)

    # ---- RVA mapping -----------------------------------------------------

    def _rva_span(self, rva):
        """File offset of rva and the number of file-backed bytes that follow
        it inside the same section (or the headers)."""
        for s in self.sections:
            # Bytes past VirtualSize are never mapped; bytes past SizeOfRawData
            # are zero-fill with no file backing.  Only the overlap is readable.
            mapped = s.virtual_size if s.virtual_size else s.raw_size
            backed = min(mapped, s.raw_size)
            if s.virtual_address <= rva < s.virtual_address + max(mapped, 1):
                delta = rva - s.virtual_address
                if delta >= backed:
                    raise PEFormatError(
                        "RVA 0x%x lies in the zero-filled part of section %r "
                        "(no file data)" % (rva, s.name))
                return s.raw_offset + delta, backed - delta
        if rva < self.size_of_headers:
            return rva, min(self.size_of_headers, len(self.data)) - rva
        raise PEFormatError("RVA 0x%x is not inside any section" % rva)

    def rva_to_offset(self, rva, size=0, what="data"):
        """File offset of [rva, rva + size); the range must be file-backed
        and inside one section."""
        offset, available = self._rva_span(rva)
        if size > available:
            raise PEFormatError(
                "%s at RVA 0x%x (%d bytes) runs past the end of its section's "
                "file data (%d bytes left)" % (what, rva, size, available))
        _check_range(len(self.data), offset, size, what)
        return offset

    def read_rva(self, rva, size, what="data"):
        return self._bytes(self.rva_to_offset(rva, size, what), size, what)

    def _asciiz_at_rva(self, rva, what):
        offset, available = self._rva_span(rva)
        limit = min(available, MAX_ASCIIZ)
        chunk = self._bytes(offset, limit, what)
        end = chunk.find(b"\0")
        if end < 0:
            raise PEFormatError(
                "%s at RVA 0x%x has no terminating NUL within %d bytes"
                % (what, rva, limit))
        return chunk[:end].decode("latin-1")

    # ---- imports ---------------------------------------------------------

    def _thunk_list(self, table_rva, dll, what):
        width = 8 if self.magic == PE32PLUS_MAGIC else 4
        ordinal_flag = 1 << (8 * width - 1)
        functions = []
        for i in range(MAX_THUNKS_PER_DLL + 1):
            if i == MAX_THUNKS_PER_DLL:
                raise PEFormatError(
                    "%s of %s is not terminated within %d entries"
                    % (what, dll, MAX_THUNKS_PER_DLL))
            raw = self.read_rva(table_rva + width * i, width,
                                "%s entry %d of %s" % (what, i, dll))
            value = int.from_bytes(raw, "little")
            if value == 0:
                break
            if value & ordinal_flag:
                if value & (ordinal_flag - 1) & ~0xFFFF:
                    raise PEFormatError(
                        "%s entry %d of %s: ordinal import with stray bits 0x%x"
                        % (what, i, dll, value))
                functions.append(ImportedFunction(None, value & 0xFFFF, None))
            else:
                if value > 0x7FFFFFFF:
                    raise PEFormatError(
                        "%s entry %d of %s: name RVA 0x%x out of range"
                        % (what, i, dll, value))
                hint = struct.unpack("<H", self.read_rva(value, 2, "import hint"))[0]
                name = self._asciiz_at_rva(value + 2, "import name in %s" % dll)
                functions.append(ImportedFunction(name, None, hint))
        return tuple(functions)

    def _parse_imports(self):
        rva, size = self.data_directory(DIR_IMPORT)
        if rva == 0 and size == 0:
            return []
        result = []
        for i in range(MAX_IMPORT_DESCRIPTORS + 1):
            if i == MAX_IMPORT_DESCRIPTORS:
                raise PEFormatError("import directory is not terminated within "
                                    "%d descriptors" % MAX_IMPORT_DESCRIPTORS)
            desc = self.read_rva(rva + 20 * i, 20, "import descriptor %d" % i)
            lookup, _stamp, _chain, name_rva, iat = struct.unpack("<IIIII", desc)
            if desc == b"\0" * 20:
                break
            dll = self._asciiz_at_rva(name_rva, "name of import descriptor %d" % i)
            # The lookup table keeps the names after binding overwrote the
            # address table; old linkers leave it out and only the IAT has them.
            table = lookup if lookup else iat
            if table == 0:
                raise PEFormatError("import descriptor %d (%s) has no thunk table"
                                    % (i, dll))
            result.append(ImportedDll(dll.lower(),
                                      self._thunk_list(table, dll, "import table")))
        return result

    def _parse_delay_imports(self):
        rva, size = self.data_directory(DIR_DELAY_IMPORT)
        if rva == 0 and size == 0:
            return []
        result = []
        for i in range(MAX_IMPORT_DESCRIPTORS + 1):
            if i == MAX_IMPORT_DESCRIPTORS:
                raise PEFormatError("delay-import directory is not terminated "
                                    "within %d descriptors" % MAX_IMPORT_DESCRIPTORS)
            desc = self.read_rva(rva + 32 * i, 32, "delay-import descriptor %d" % i)
            if desc == b"\0" * 32:
                break
            attrs, name_ref, _hmod, _iat, int_ref = struct.unpack_from("<IIIII", desc)
            # Descriptors without the RVA flag (attribute bit 0) hold virtual
            # addresses, as the first Microsoft linkers wrote them.
            base = 0 if attrs & 1 else self.image_base
            name_rva, int_rva = name_ref - base, int_ref - base
            if name_rva < 0 or int_rva < 0 or name_ref == 0 or int_ref == 0:
                raise PEFormatError("delay-import descriptor %d has invalid "
                                    "name or name-table address" % i)
            dll = self._asciiz_at_rva(name_rva, "name of delay-import descriptor %d" % i)
            result.append(ImportedDll(dll.lower(),
                                      self._thunk_list(int_rva, dll, "delay-import table")))
        return result

    def imported_dlls(self, include_delay_loaded=True):
        """Lower-cased names of every DLL the image loads through its tables."""
        dlls = [d.dll for d in self.imports]
        if include_delay_loaded:
            dlls += [d.dll for d in self.delay_imports]
        return sorted(set(dlls))

    # ---- resources -------------------------------------------------------

    def _parse_resources(self):
        rva, size = self.data_directory(DIR_RESOURCE)
        if rva == 0 and size == 0:
            return []
        if size < 16:
            raise PEFormatError("resource directory of %d bytes is too small" % size)
        # The directory tables must lie inside the declared resource
        # directory; the data they point at may lie anywhere file-backed.
        base_off = self.rva_to_offset(rva, size, "resource directory")
        walk = _ResourceWalk(self, rva, base_off, size)
        resources = walk.run()
        self.resource_dir_timestamps = sorted(walk.timestamps)
        return resources

    def find_resources(self, rtype, name=None):
        """All resources of a type (and name, when given), in file order.
        Ids compare as numbers, names without regard to case."""
        return [r for r in self.resources
                if resource_key_matches(r.type, rtype)
                and (name is None or resource_key_matches(r.name, name))]

    def resource_ids(self, rtype):
        """Sorted distinct numeric ids of a resource type."""
        return sorted({r.name for r in self.find_resources(rtype)
                       if isinstance(r.name, int)})

    def resource_types(self):
        seen = []
        for r in self.resources:
            if r.type not in seen:
                seen.append(r.type)
        return seen

    # ---- typed resources -------------------------------------------------

    def manifest(self):
        """Text of the application manifest (type 24, id 1), or None."""
        found = self.find_resources(RT_MANIFEST, 1)
        if not found:
            return None
        return decode_text(found[0].data, "manifest")

    def version_info(self):
        """The version resource (type 16, id 1) parsed, or None when there is none."""
        found = self.find_resources(RT_VERSION, 1)
        if not found:
            return None
        return parse_version_info(found[0].data)

    def dialogs(self):
        """Header of every RT_DIALOG template, in resource order."""
        return [parse_dialog_header(r.data, r.name, r.lang)
                for r in self.find_resources(RT_DIALOG)]

    def icon_groups(self):
        return [parse_icon_group(r.data, r.name, r.lang)
                for r in self.find_resources(RT_GROUP_ICON)]

    def icon_group_ids(self):
        return self.resource_ids(RT_GROUP_ICON)

    # ---- summary ---------------------------------------------------------

    def summary(self):
        def flags(value, table):
            return [n for bit, n in table if value & bit]

        def key(k):
            return k if isinstance(k, int) else str(k)

        return {
            "file": self.path,
            "size": len(self.data),
            "machine": "0x%x" % self.machine,
            "machine_name": MACHINE_NAMES.get(self.machine, "unknown"),
            "magic": "0x%x" % self.magic,
            "format": "PE32+" if self.magic == PE32PLUS_MAGIC else "PE32",
            "timestamp": self.timestamp,
            "characteristics": "0x%x" % self.characteristics,
            "characteristics_flags": flags(self.characteristics, CHARACTERISTIC_FLAGS),
            "dll_characteristics": "0x%x" % self.dll_characteristics,
            "dll_characteristics_flags": flags(self.dll_characteristics,
                                               DLL_CHARACTERISTIC_FLAGS),
            "subsystem": self.subsystem,
            "subsystem_name": SUBSYSTEM_NAMES.get(self.subsystem, "unknown"),
            "image_base": "0x%x" % self.image_base,
            "entry_point": "0x%x" % self.entry_point,
            "coff_symbols": self.number_of_symbols,
            "sections": [
                {"name": s.name, "rva": "0x%x" % s.virtual_address,
                 "virtual_size": s.virtual_size, "raw_offset": "0x%x" % s.raw_offset,
                 "raw_size": s.raw_size}
                for s in self.sections],
            "imports": {d.dll: [function_label(f) for f in d.functions]
                        for d in self.imports},
            "delay_imports": {d.dll: [function_label(f) for f in d.functions]
                              for d in self.delay_imports},
            "resource_dir_timestamps": self.resource_dir_timestamps,
            "resources": [
                {"type": key(r.type),
                 "type_name": RESOURCE_TYPE_NAMES.get(r.type) if isinstance(r.type, int)
                 else r.type,
                 "name": key(r.name), "lang": r.lang, "size": r.size,
                 "codepage": r.codepage,
                 "sha256": hashlib.sha256(r.data).hexdigest()}
                for r in self.resources],
            "manifest": self.manifest(),
            "dialogs": [
                {"name": key(d.name), "lang": d.lang, "extended": d.extended,
                 "items": d.item_count, "style": "0x%x" % d.style,
                 "title": d.title, "font": d.font_name}
                for d in self.dialogs()],
            "icon_groups": [key(g.name) for g in self.icon_groups()],
        }


class _ResourceWalk:
    """Walks the three levels of the resource tree (type, name, language).

    Each directory is visited once; a second reference to the same directory
    is reported as a cycle or shared subtree, both of which only a damaged or
    crafted file contains."""

    def __init__(self, image, base_rva, base_off, size):
        self.image = image
        self.base_rva = base_rva
        self.base_off = base_off
        self.size = size
        self.visited = set()
        self.entries_seen = 0
        self.timestamps = set()
        self.out = []

    def _u16(self, rel, what):
        self._in_dir(rel, 2, what)
        return struct.unpack_from("<H", self.image.data, self.base_off + rel)[0]

    def _in_dir(self, rel, size, what):
        if rel < 0 or rel + size > self.size:
            raise PEFormatError(
                "%s at resource offset 0x%x (%d bytes) lies outside the resource "
                "directory of %d bytes" % (what, rel, size, self.size))

    def _name_string(self, rel):
        length = self._u16(rel, "resource name length")
        self._in_dir(rel + 2, 2 * length, "resource name")
        start = self.base_off + rel + 2
        raw = self.image.data[start:start + 2 * length]
        try:
            return raw.decode("utf-16-le")
        except UnicodeDecodeError as exc:
            raise PEFormatError("resource name at offset 0x%x is not valid "
                                "UTF-16: %s" % (rel, exc)) from None

    def run(self):
        self._directory(0, 0, [])
        return self.out

    def _directory(self, rel, level, path):
        where = "resource directory at offset 0x%x" % rel
        if rel in self.visited:
            raise PEFormatError("%s is referenced twice (cycle in the resource "
                                "tree)" % where)
        self.visited.add(rel)
        self._in_dir(rel, 16, where)
        header = self.image.data[self.base_off + rel:self.base_off + rel + 16]
        stamp = struct.unpack_from("<I", header, 4)[0]
        if stamp:
            self.timestamps.add(stamp)
        named, ids = struct.unpack_from("<HH", header, 12)
        count = named + ids
        self._in_dir(rel + 16, 8 * count, "entries of " + where)
        self.entries_seen += count
        if self.entries_seen > MAX_RESOURCE_ENTRIES:
            raise PEFormatError("resource tree has more than %d entries"
                                % MAX_RESOURCE_ENTRIES)

        previous_id = None
        for i in range(count):
            at = self.base_off + rel + 16 + 8 * i
            name_field, data_field = struct.unpack_from("<II", self.image.data, at)
            is_named = bool(name_field & 0x80000000)
            if is_named != (i < named):
                raise PEFormatError(
                    "entry %d of %s: declared %s but holds %s" % (
                        i, where, "a name" if i < named else "an id",
                        "a name" if is_named else "an id"))
            if is_named:
                key = self._name_string(name_field & 0x7FFFFFFF)
            else:
                if name_field > 0xFFFF:
                    raise PEFormatError("entry %d of %s: id 0x%x exceeds 16 bits"
                                        % (i, where, name_field))
                key = name_field
                # FindResource searches the ids by bisection, so an id out of
                # order would make some resources unreachable.
                if previous_id is not None and key <= previous_id:
                    raise PEFormatError(
                        "entry %d of %s: id %d does not follow %d in ascending order"
                        % (i, where, key, previous_id))
                previous_id = key

            points_to_dir = bool(data_field & 0x80000000)
            target = data_field & 0x7FFFFFFF
            if level < 2:
                if not points_to_dir:
                    raise PEFormatError(
                        "entry %d of %s (%s level) points to data, expected a "
                        "subdirectory" % (i, where, ("type", "name")[level]))
                self._directory(target, level + 1, path + [key])
            else:
                if points_to_dir:
                    raise PEFormatError(
                        "entry %d of %s (language level) points to a fourth "
                        "directory level" % (i, where))
                self._data_entry(target, path + [key])

    def _data_entry(self, rel, path):
        self._in_dir(rel, 16, "resource data entry")
        data_rva, size, codepage, _reserved = struct.unpack_from(
            "<IIII", self.image.data, self.base_off + rel)
        rtype, name, lang = path
        what = "resource %s/%s/%s" % (rtype, name, lang)
        if size:
            payload = self.image.read_rva(data_rva, size, what)
        else:
            payload = b""
        self.out.append(Resource(rtype, name, lang, data_rva, size, codepage, payload))


# ---- resource payload parsers ----------------------------------------------

def decode_text(data, what):
    """Text of a resource: BOM-aware, UTF-8 when there is none."""
    try:
        if data.startswith(b"\xef\xbb\xbf"):
            return data[3:].decode("utf-8")
        if data.startswith(b"\xff\xfe"):
            return data[2:].decode("utf-16-le")
        if data.startswith(b"\xfe\xff"):
            return data[2:].decode("utf-16-be")
        return data.decode("utf-8")
    except UnicodeDecodeError as exc:
        raise PEFormatError("%s is not valid text: %s" % (what, exc)) from None


def _sz_or_ord(data, pos, what):
    """A dialog template's menu or class field: none, an ordinal, or a
    NUL-terminated UTF-16 string.  Returns (value, next_pos)."""
    _check_range(len(data), pos, 2, what)
    first = struct.unpack_from("<H", data, pos)[0]
    if first == 0x0000:
        return None, pos + 2
    if first == 0xFFFF:
        _check_range(len(data), pos + 2, 2, what + " ordinal")
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    return _utf16z(data, pos, what)


def _utf16z(data, pos, what):
    end = pos
    while True:
        _check_range(len(data), end, 2, what + " (no terminating NUL)")
        if data[end] == 0 and data[end + 1] == 0:
            break
        end += 2
    try:
        return data[pos:end].decode("utf-16-le"), end + 2
    except UnicodeDecodeError as exc:
        raise PEFormatError("%s is not valid UTF-16: %s" % (what, exc)) from None


DS_SETFONT = 0x40


def parse_dialog_header(data, name=None, lang=None):
    """Header of a DLGTEMPLATE or DLGTEMPLATEEX (items are not parsed)."""
    what = "dialog %s" % (name,)
    try:
        extended = (len(data) >= 4
                    and struct.unpack_from("<HH", data, 0) == (1, 0xFFFF))
        if extended:
            _check_range(len(data), 0, 26, what + " DLGTEMPLATEEX header")
            (_ver, _sig, _help, ex_style, style, items,
             x, y, cx, cy) = struct.unpack_from("<HHIIIHhhhh", data, 0)
            pos = 26
        else:
            _check_range(len(data), 0, 18, what + " DLGTEMPLATE header")
            style, ex_style, items, x, y, cx, cy = struct.unpack_from(
                "<IIHhhhh", data, 0)
            pos = 18
        menu, pos = _sz_or_ord(data, pos, what + " menu")
        window_class, pos = _sz_or_ord(data, pos, what + " class")
        title, pos = _utf16z(data, pos, what + " title")
        font_size = font_name = None
        if style & DS_SETFONT:
            _check_range(len(data), pos, 2, what + " font size")
            font_size = struct.unpack_from("<H", data, pos)[0]
            pos += 6 if extended else 2   # weight, italic and charset follow in EX
            font_name, pos = _utf16z(data, pos, what + " font name")
    except struct.error as exc:
        raise PEFormatError("%s: %s" % (what, exc)) from None
    return DialogTemplate(name, lang, extended, style, ex_style, items,
                          x, y, cx, cy, menu, window_class, title,
                          font_size, font_name)


def parse_icon_group(data, name=None, lang=None):
    """GRPICONDIR of an RT_GROUP_ICON resource."""
    what = "icon group %s" % (name,)
    _check_range(len(data), 0, 6, what + " header")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise PEFormatError("%s: header (%d, %d) is not an icon directory"
                            % (what, reserved, kind))
    _check_range(len(data), 6, 14 * count, what + " entries")
    entries = [IconGroupEntry(*struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i))
               for i in range(count)]
    return IconGroup(name, lang, entries)


VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
# StringFileInfo > string table > string: nothing of a version resource goes deeper.
MAX_VERSION_DEPTH = 3


def _align4(pos):
    return (pos + 3) & ~3


def _version_node(data, pos, end, depth, what):
    """One node of a version resource (wLength, wValueLength, wType, key, value, children) at pos, inside end.
    Returns (key, type, value bytes, children)."""
    _check_range(end, pos, 6, what + " header")
    length, value_length, value_type = struct.unpack_from("<HHH", data, pos)
    if length < 6 or pos + length > end:
        raise PEFormatError("%s at offset %d: length %d does not fit in %d bytes" % (what, pos, length, end - pos))
    if value_type not in (0, 1):
        raise PEFormatError("%s at offset %d: value type %d is neither binary nor text" % (what, pos, value_type))
    node_end = pos + length
    key, at = _utf16z(data[:node_end], pos + 6, what + " key")
    at = _align4(at)
    # A text value counts characters (windres and rc count the terminator), a binary one bytes.
    size = value_length * 2 if value_type == 1 else value_length
    if size:
        _check_range(node_end, at, size, "%s %r value" % (what, key))
    value = data[at:at + size]
    at = _align4(at + size)
    children = []
    while at + 6 <= node_end:
        if depth >= MAX_VERSION_DEPTH:
            raise PEFormatError("%s %r: nested deeper than a version resource goes" % (what, key))
        child = _version_node(data, at, node_end, depth + 1, what)
        children.append(child)
        at = _align4(at + struct.unpack_from("<H", data, at)[0])
    return key, value_type, value, children


def _version_text(value, what):
    try:
        text = value.decode("utf-16-le")
    except UnicodeDecodeError as exc:
        raise PEFormatError("%s is not valid UTF-16: %s" % (what, exc)) from None
    return text.split("\0", 1)[0]


def parse_version_info(data):
    """A VS_VERSIONINFO resource: VersionInfo(fixed, strings, translations)."""
    what = "version resource"
    key, _type, value, children = _version_node(data, 0, len(data), 0, what)
    if key != "VS_VERSION_INFO":
        raise PEFormatError("%s: root key %r is not VS_VERSION_INFO" % (what, key))
    if len(value) != 52:
        raise PEFormatError("%s: VS_FIXEDFILEINFO of %d bytes, expected 52" % (what, len(value)))
    fields = struct.unpack_from("<13I", value, 0)
    if fields[0] != VS_FIXEDFILEINFO_SIGNATURE:
        raise PEFormatError("%s: VS_FIXEDFILEINFO signature 0x%08X" % (what, fields[0]))
    fixed = {
        "struct_version": fields[1],
        "file_version": (fields[2] >> 16, fields[2] & 0xFFFF, fields[3] >> 16, fields[3] & 0xFFFF),
        "product_version": (fields[4] >> 16, fields[4] & 0xFFFF, fields[5] >> 16, fields[5] & 0xFFFF),
        "flags_mask": fields[6], "flags": fields[7], "os": fields[8], "type": fields[9], "subtype": fields[10],
        "date": (fields[11] << 32) | fields[12],
    }
    strings = {}
    translations = []
    for child_key, _t, _v, grandchildren in children:
        if child_key == "StringFileInfo":
            for table_key, _tt, _tv, entries in grandchildren:
                table = strings.setdefault(table_key, {})
                for name, value_type, text, _none in entries:
                    table[name] = _version_text(text, "%s string %r" % (what, name)) if value_type == 1 else text
        elif child_key == "VarFileInfo":
            for var_key, _vt, var_value, _none in grandchildren:
                if var_key != "Translation":
                    continue
                if len(var_value) % 4:
                    raise PEFormatError("%s: Translation of %d bytes is not whole pairs" % (what, len(var_value)))
                translations += [struct.unpack_from("<HH", var_value, i) for i in range(0, len(var_value), 4)]
    return VersionInfo(fixed, strings, translations)


# ---- entry points ----------------------------------------------------------

def load(path):
    with open(path, "rb") as f:
        return PEImage(f.read(), path=str(path))


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="pecheck.py",
        description="Read headers, imports and resources of a PE image.")
    sub = parser.add_subparsers(dest="command", required=True)
    p_summary = sub.add_parser("summary", help="print headers, imports and resources as JSON")
    p_summary.add_argument("exe")
    p_manifest = sub.add_parser("manifest", help="print the manifest text (type 24, id 1)")
    p_manifest.add_argument("exe")
    p_version = sub.add_parser("version", help="print the version resource (type 16, id 1) as JSON")
    p_version.add_argument("exe")
    args = parser.parse_args(argv)

    try:
        image = load(args.exe)
    except OSError as exc:
        print("pecheck: cannot read %s: %s" % (args.exe, exc.strerror), file=sys.stderr)
        return 2
    except PEFormatError as exc:
        print("pecheck: %s: %s" % (args.exe, exc), file=sys.stderr)
        return 2

    try:
        if args.command == "summary":
            json.dump(image.summary(), sys.stdout, indent=2, ensure_ascii=True)
            sys.stdout.write("\n")
        elif args.command == "version":
            info = image.version_info()
            if info is None:
                print("pecheck: %s has no version resource" % args.exe, file=sys.stderr)
                return 1
            json.dump(info._asdict(), sys.stdout, indent=2, ensure_ascii=False)
            sys.stdout.write("\n")
        else:
            text = image.manifest()
            if text is None:
                print("pecheck: %s has no manifest resource" % args.exe, file=sys.stderr)
                return 1
            sys.stdout.write(text)
    except PEFormatError as exc:
        print("pecheck: %s: %s" % (args.exe, exc), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
