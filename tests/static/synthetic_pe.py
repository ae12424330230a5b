"""Builds small, well-formed PE images for the reader's own tests.

The images carry just what tools/pecheck.py reads: headers, an import and a
delay-import table, and a resource tree.  They are not meant to run.  The
builder returns the offsets of the structures it wrote, so a test can damage
one precisely and check that the reader reports it.
"""

import struct

SECTION_ALIGN = 0x1000
FILE_ALIGN = 0x200
HEADERS_SIZE = 0x200


def _align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


class _SectionWriter:
    def __init__(self, base_rva):
        self.base = base_rva
        self.buf = bytearray()

    def reserve(self, size, align=4):
        self.buf.extend(b"\0" * (_align(len(self.buf), align) - len(self.buf)))
        offset = len(self.buf)
        self.buf.extend(b"\0" * size)
        return offset

    def put(self, data, align=4):
        offset = self.reserve(len(data), align)
        self.buf[offset:offset + len(data)] = data
        return offset

    def patch(self, offset, fmt, *values):
        struct.pack_into(fmt, self.buf, offset, *values)

    def rva(self, offset):
        return self.base + offset


def _resource_sort_key(key):
    # Names come before ids; ids ascend, as the loader's bisection expects.
    return (1, key, "") if isinstance(key, int) else (0, 0, key.upper())


def _utf16_counted(text):
    raw = text.encode("utf-16-le")
    return struct.pack("<H", len(raw) // 2) + raw


class _Image:
    def __init__(self, pe32plus):
        self.pe32plus = pe32plus
        self.thunk = 8 if pe32plus else 4
        self.info = {}

    def write_imports(self, w, imports, delay_imports):
        descriptors = w.reserve(20 * (len(imports) + 1)) if imports else None
        delay = w.reserve(32 * (len(delay_imports) + 1)) if delay_imports else None
        self.info["import_descriptors"] = descriptors
        self.info["delay_descriptors"] = delay
        ordinal_flag = 1 << (8 * self.thunk - 1)
        fmt = "<Q" if self.pe32plus else "<I"

        def thunk_table(dll, functions):
            values = []
            for fn in functions:
                if isinstance(fn, int):
                    values.append(ordinal_flag | fn)
                else:
                    hint_name = struct.pack("<H", 0) + fn.encode("ascii") + b"\0"
                    off = w.put(hint_name, align=2)
                    self.info[("hint_name", dll, fn)] = off
                    values.append(w.rva(off))
            table = w.reserve(self.thunk * (len(values) + 1), align=self.thunk)
            for i, v in enumerate(values):
                w.patch(table + self.thunk * i, fmt, v)
            self.info[("thunks", dll)] = table
            return table

        for i, (dll, functions) in enumerate(imports):
            name = w.put(dll.encode("ascii") + b"\0", align=2)
            self.info[("dll_name", dll)] = name
            lookup = thunk_table(dll, functions)
            iat = w.put(bytes(w.buf[lookup:lookup + self.thunk * (len(functions) + 1)]),
                        align=self.thunk)
            w.patch(descriptors + 20 * i, "<IIIII", w.rva(lookup), 0, 0,
                    w.rva(name), w.rva(iat))
        for i, (dll, functions) in enumerate(delay_imports):
            name = w.put(dll.encode("ascii") + b"\0", align=2)
            self.info[("dll_name", dll)] = name
            lookup = thunk_table(dll, functions)
            iat = w.reserve(self.thunk * (len(functions) + 1), align=self.thunk)
            handle = w.reserve(self.thunk, align=self.thunk)
            w.patch(delay + 32 * i, "<IIIIIIII", 1, w.rva(name), w.rva(handle),
                    w.rva(iat), w.rva(lookup), 0, 0, 0)
        return descriptors, delay

    def write_resources(self, w, tree):
        def directory(level, items, path):
            keys = sorted(items, key=_resource_sort_key)
            named = sum(1 for k in keys if isinstance(k, str))
            off = w.reserve(16 + 8 * len(keys))
            self.info[("dir",) + path] = off
            w.patch(off + 12, "<HH", named, len(keys) - named)
            for i, key in enumerate(keys):
                entry = off + 16 + 8 * i
                self.info[("entry",) + path + (key,)] = entry
                if isinstance(key, str):
                    name_field = 0x80000000 | w.put(_utf16_counted(key), align=2)
                else:
                    name_field = key
                if level < 2:
                    target = 0x80000000 | directory(level + 1, items[key], path + (key,))
                else:
                    target = data_entry(items[key], path + (key,))
                w.patch(entry, "<II", name_field, target)
            return off

        def data_entry(payload, path):
            off = w.reserve(16)
            self.info[("data_entry",) + path] = off
            blob = w.put(payload, align=8) if payload else w.reserve(0, align=8)
            w.patch(off, "<IIII", w.rva(blob), len(payload), 0, 0)
            return off

        directory(0, tree, ())


def build_image(*, machine=0x14C, pe32plus=False, subsystem=2, timestamp=0,
                characteristics=0x0102, imports=(), delay_imports=(), resources=None,
                symbols=0, certificate=b""):
    """Returns (image bytes, info).  resources is {type: {name: {lang: bytes}}}
    with int ids or str names.  info holds the file offsets of the sections
    ("idata_file", "rsrc_file") and section-relative offsets of what was
    written (directories, entries, data entries, names and thunk tables).
    symbols appends a COFF symbol table of that many (blank) records and a
    string table; certificate appends a certificate table after it, as
    signing tools do."""
    img = _Image(pe32plus)
    sections = []
    directories = {}
    rva = SECTION_ALIGN

    if imports or delay_imports:
        w = _SectionWriter(rva)
        descriptors, delay = img.write_imports(w, list(imports), list(delay_imports))
        if descriptors is not None:
            directories[1] = (w.rva(descriptors), 20 * (len(imports) + 1))
        if delay is not None:
            directories[13] = (w.rva(delay), 32 * (len(delay_imports) + 1))
        sections.append((".idata", w))
        rva = _align(rva + len(w.buf), SECTION_ALIGN)
    if resources is not None:
        w = _SectionWriter(rva)
        img.write_resources(w, resources)
        directories[2] = (w.rva(0), len(w.buf))
        sections.append((".rsrc", w))
        rva = _align(rva + len(w.buf), SECTION_ALIGN)

    opt_size = 240 if pe32plus else 224
    out = bytearray(HEADERS_SIZE)
    out[0:2] = b"MZ"
    struct.pack_into("<I", out, 0x3C, 0x40)
    out[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", out, 0x44, machine, len(sections), timestamp,
                     0, 0, opt_size, characteristics)
    opt = 0x58
    struct.pack_into("<H", out, opt, 0x20B if pe32plus else 0x10B)
    if pe32plus:
        struct.pack_into("<Q", out, opt + 24, 0x140000000)
    else:
        struct.pack_into("<I", out, opt + 28, 0x400000)
    struct.pack_into("<II", out, opt + 32, SECTION_ALIGN, FILE_ALIGN)
    struct.pack_into("<II", out, opt + 56, rva, HEADERS_SIZE)
    struct.pack_into("<HH", out, opt + 68, subsystem, 0x0140)
    dirs_at = opt + (112 if pe32plus else 96)
    struct.pack_into("<I", out, dirs_at - 4, 16)
    for index, (d_rva, d_size) in directories.items():
        struct.pack_into("<II", out, dirs_at + 8 * index, d_rva, d_size)

    table = opt + opt_size
    for i, (name, w) in enumerate(sections):
        raw_off = len(out)
        raw_size = _align(len(w.buf), FILE_ALIGN)
        struct.pack_into("<8sIIII", out, table + 40 * i, name.encode("ascii"),
                         len(w.buf), w.base, raw_size, raw_off)
        struct.pack_into("<I", out, table + 40 * i + 36, 0x40000040)
        img.info[name.strip(".") + "_file"] = raw_off
        img.info[name.strip(".") + "_rva"] = w.base
        img.info[name.strip(".") + "_vsize"] = len(w.buf)
        out.extend(w.buf)
        out.extend(b"\0" * (raw_size - len(w.buf)))
    if symbols:
        struct.pack_into("<II", out, 0x4C, len(out), symbols)
        out.extend(b"\0" * (18 * symbols))
        strings = b".debug_info\0.debug_line\0"
        out.extend(struct.pack("<I", 4 + len(strings)) + strings)
    if certificate:
        out.extend(b"\0" * (_align(len(out), 8) - len(out)))
        struct.pack_into("<II", out, dirs_at + 8 * 4, len(out), len(certificate))
        out.extend(certificate)
    return bytes(out), img.info


def dialog_template(*, extended, items, title, font=None, style=0x80000000):
    """Header of a dialog template (items themselves are left out: the
    reader counts them from the header only)."""
    if font:
        style |= 0x40
    if extended:
        out = struct.pack("<HHIIIHhhhh", 1, 0xFFFF, 0, 0, style, items, 0, 0, 200, 100)
    else:
        out = struct.pack("<IIHhhhh", style, 0, items, 0, 0, 200, 100)
    out += b"\0\0" + b"\0\0"                       # no menu, default class
    out += title.encode("utf-16-le") + b"\0\0"
    if font:
        size, face = font
        out += struct.pack("<H", size)
        if extended:
            out += struct.pack("<HBB", 400, 0, 1)
        out += face.encode("utf-16-le") + b"\0\0"
    return out


def icon_group(entries):
    """GRPICONDIR for [(icon id, byte size)]."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    for icon_id, size in entries:
        out += struct.pack("<BBBBHHIH", 32, 32, 0, 0, 1, 32, size, icon_id)
    return out


def _version_node(key, value=b"", value_type=0, value_length=None, children=(), length=None):
    """One node of a version resource; value_length defaults to the value's characters (text) or bytes."""
    body = key.encode("utf-16-le") + b"\0\0"
    body += b"\0" * (_align(6 + len(body), 4) - 6 - len(body))
    body += value
    if value_length is None:
        value_length = len(value) // 2 if value_type == 1 else len(value)
    for child in children:
        body += b"\0" * (_align(6 + len(body), 4) - 6 - len(body))
        body += child
    return struct.pack("<HHH", 6 + len(body) if length is None else length, value_length, value_type) + body


def version_info(*, file_version, product_version, strings, translations, signature=0xFEEF04BD, file_type=1):
    """VS_VERSIONINFO with one fixed part, string tables {key: {name: text}} and a Translation of (lang, cp) pairs."""
    def packed(v):
        return (v[0] << 16 | v[1], v[2] << 16 | v[3])

    fixed = struct.pack("<13I", signature, 0x10000, *packed(file_version), *packed(product_version),
                        0x3F, 0, 0x40004, file_type, 0, 0, 0)
    tables = [_version_node(table, children=[
        _version_node(name, (text + "\0").encode("utf-16-le"), 1) for name, text in entries.items()])
        for table, entries in strings.items()]
    translation = b"".join(struct.pack("<HH", lang, cp) for lang, cp in translations)
    return _version_node("VS_VERSION_INFO", fixed, 0, children=[
        _version_node("StringFileInfo", value_type=1, children=tables),
        _version_node("VarFileInfo", value_type=1, children=[_version_node("Translation", translation, 0)])])
