#!/usr/bin/env python3
"""Draws the wizard's skin: resources/skin/<id>.png for the PNG resources 201-230 (not 203, 204, 224), and 231, the
uninstaller's small-dialog background.

    python3 tools/make_skin.py [--out DIR] [--preview DIR] [--check] [--check-words]

--out      where the PNGs go (default: resources/skin next to this tool's folder)
--preview  also writes mock-ups of every window and a contact sheet into DIR
--check    only verifies the PNGs already in --out: size, bit depth 8, colour type (6 with alpha, 2 without), no
           interlace, no chunks but IHDR/IDAT/IEND, and for every strip the frame rule below
--check-words  only verifies that the images in --out were drawn with the words of resources/skin_words.inc (the
           record words.txt that drawing them writes) and that this tool draws no words of its own

The words come from resources/skin_words.inc, the table the program names its skinned controls from: what an image
shows and what a screen reader says of it are one entry.

Shapes and text are rasterised by ImageMagick (`magick` or `convert`) into raw RGBA; gradients, compositing and
the PNG encoding are done here, so every file holds exactly IHDR, IDAT and IEND and is the same bytes on every run.
The committed files are these, recompressed without a change of pixels or colour type by tools/recompress_png.py
(which also writes the pixel digests that the skin's Wine test holds them to).

Why the button strips look the way they do: a button paints a frame by blending the strip onto white and then
copying it keyed on white, and it never erases between frames. So half-transparent edges would show as a white
fringe, and a pixel that is transparent in one frame but not in the other would keep the old frame's colour. Each
strip is therefore pre-composited onto the backdrop it sits on (the page background or the small-dialog
background at the button's place): every pixel that either frame covers is opaque in both frames, and every other
pixel is fully transparent.
"""
import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(os.path.dirname(HERE), "src", "resources", "skin")
WORDS_TABLE = os.path.join(os.path.dirname(HERE), "src", "resources", "skin_words.inc")
RESOURCE_IDS = os.path.join(os.path.dirname(HERE), "src", "resources", "resource.h")
WORDS_RECORD = "words.txt"


# ---------------------------------------------------------------------------------------------------------------
# The words of the images: the program's own table.

def load_words(table=WORDS_TABLE, ids=RESOURCE_IDS):
    """{image id: (drawn, read, [line, ...])} from the words table, the ids named as resources/resource.h names
    them."""
    with open(ids, encoding="utf-8") as f:
        numbers = dict(re.findall(r"^#define (IDB_\w+) (\d+)", f.read(), re.M))
    with open(table, encoding="utf-8") as f:
        text = f.read()
    entries = {}
    for name, drawn, read, lines in re.findall(
            r"^\{(IDB_\w+),\s*(true|false),\s*(true|false),\s*\{(.*)\}\},", text, re.M):
        entries[int(numbers[name])] = (drawn == "true", read == "true", re.findall(r'L"((?:[^"\\]|\\.)*)"', lines))
    return entries


WORDS = load_words()

INTERFACE_TEXTS = os.path.join(os.path.dirname(HERE), "src", "resources", "interface_texts.inc")
EDITION = os.path.join(os.path.dirname(HERE), "src", "setup", "edition.h")


def unescape(literal):
    return re.sub(r"\\(.)", lambda m: {"n": "\n"}.get(m.group(1), m.group(1)), literal)


def load_texts(table=INTERFACE_TEXTS, edition=EDITION):
    """{name: text} of the programs' texts, the edition's product name in place of VELORA_PRODUCT."""
    with open(edition, encoding="utf-8") as f:
        product = re.search(r'#define kEditionProductName "([^"]*)"', f.read()).group(1)
    texts = {}
    with open(table, encoding="utf-8") as f:
        for name, parts in re.findall(r"^VELORA_(?:SKIN_)?TEXT\((\w+), (.*)\)$", f.read(), re.M):
            pieces = re.findall(r'L"((?:[^"\\]|\\.)*)"|(VELORA_PRODUCT)', parts)
            texts[name] = "".join(product if macro else unescape(literal) for literal, macro in pieces)
    return texts


TEXTS = load_texts()


def words(pid, line=0):
    """Line `line` of the words image `pid` shows."""
    return WORDS[pid][2][line]


def record_text(entries):
    lines = ["# The words each image was drawn with (tools/make_skin.py writes it; --check-words holds it to",
             "# resources/skin_words.inc)."]
    for pid, (drawn, _, texts) in sorted(entries.items()):
        if drawn:
            lines.append("%d\t%s" % (pid, "\t".join(texts)))
    return "\n".join(lines) + "\n"


def check_words(out_dir, entries=None, source=None):
    """Problems: an image drawn with other words than the table has, or words this tool draws of its own."""
    entries = WORDS if entries is None else entries
    problems = []
    try:
        with open(os.path.join(out_dir, WORDS_RECORD), encoding="utf-8") as f:
            recorded = f.read()
    except OSError:
        return ["%s: no record of the words the images were drawn with" % os.path.join(out_dir, WORDS_RECORD)]
    drawn = {int(line.split("\t")[0]): line.split("\t")[1:] for line in recorded.splitlines()
             if line and not line.startswith("#")}
    wanted = {pid: texts for pid, (is_drawn, _, texts) in entries.items() if is_drawn}
    for pid in sorted(set(drawn) | set(wanted)):
        if drawn.get(pid) != wanted.get(pid):
            problems.append("%d.png was drawn with %s, the table has %s: draw the images again" % (
                pid, drawn.get(pid), wanted.get(pid)))
    if source is None:
        with open(os.path.abspath(__file__), encoding="utf-8") as f:
            source = f.read()
    # Words of its own would be words no control is named by; figures of a picture (the gauge's "12ms") are no
    # words of the interface. The mock-ups draw the programs' texts from resources/interface_texts.inc.
    for number, line in enumerate(source.splitlines(), 1):
        code = line.split("#", 1)[0]
        for literal in re.findall(r'"([^"\n]*)"', code):
            if re.search(r"[\u3000-\u9fff\uff00-\uffef]", literal):
                problems.append("tools/make_skin.py:%d: draws words of its own: %r" % (number, literal))
    return problems

# ---------------------------------------------------------------------------------------------------------------
# The table of images: id -> (width, height, has alpha). Strips are listed with their whole width.
SKIN = {
    201: (550, 400, False),
    202: (220, 35, True),
    205: (60, 20, True),
    206: (408, 66, True),
    207: (60, 20, True),
    208: (26, 13, False),
    209: (160, 24, True),
    210: (311, 32, True),
    211: (152, 32, True),
    212: (288, 48, True),
    213: (500, 15, True),
    214: (100, 25, True),
    215: (300, 150, True),
    216: (144, 26, True),
    217: (144, 26, True),
    218: (5, 13, False),
    219: (1, 13, False),
    220: (5, 13, False),
    221: (20, 13, False),
    222: (20, 13, False),
    223: (20, 13, False),
    225: (306, 93, True),
    226: (470, 170, True),
    227: (240, 120, True),
    228: (144, 26, True),
    229: (144, 26, True),
    230: (144, 26, True),
    231: (300, 150, True),
}

# The two-frame strips (the check box included): both frames must cover exactly the same pixels.
STRIPS = (205, 206, 207, 208, 209, 211, 212, 214, 216, 217, 228, 229, 230)

# Where the pictures sit (client pixels): used to pre-composite button edges and to build the bar pieces.
# The page is light above a dark green footer band. The progress page draws its percentage, "%" and caption in a
# light grey-green (200,225,200), which only reads on a dark ground; the band starts above the digits' tops (about
# y 277) and below the lowest light-page control (the consent check box ends at y 265).
PAGE_FOOTER_TOP = 272
TRACK_AT = (25, 340)
BAR_Y = 341
BAR_LEFT_CAP_X = 26
BAR_RIGHT_CAP_X = 519

# Palette.
GREEN = (31, 170, 89)
GREEN_HI = (46, 196, 110)
GREEN_DK = (18, 120, 62)
INK = (34, 52, 44)
LABEL_LIGHT = (250, 250, 250)  # not pure white: pure white is the transparent key of the buttons
PAGE_TOP = (250, 253, 251)
PAGE_BOTTOM = (234, 244, 238)
FOOT_TOP = (27, 110, 64)
FOOT_BOTTOM = (12, 72, 40)
BORDER = (48, 160, 94)


# ---------------------------------------------------------------------------------------------------------------
# Fonts and ImageMagick.

def find_font(family, style_hint, fallbacks):
    try:
        out = subprocess.run(["fc-list", ":family=" + family, "file", "style"], capture_output=True, text=True,
                             check=False).stdout
    except OSError:
        out = ""
    best = None
    for line in out.splitlines():
        path = line.split(":")[0].strip()
        if not path:
            continue
        if style_hint.lower() in line.lower():
            return path
        best = best or path
    if best:
        return best
    for path in fallbacks:
        if os.path.exists(path):
            return path
    sys.exit("make_skin: font %r not found (install it)" % family)


FONT_CJK = None
FONT_BOLD = None
IM = None


def setup_tools():
    global FONT_CJK, FONT_BOLD, IM
    FONT_CJK = find_font("WenQuanYi Micro Hei", "Regular", ["/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"])
    FONT_BOLD = find_font("DejaVu Sans", "Bold", ["/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"])
    if shutil.which("magick"):
        IM = ["magick"]
    elif shutil.which("convert"):
        IM = ["convert"]
    else:
        sys.exit("make_skin: ImageMagick (magick or convert) is needed")


def im_raw(w, h, args):
    """Runs ImageMagick on a transparent w x h canvas and returns its straight-alpha RGBA bytes."""
    cmd = IM + ["-size", "%dx%d" % (w, h), "xc:none"] + args + ["-depth", "8", "RGBA:-"]
    res = subprocess.run(cmd, capture_output=True, check=False)
    if res.returncode != 0 or len(res.stdout) != w * h * 4:
        sys.exit("make_skin: ImageMagick failed: %s\n%s" % (" ".join(cmd), res.stderr.decode(errors="replace")))
    return res.stdout


def mask(w, h, draws):
    """Coverage (0..255 per pixel) of the given -draw primitives, filled, without stroke."""
    args = ["-fill", "white", "-stroke", "none"]
    for d in draws:
        args += ["-draw", d]
    raw = im_raw(w, h, args)
    return bytearray(raw[3::4])


def stroke_mask(w, h, draws, width):
    args = ["-fill", "none", "-stroke", "white", "-strokewidth", str(width)]
    for d in draws:
        args += ["-draw", d]
    raw = im_raw(w, h, args)
    return bytearray(raw[3::4])


def text_mask(w, h, text, size, x=0, y=0, font=None, gravity="center", bold=0.0):
    """Coverage of a text; with gravity the offset is relative to that anchor, without it (x, y) is the baseline."""
    args = ["-font", font or FONT_CJK, "-pointsize", str(size), "-fill", "white"]
    if bold:
        args += ["-stroke", "white", "-strokewidth", str(bold)]
    else:
        args += ["-stroke", "none"]
    if gravity:
        args += ["-gravity", gravity]
    args += ["-annotate", "%+d%+d" % (x, y), text]
    raw = im_raw(w, h, args)
    return bytearray(raw[3::4])


def blur_mask(w, h, m, sigma):
    """Softens a coverage mask (used for glows and shadows)."""
    cmd = IM + ["-size", "%dx%d" % (w, h), "-depth", "8", "gray:-", "-blur", "0x%s" % sigma, "-depth", "8", "gray:-"]
    res = subprocess.run(cmd, input=bytes(m), capture_output=True, check=False)
    if res.returncode != 0 or len(res.stdout) != w * h:
        sys.exit("make_skin: blur failed: " + res.stderr.decode(errors="replace"))
    return bytearray(res.stdout)


# ---------------------------------------------------------------------------------------------------------------
# A straight-alpha RGBA picture with the few operations the skin needs.

def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v + 0.5)


def mix(c0, c1, t):
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


class Img:
    def __init__(self, w, h, px=None):
        self.w, self.h = w, h
        self.px = px if px is not None else bytearray(w * h * 4)

    def copy(self):
        return Img(self.w, self.h, bytearray(self.px))

    def get(self, x, y):
        i = (y * self.w + x) * 4
        return tuple(self.px[i:i + 4])

    def set(self, x, y, rgba):
        i = (y * self.w + x) * 4
        self.px[i:i + 4] = bytes(clamp(v) for v in rgba)

    def fill(self, colour_at, x0=0, y0=0, x1=None, y1=None):
        """Opaque fill of a rectangle with colour_at(x, y) -> (r, g, b)."""
        x1 = self.w if x1 is None else x1
        y1 = self.h if y1 is None else y1
        for y in range(y0, y1):
            for x in range(x0, x1):
                r, g, b = colour_at(x, y)[:3]
                self.set(x, y, (r, g, b, 255))

    def paint(self, m, colour_at, opacity=1.0, ox=0, oy=0, mw=None):
        """Composites colour_at(x, y) through coverage mask m (of width mw, placed at ox, oy) over the picture."""
        mw = self.w if mw is None else mw
        mh = len(m) // mw
        if not callable(colour_at):
            const = colour_at
            colour_at = lambda x, y: const
        for my in range(mh):
            y = my + oy
            if y < 0 or y >= self.h:
                continue
            for mx in range(mw):
                cov = m[my * mw + mx]
                if not cov:
                    continue
                x = mx + ox
                if x < 0 or x >= self.w:
                    continue
                c = colour_at(x, y)
                a = cov / 255.0 * opacity * (c[3] / 255.0 if len(c) > 3 else 1.0)
                self._over(x, y, c[:3], a)

    def _over(self, x, y, rgb, a):
        i = (y * self.w + x) * 4
        da = self.px[i + 3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for k in range(3):
            self.px[i + k] = clamp((rgb[k] * a + self.px[i + k] * da * (1 - a)) / oa)
        self.px[i + 3] = clamp(oa * 255)

    def over(self, src, ox=0, oy=0):
        for y in range(src.h):
            ty = y + oy
            if ty < 0 or ty >= self.h:
                continue
            for x in range(src.w):
                tx = x + ox
                if tx < 0 or tx >= self.w:
                    continue
                r, g, b, a = src.get(x, y)
                if a:
                    self._over(tx, ty, (r, g, b), a / 255.0)

    def crop(self, x0, y0, w, h):
        out = Img(w, h)
        for y in range(h):
            s = ((y0 + y) * self.w + x0) * 4
            out.px[y * w * 4:(y + 1) * w * 4] = self.px[s:s + w * 4]
        return out

    def append(self, other):
        out = Img(self.w + other.w, self.h)
        for y in range(self.h):
            out.px[y * out.w * 4:y * out.w * 4 + self.w * 4] = self.px[y * self.w * 4:(y + 1) * self.w * 4]
            out.px[y * out.w * 4 + self.w * 4:(y + 1) * out.w * 4] = other.px[y * other.w * 4:(y + 1) * other.w * 4]
        return out

    def opaque_rgb(self):
        """The picture flattened for an image without alpha (it must already be opaque)."""
        out = bytearray()
        for i in range(0, len(self.px), 4):
            out += self.px[i:i + 3]
        return out


# ---------------------------------------------------------------------------------------------------------------
# PNG encoding and decoding (8-bit RGB or RGBA, not interlaced): only what the skin and its checks need.

def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_encode(w, h, data, alpha):
    bpp = 4 if alpha else 3
    stride = w * bpp
    prev = bytearray(stride)
    raw = bytearray()
    for y in range(h):
        row = data[y * stride:(y + 1) * stride]
        cands = []
        sub = bytearray(b - (row[i - bpp] if i >= bpp else 0) & 0xFF for i, b in enumerate(row))
        up = bytearray(b - prev[i] & 0xFF for i, b in enumerate(row))
        avg = bytearray(b - (((row[i - bpp] if i >= bpp else 0) + prev[i]) >> 1) & 0xFF for i, b in enumerate(row))
        pae = bytearray(b - paeth(row[i - bpp] if i >= bpp else 0, prev[i], prev[i - bpp] if i >= bpp else 0) & 0xFF
                        for i, b in enumerate(row))
        for ftype, f in ((0, row), (1, sub), (2, up), (3, avg), (4, pae)):
            cands.append((sum(v if v < 128 else 256 - v for v in f), ftype, f))
        cands.sort(key=lambda c: (c[0], c[1]))
        raw.append(cands[0][1])
        raw += cands[0][2]
        prev = row

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def png_header(blob):
    """(width, height, bit depth, colour type, interlace) from the IHDR, which must be the first chunk."""
    if blob[:8] != b"\x89PNG\r\n\x1a\n" or blob[12:16] != b"IHDR":
        raise ValueError("not a PNG with a leading IHDR")
    w, h, depth, ctype, comp, filt, inter = struct.unpack(">IIBBBBB", blob[16:29])
    if zlib.crc32(blob[12:29]) & 0xFFFFFFFF != struct.unpack(">I", blob[29:33])[0]:
        raise ValueError("IHDR CRC mismatch")
    return w, h, depth, ctype, inter


def png_chunks(blob):
    pos, tags = 8, []
    while pos < len(blob):
        n = struct.unpack(">I", blob[pos:pos + 4])[0]
        tags.append(blob[pos + 4:pos + 8].decode("latin-1"))
        pos += 12 + n
    return tags


def png_decode(blob):
    """Img (RGBA) of an 8-bit RGB or RGBA non-interlaced PNG."""
    w, h, depth, ctype, inter = png_header(blob)
    if depth != 8 or ctype not in (2, 6) or inter:
        raise ValueError("unsupported PNG form")
    pos, idat = 8, b""
    while pos < len(blob):
        n = struct.unpack(">I", blob[pos:pos + 4])[0]
        if blob[pos + 4:pos + 8] == b"IDAT":
            idat += blob[pos + 8:pos + 8 + n]
        pos += 12 + n
    raw = zlib.decompress(idat)
    bpp = 4 if ctype == 6 else 3
    stride = w * bpp
    prev = bytearray(stride)
    img = Img(w, h)
    for y in range(h):
        ft = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ft == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ft == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ft == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif ft == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 0xFF
        for x in range(w):
            p = line[x * bpp:(x + 1) * bpp]
            img.set(x, y, (p[0], p[1], p[2], p[3] if bpp == 4 else 255))
        prev = line
    return img


# ---------------------------------------------------------------------------------------------------------------
# Shared drawing pieces.

def rrect(x0, y0, x1, y1, r):
    return "roundrectangle %s,%s %s,%s %s,%s" % (x0, y0, x1, y1, r, r)


def vgrad(c0, c1, y0, y1):
    span = max(1, y1 - y0)
    return lambda x, y: mix(c0, c1, min(1.0, max(0.0, (y - y0) / span)))


def emblem(size):
    """The product mark: a green rounded square with a white "V" made of two speed strokes (as in the icon)."""
    img = Img(size, size)
    s = size / 30.0
    body = mask(size, size, [rrect(0.5, 0.5, size - 1.5, size - 1.5, 6.5 * s)])
    img.paint(body, vgrad((60, 206, 120), (16, 128, 66), 0, size))
    shine = mask(size, size, ["ellipse %s,%s %s,%s 0,360" % (size * 0.5, -size * 0.25, size * 0.75, size * 0.55)])
    img.paint(bytearray(min(a, b) for a, b in zip(shine, body)), (255, 255, 255), 0.16)
    pts = ((7.5, 8), (11.6, 8), (15, 17.6), (19.6, 8), (23.8, 8), (17.1, 23), (12.9, 23))
    v = mask(size, size, ["polygon " + " ".join("%s,%s" % (x * s, y * s) for x, y in pts)])
    img.paint(v, (250, 252, 250))
    return img


# ---------------------------------------------------------------------------------------------------------------
# 201: the page background.

def make_201():
    w, h = 550, 400
    img = Img(w, h)
    foot = PAGE_FOOTER_TOP

    def page(x, y):
        if y < foot:
            c = mix(PAGE_TOP, PAGE_BOTTOM, y / foot)
            # a soft light-green glow towards the upper right
            d = math.hypot((x - 470) / 260.0, (y - 40) / 170.0)
            return mix(c, (226, 244, 232), max(0.0, 1 - d) * 0.55)
        t = (y - foot) / (h - foot)
        c = mix(FOOT_TOP, FOOT_BOTTOM, t)
        d = math.hypot((x - 120) / 330.0, (y - foot - 10) / 120.0)
        return mix(c, (38, 130, 78), max(0.0, 1 - d) * 0.45)

    img.fill(page)
    # Faint speed lines in the empty upper right of the pages.
    lines = []
    for i, (y, x0, x1) in enumerate(((58, 330, 540), (70, 380, 540), (82, 300, 540), (94, 420, 540))):
        lines.append("line %d,%d %d,%d" % (x0, y, x1, y - 18))
    img.paint(stroke_mask(w, h, lines, 1.2), (120, 200, 150), 0.22)
    # and fainter ones in the footer, above the bar and the links
    lines = ["line %d,%d %d,%d" % (x0, y, 540, y - 14) for y, x0 in ((300, 360), (312, 410), (324, 330))]
    img.paint(stroke_mask(w, h, lines, 1.2), (110, 200, 140), 0.13)
    # The footer's upper edge: a thin light line with a soft shadow on the page above it.
    shadow = bytearray(w * 6)
    for y in range(6):
        for x in range(w):
            shadow[y * w + x] = int(40 * (y + 1) / 6)
    img.paint(shadow, (60, 110, 80), 1.0, 0, foot - 6, w)
    edge = bytearray([255] * w)
    img.paint(edge, (86, 190, 124), 1.0, 0, foot, w)
    img.paint(edge, (40, 140, 84), 1.0, 0, foot + 1, w)
    # The thin border around the window.
    border = stroke_mask(w, h, ["rectangle 0.5,0.5 %s,%s" % (w - 1.5, h - 1.5)], 1)
    img.paint(border, BORDER)
    for y in range(h):
        for x in range(w):
            r, g, b, a = img.get(x, y)
            if (r, g, b) == (255, 255, 255):
                img.set(x, y, (254, 254, 254, 255))
    return img


# ---------------------------------------------------------------------------------------------------------------
# 215: the small dialogs' background; 231: the same for the uninstaller, titled for it; 225: the finish notice.

def cut_corners(img, top, bottom, colour):
    """Clears the pixels that the window region cuts away, leaving the border colour in them."""
    w, h = img.w, img.h
    for (cx, cy), depth in (((0, 0), top), ((1, 0), top), ((0, 1), bottom), ((1, 1), bottom)):
        for y in range(depth):
            for x in range(depth - y):
                px = x if cx == 0 else w - 1 - x
                py = y if cy == 0 else h - 1 - y
                img.set(px, py, colour + (0,))


def make_215(pid=215):
    w, h = 300, 150
    img = Img(w, h)
    img.fill(vgrad((251, 253, 252), (238, 246, 241), 0, h))
    strip = 21
    img.fill(vgrad((46, 186, 104), (26, 150, 82), 0, strip), 0, 0, w, strip)
    img.paint(bytearray([255] * w), (120, 214, 156), 0.8, 0, 0, w)
    img.paint(bytearray([255] * w), (18, 118, 62), 1.0, 0, strip, w)
    img.paint(bytearray([255] * w), (214, 236, 222), 1.0, 0, strip + 1, w)
    em = emblem(15)
    img.over(em, 7, 3)
    t = text_mask(w, strip, words(pid, 0), 11, 28, 15, FONT_BOLD, gravity=None)
    img.paint(t, (248, 252, 249), 1.0, 0, 0, w)
    t = text_mask(w, strip, words(pid, 1), 11, 74, 15, gravity=None)
    img.paint(t, (214, 242, 224), 1.0, 0, 0, w)
    border = stroke_mask(w, h, [rrect(0.5, 0.5, w - 1.5, h - 1.5, 3)], 1)
    img.paint(border, BORDER)
    cut_corners(img, 2, 3, BORDER)
    return img


def make_225():
    w, h = 306, 93
    img = Img(w, h)
    img.fill(vgrad((40, 45, 49), (16, 18, 20), 0, h))
    img.paint(bytearray([255] * w), (84, 92, 98), 1.0, 0, 1, w)
    # check mark in a green disc
    disc = mask(w, h, ["circle 46,46 46,20"])
    img.paint(blur_mask(w, h, disc, 4), (40, 200, 110), 0.45)
    img.paint(disc, vgrad((70, 214, 128), (22, 150, 76), 20, 72))
    tick = stroke_mask(w, h, ["polyline 33,47 43,57 60,36"], 5.5)
    img.paint(tick, (250, 252, 250))
    t = text_mask(w, h, words(225, 0), 25, 86, 48, gravity=None, bold=0.6)
    img.paint(t, (250, 250, 250))
    t = text_mask(w, h, words(225, 1), 13, 88, 71, gravity=None)
    img.paint(t, (150, 226, 176))
    border = stroke_mask(w, h, [rrect(0.5, 0.5, w - 1.5, h - 1.5, 2.5)], 1)
    img.paint(border, (60, 190, 112))
    cut_corners(img, 2, 2, (60, 190, 112))
    return img


# ---------------------------------------------------------------------------------------------------------------
# 202 logo, 226 banner, 227 notice picture (blended with real alpha onto the page background).

def make_202():
    w, h = 220, 35
    img = Img(w, h)
    img.over(emblem(31), 1, 2)
    t = text_mask(w, h, words(202, 0), 23, 40, 26, FONT_BOLD, gravity=None)
    img.paint(t, (24, 66, 44))
    bar = mask(w, h, ["rectangle 131,10 132,27"])
    img.paint(bar, (150, 196, 168))
    t = text_mask(w, h, words(202, 1), 13, 139, 24, gravity=None)
    img.paint(t, GREEN_DK)
    return img


def make_226():
    w, h = 470, 170
    img = Img(w, h)
    ch = 152  # the card; the rows below it stay clear of the footer's edge
    card = mask(w, h, [rrect(0.5, 0.5, w - 1.5, ch - 1.5, 12)])
    shadow = blur_mask(w, h, mask(w, h, [rrect(4, 6, w - 5, ch + 1, 12)]), 3)
    img.paint(shadow, (20, 80, 50), 0.30)
    layer = Img(w, h)

    def bg(x, y):
        t = min(1.0, max(0.0, (x / w) * 0.6 + (y / ch) * 0.4))
        return mix((48, 190, 108), (14, 112, 70), t)

    layer.paint(card, bg)
    # glow behind the speed graphic
    glow = blur_mask(w, h, mask(w, h, ["ellipse 360,80 90,60 0,360"]), 18)
    layer.paint(bytearray(min(a, b) for a, b in zip(glow, card)), (170, 255, 200), 0.35)
    # speed lines: streaks running into a double chevron
    streaks = []
    for y, x0, x1, wd in ((38, 238, 330, 3), (56, 200, 318, 4), (74, 260, 342, 3), (92, 214, 326, 5),
                          (110, 250, 318, 3), (126, 290, 340, 2)):
        streaks.append((y, x0, x1, wd))
    for y, x0, x1, wd in streaks:
        m = mask(w, h, [rrect(x0, y - wd / 2.0, x1, y + wd / 2.0, wd / 2.0)])
        layer.paint(m, lambda x, yy, x0=x0, x1=x1: (235, 255, 240, clamp(40 + 200 * (x - x0) / (x1 - x0))))
    chev = mask(w, h, [
        "polygon 350,36 380,36 424,82 380,128 350,128 394,82",
        "polygon 404,48 424,48 458,82 424,116 404,116 438,82"])
    layer.paint(chev, vgrad((250, 252, 250), (200, 246, 214), 36, 128))
    # text
    t = text_mask(w, h, words(226, 0), 36, 28, 70, FONT_BOLD, gravity=None)
    layer.paint(t, (250, 252, 250))
    t = text_mask(w, h, words(226, 1), 32, 28, 112, gravity=None, bold=0.8)
    layer.paint(t, (250, 252, 250))
    t = text_mask(w, h, words(226, 2), 13, 30, 138, gravity=None)
    layer.paint(t, (200, 240, 214))
    # inner rim light
    rim = stroke_mask(w, h, [rrect(1, 1, w - 2, ch - 2, 11.5)], 1)
    layer.paint(bytearray(min(a, b) for a, b in zip(rim, card)), (255, 255, 255), 0.25)
    # clip everything to the card
    for i in range(w * h):
        layer.px[i * 4 + 3] = layer.px[i * 4 + 3] * card[i] // 255
    img.over(layer)
    return img


def make_227():
    w, h = 240, 120
    img = Img(w, h)
    ch = 96
    shadow = blur_mask(w, h, mask(w, h, [rrect(3, 4, w - 4, ch + 1, 10)]), 2.5)
    img.paint(shadow, (30, 90, 60), 0.22)
    card = mask(w, h, [rrect(0.5, 0.5, w - 1.5, ch - 1.5, 10)])
    img.paint(card, vgrad((253, 254, 253), (236, 247, 240), 0, ch))
    rim = stroke_mask(w, h, [rrect(0.5, 0.5, w - 1.5, ch - 1.5, 10)], 1)
    img.paint(rim, (176, 220, 192))
    # a speedometer: ring, green arc, ticks and needle
    cx, cy, r = 52, 56, 34
    ring = stroke_mask(w, h, ["arc %d,%d %d,%d 135,405" % (cx - r, cy - r, cx + r, cy + r)], 7)
    img.paint(ring, (220, 234, 226))
    arc = stroke_mask(w, h, ["arc %d,%d %d,%d 135,330" % (cx - r, cy - r, cx + r, cy + r)], 7)
    img.paint(arc, lambda x, y: mix((120, 220, 150), (20, 150, 76), min(1.0, max(0.0, (x - 18) / 70.0))))
    ticks = []
    for k in range(7):
        ang = math.radians(135 + k * 45)
        ticks.append("line %.2f,%.2f %.2f,%.2f" % (cx + (r - 12) * math.cos(ang), cy + (r - 12) * math.sin(ang),
                                                   cx + (r - 8) * math.cos(ang), cy + (r - 8) * math.sin(ang)))
    img.paint(stroke_mask(w, h, ticks, 1.5), (150, 176, 162))
    ang = math.radians(300)
    needle = mask(w, h, ["polygon %.2f,%.2f %.2f,%.2f %.2f,%.2f" % (
        cx + 26 * math.cos(ang), cy + 26 * math.sin(ang),
        cx + 4 * math.cos(ang + math.pi / 2), cy + 4 * math.sin(ang + math.pi / 2),
        cx + 4 * math.cos(ang - math.pi / 2), cy + 4 * math.sin(ang - math.pi / 2)),
        "circle %d,%d %d,%d" % (cx, cy, cx + 5, cy)])
    img.paint(needle, (30, 60, 44))
    t = text_mask(w, h, "12ms", 11, cx - 14, cy + 24, FONT_BOLD, gravity=None)
    img.paint(t, GREEN_DK)
    # text
    t = text_mask(w, h, words(227, 0), 21, 102, 40, gravity=None, bold=0.5)
    img.paint(t, (28, 64, 44))
    t = text_mask(w, h, words(227, 1), 21, 102, 68, gravity=None, bold=0.5)
    img.paint(t, GREEN)
    t = text_mask(w, h, words(227, 2), 11, 103, 87, gravity=None)
    img.paint(t, (118, 140, 128))
    return img


# ---------------------------------------------------------------------------------------------------------------
# 210 path-field frame, 213 progress track and the bar pieces 218-223.

def make_210():
    w, h = 311, 32
    img = Img(w, h)
    # Left corners rounded, right edge square: the change-directory button continues the field at x 421.
    body = mask(w, h, [rrect(0.5, 0.5, w + 8, h - 1.5, 4)])
    img.paint(body, (255, 255, 255))
    img.paint(bytearray([255] * (w - 2)), (234, 242, 237), 1.0, 1, 1, w - 2)
    edge = stroke_mask(w, h, [rrect(0.5, 0.5, w + 8, h - 1.5, 4)], 1)
    img.paint(edge, (150, 200, 170))
    return img


def make_213():
    w, h = 500, 15
    img = Img(w, h)
    outer = mask(w, h, [rrect(0.5, 0.5, w - 1.5, h - 1.5, 7)])
    img.paint(outer, (110, 200, 140), 0.55)
    inner = mask(w, h, [rrect(1, 1, w - 2, h - 2, 6.5)])
    img.paint(inner, lambda x, y: mix((4, 40, 22), (10, 58, 32), y / 14.0))
    return img


def fill_colour(y):
    """The bar's filled colour in row y (0..12)."""
    top, mid, bot = (150, 236, 160), (44, 196, 100), (22, 146, 70)
    return mix(top, mid, y / 5.0) if y < 5 else mix(mid, bot, (y - 5) / 7.0)


def bar_pieces(page, track):
    """218, 219, 220 and the head frames 221-223, matched to the track as it shows on the page."""
    tx, ty = TRACK_AT
    back = page.crop(tx, ty, track.w, track.h)
    back.over(track)

    def groove(x, y):  # page colour under the bar at client (x, y)
        return back.get(x - tx, y - ty)[:3]

    pieces = {}
    # fill column
    col = Img(1, 13)
    col.fill(lambda x, y: fill_colour(y))
    pieces[219] = col

    def cap(x_at, left):
        # an elliptical end, 5 px across, 6.5 px high
        c = Img(5, 13)
        for y in range(13):
            for x in range(5):
                cov = 0.0
                for sy in range(4):
                    for sx in range(4):
                        px = x + (sx + 0.5) / 4
                        py = y + (sy + 0.5) / 4
                        dx = (5 - px) / 5.0 if left else px / 5.0
                        dy = (py - 6.5) / 6.5
                        if dx * dx + dy * dy <= 1.0:
                            cov += 1 / 16.0
                c.set(x, y, mix(groove(x_at + x, BAR_Y + y), fill_colour(y), cov) + (255,))
        return c

    pieces[218] = cap(BAR_LEFT_CAP_X, True)
    pieces[220] = cap(BAR_RIGHT_CAP_X, False)
    # The head: the fill, a glowing rounded tip, then the groove. A soft shine runs forward from frame to frame
    # and the tip pulses, so the three frames read as motion while the head stands still.
    mid_x = tx + 250
    for n, (shine_x, pulse) in enumerate(((3.5, 0.80), (7.5, 0.92), (11.0, 1.0))):
        hd = Img(20, 13)
        for y in range(13):
            for x in range(20):
                cov = 0.0
                for sy in range(4):
                    for sx in range(4):
                        px = x + (sx + 0.5) / 4
                        py = y + (sy + 0.5) / 4
                        dx = max(0.0, px - 10.0) / 5.5
                        dy = (py - 6.5) / 6.5
                        if dx * dx + dy * dy <= 1.0:
                            cov += 1 / 16.0
                cx = x + 0.5
                c = mix(groove(mid_x, BAR_Y + y), fill_colour(y), cov)
                # halo around the tip, reaching into the groove
                halo = math.exp(-((cx - 15.0) ** 2) / 14.0 - ((y + 0.5 - 6.5) ** 2) / 22.0)
                c = mix(c, (120, 240, 150), 0.55 * halo * pulse * (1 - cov))
                # the bright core of the tip
                core = math.exp(-((cx - 13.5) ** 2) / 5.0 - ((y + 0.5 - 6.0) ** 2) / 12.0) * cov
                c = mix(c, (226, 255, 226), 0.9 * core * pulse)
                # the shine travelling inside the fill
                sh = math.exp(-((cx - shine_x) ** 2) / 6.0 - ((y + 0.5 - 5.0) ** 2) / 10.0) * cov
                c = mix(c, (200, 255, 205), 0.45 * sh)
                hd.set(x, y, c + (255,))
        pieces[221 + n] = hd
    return pieces


# ---------------------------------------------------------------------------------------------------------------
# The button strips.

def unify_strip(frames, backdrop):
    """Pre-composites the frames onto their backdrop and makes the opaque area the same in every frame."""
    w, h = frames[0].w, frames[0].h
    covered = [any(f.px[(i * 4) + 3] for f in frames) for i in range(w * h)]
    out = []
    for f in frames:
        o = Img(w, h)
        for i in range(w * h):
            if not covered[i]:
                continue  # stays (0, 0, 0, 0): white after the blend, so the page shows through
            x, y = i % w, i // w
            r, g, b, _ = backdrop.get(x, y)
            a = f.px[i * 4 + 3] / 255.0
            c = [f.px[i * 4 + k] * a + (r, g, b)[k] * (1 - a) for k in range(3)]
            c = [clamp(v) for v in c]
            if c == [255, 255, 255]:
                c = [254, 254, 254]
            o.set(x, y, (c[0], c[1], c[2], 255))
        out.append(o)
    strip = out[0]
    for o in out[1:]:
        strip = strip.append(o)
    return strip


PRIMARY = {"top": (64, 204, 120), "bottom": (26, 156, 80), "edge": (18, 128, 64),
           "top_hi": (86, 222, 140), "bottom_hi": (36, 178, 94), "edge_hi": (22, 146, 74)}


def primary_face(w, h, box, r, hi, label, size, glow=True, bold=0.4, label_dy=0, icon=None, corners=None):
    x0, y0, x1, y1 = box
    f = Img(w, h)
    shape = corners or [rrect(x0 + 0.5, y0 + 0.5, x1 - 0.5, y1 - 0.5, r)]
    body = mask(w, h, shape)
    if hi and glow:
        f.paint(blur_mask(w, h, body, 2.0), (60, 220, 120), 0.55)
    elif glow:
        f.paint(blur_mask(w, h, body, 1.2), (20, 90, 50), 0.16)
    top = PRIMARY["top_hi" if hi else "top"]
    bot = PRIMARY["bottom_hi" if hi else "bottom"]
    f.paint(body, vgrad(top, bot, y0, y1))
    sheen = mask(w, h, [rrect(x0 + 1.5, y0 + 1.5, x1 - 1.5, y0 + (y1 - y0) * 0.48, max(1, r - 1))])
    f.paint(bytearray(min(a, b) for a, b in zip(sheen, body)), (255, 255, 255), 0.10)
    edge = stroke_mask(w, h, shape, 1)
    f.paint(edge, PRIMARY["edge_hi" if hi else "edge"])
    hl = stroke_mask(w, h, [rrect(x0 + 1.5, y0 + 1.5, x1 - 1.5, y1 - 1.5, max(1, r - 1))], 1)
    f.paint(bytearray(min(a, b, 255) for a, b in zip(hl, mask(w, h, [rrect(0, y0, w, y0 + 3, 0)]))),
            (255, 255, 255), 0.35)
    cx = (x0 + x1) // 2 - w // 2
    cy = (y0 + y1) // 2 - h // 2 + label_dy
    if icon:
        icon_mask, icon_w = icon
        t = text_mask(w, h, label, size, cx + icon_w // 2, cy, bold=bold)
        shadow = text_mask(w, h, label, size, cx + icon_w // 2, cy + 1, bold=bold)
    else:
        t = text_mask(w, h, label, size, cx, cy, bold=bold)
        shadow = text_mask(w, h, label, size, cx, cy + 1, bold=bold)
    f.paint(shadow, (10, 90, 40), 0.35)
    f.paint(t, LABEL_LIGHT)
    if icon:
        f.paint(icon_mask, LABEL_LIGHT)
    return f


def secondary_face(w, h, box, r, hi, label, size, bold=0.3):
    x0, y0, x1, y1 = box
    f = Img(w, h)
    body = mask(w, h, [rrect(x0 + 0.5, y0 + 0.5, x1 - 0.5, y1 - 0.5, r)])
    if hi:
        f.paint(blur_mask(w, h, body, 2.0), (60, 220, 120), 0.35)
    f.paint(body, vgrad((250, 253, 251), (230, 241, 234), y0, y1) if not hi else
            vgrad((240, 252, 244), (218, 242, 226), y0, y1))
    edge = stroke_mask(w, h, [rrect(x0 + 0.5, y0 + 0.5, x1 - 0.5, y1 - 0.5, r)], 1)
    f.paint(edge, (150, 196, 168) if not hi else GREEN)
    t = text_mask(w, h, label, size, (x0 + x1) // 2 - w // 2, (y0 + y1) // 2 - h // 2, bold=bold)
    f.paint(t, (40, 96, 62) if not hi else GREEN_DK)
    return f


def backdrop_at(surface, x, y, w, h):
    return surface.crop(x, y, w, h)


def make_buttons(page, dialog):
    out = {}
    # 206 one-click install, 204x66 at (300,170)
    w, h = 204, 66
    bolt = mask(w, h, ["polygon 51,18 37,36 46,36 41,49 57,29 48,29 54,18"])
    frames = [primary_face(w, h, (3, 3, w - 3, h - 3), 8, hi, words(206), 26, bold=0.7, icon=(bolt, 30))
              for hi in (False, True)]
    out[206] = unify_strip(frames, backdrop_at(page, 300, 170, w, h))
    # 212 install now, 144x48 at (350,230); kept within its top rows, clear of the footer's edge at 272
    w, h = 144, 48
    frames = [primary_face(w, h, (2, 2, w - 2, 37), 6, hi, words(212), 17, bold=0.4) for hi in (False, True)]
    out[212] = unify_strip(frames, backdrop_at(page, 350, 230, w, h))
    # 211 change directory, 76x32 at (421,145): joins the path frame on its left
    w, h = 76, 32
    frames = []
    for hi in (False, True):
        shape = [rrect(-8, 0.5, w - 1.5, h - 1.5, 4)]
        frames.append(primary_face(w, h, (0, 0, w, h), 4, hi, words(211), 13, glow=False, bold=0,
                                   corners=shape))
    out[211] = unify_strip(frames, backdrop_at(page, 421, 145, w, h))
    # 205 close and 207 minimise, 30x20 at (510,13) and (480,13)
    for pid, x_at, glyph in ((205, 510, ["line 10.5,5.5 19.5,14.5", "line 19.5,5.5 10.5,14.5"]),
                             (207, 480, ["line 10,10.5 20,10.5"])):
        w, h = 30, 20
        frames = []
        for hi in (False, True):
            f = Img(w, h)
            if hi:
                f.paint(mask(w, h, [rrect(1.5, 0.5, w - 2.5, h - 1.5, 4)]), (222, 243, 230))
            f.paint(stroke_mask(w, h, glyph, 1.8), GREEN if hi else (128, 140, 134))
            frames.append(f)
        out[pid] = unify_strip(frames, backdrop_at(page, x_at, 13, w, h))
    # 209 custom-install link, 80x24 at (450,360), on the footer
    w, h = 80, 24
    frames = []
    for hi in (False, True):
        f = Img(w, h)
        t = text_mask(w, h, words(209), 13, -5, -1)
        f.paint(t, (206, 234, 216) if not hi else LABEL_LIGHT)
        arrow = stroke_mask(w, h, ["polyline 71,8 75,12 71,16"], 1.5)
        f.paint(arrow, (206, 234, 216) if not hi else (120, 236, 160))
        if hi:
            f.paint(mask(w, h, ["rectangle 7,19 68,19"]), (120, 236, 160))
        frames.append(f)
    out[209] = unify_strip(frames, backdrop_at(page, 450, 360, w, h))
    # 214 back, 50x25 at (20,360), on the footer; its last row is never shown, so it stays empty
    w, h = 50, 25
    frames = []
    for hi in (False, True):
        f = Img(w, h)
        shape = [rrect(0.5, 0.5, w - 1.5, 22.5, 11.5)]
        if hi:
            f.paint(mask(w, h, shape), vgrad((70, 214, 128), (32, 170, 90), 0, 23))
        else:
            f.paint(mask(w, h, shape), (255, 255, 255), 0.08)
        f.paint(stroke_mask(w, h, shape, 1), (130, 214, 160) if not hi else (150, 240, 180))
        arrow = stroke_mask(w, h, ["polyline 14,7.5 10,11.5 14,15.5"], 1.5)
        t = text_mask(w, h, words(214), 12, 5, -1)
        f.paint(arrow, (214, 240, 222) if not hi else LABEL_LIGHT)
        f.paint(t, (214, 240, 222) if not hi else LABEL_LIGHT)
        frames.append(f)
    out[214] = unify_strip(frames, backdrop_at(page, 20, 360, w, h))
    # the small dialogs' buttons, 72x26, on 215
    for pid, primary, at in ((217, True, (70, 80)), (216, False, (160, 80)), (228, True, (70, 100)),
                             (229, False, (160, 100)), (230, True, (114, 100))):
        label = words(pid)
        w, h = 72, 26
        frames = []
        for hi in (False, True):
            if primary:
                frames.append(primary_face(w, h, (1, 1, w - 1, h - 1), 4, hi, label, 13, glow=False, bold=0))
            else:
                frames.append(secondary_face(w, h, (1, 1, w - 1, h - 1), 4, hi, label, 13, bold=0))
        out[pid] = unify_strip(frames, backdrop_at(dialog, at[0], at[1], w, h))
    return out


def make_208():
    """The check box: the box opaque in both halves, everything else pure white (the paint key)."""
    frames = []
    for checked in (False, True):
        f = Img(13, 13)
        box = mask(13, 13, [rrect(0.5, 0.5, 11.5, 11.5, 2.5)])
        f.paint(box, (246, 251, 248) if not checked else (232, 247, 237))
        f.paint(stroke_mask(13, 13, [rrect(0.5, 0.5, 11.5, 11.5, 2.5)], 1),
                (150, 170, 160) if not checked else GREEN)
        tick = stroke_mask(13, 13, ["polyline 3,6.5 5.3,9 9.8,3.6"], 1.7)
        f.paint(tick, (206, 224, 212) if not checked else (20, 110, 56))
        frames.append(f)
    white = Img(13, 13)
    white.fill(lambda x, y: (255, 255, 255))
    strip = unify_strip(frames, white)
    for i in range(strip.w * strip.h):
        if strip.px[i * 4 + 3] == 0:
            strip.px[i * 4:i * 4 + 4] = b"\xff\xff\xff\xff"
    return strip


# ---------------------------------------------------------------------------------------------------------------

def build_all():
    imgs = {}
    page = make_201()
    imgs[201] = page
    imgs[202] = make_202()
    dialog = make_215()
    imgs[215] = dialog
    imgs[231] = make_215(231)
    imgs[225] = make_225()
    imgs[226] = make_226()
    imgs[227] = make_227()
    imgs[210] = make_210()
    track = make_213()
    imgs[213] = track
    imgs.update(bar_pieces(page, track))
    imgs[208] = make_208()
    # the buttons of the custom page see the path frame only at x < 421, so the page alone is their backdrop
    imgs.update(make_buttons(page, dialog))
    return imgs


def verify(out_dir):
    problems = []
    for pid, (w, h, alpha) in sorted(SKIN.items()):
        path = os.path.join(out_dir, "%d.png" % pid)
        try:
            with open(path, "rb") as f:
                blob = f.read()
            hw, hh, depth, ctype, inter = png_header(blob)
        except (OSError, ValueError) as e:
            problems.append("%d: %s" % (pid, e))
            continue
        want = 6 if alpha else 2
        if (hw, hh, depth, ctype, inter) != (w, h, 8, want, 0):
            problems.append("%d: %dx%d depth %d type %d interlace %d, want %dx%d depth 8 type %d interlace 0" % (
                pid, hw, hh, depth, ctype, inter, w, h, want))
        extra = [t for t in png_chunks(blob) if t not in ("IHDR", "IDAT", "IEND")]
        if extra:
            problems.append("%d: extra chunks %s" % (pid, extra))
    for pid in STRIPS:
        if any(p.startswith("%d:" % pid) for p in problems):
            continue
        with open(os.path.join(out_dir, "%d.png" % pid), "rb") as f:
            img = png_decode(f.read())
        fw = img.w // 2
        for y in range(img.h):
            for x in range(fw):
                pair = (img.get(x, y), img.get(fw + x, y))
                if pid == 208:  # no alpha: white is the key
                    shown = [p[:3] != (255, 255, 255) for p in pair]
                else:
                    if any(0 < p[3] < 255 for p in pair):
                        problems.append("%d: half-transparent pixel at (%d,%d) would paint with a white fringe"
                                        % (pid, x, y))
                        break
                    shown = [p[3] == 255 and p[:3] != (255, 255, 255) for p in pair]
                if shown[0] != shown[1]:
                    problems.append("%d: frames differ in coverage at (%d,%d): the old frame would stay visible"
                                    % (pid, x, y))
                    break
            else:
                continue
            break
    for name in sorted(os.listdir(out_dir)) if os.path.isdir(out_dir) else []:
        if name == WORDS_RECORD:
            continue
        stem = name[:-4] if name.endswith(".png") else None
        if stem is None or not stem.isdigit() or int(stem) not in SKIN:
            problems.append("unexpected file %s" % name)
    return problems


# ---------------------------------------------------------------------------------------------------------------
# Mock-ups: the windows drawn the way the program draws them, from the PNG files just written.

def load(out_dir, pid):
    with open(os.path.join(out_dir, "%d.png" % pid), "rb") as f:
        return png_decode(f.read())


def premultiplied_blend(dst, src, sx, sy, w, h, dx, dy, premultiply=True):
    """AlphaBlend with a per-pixel alpha, as the program uses it (source taken as premultiplied)."""
    for y in range(h):
        for x in range(w):
            r, g, b, a = src.get(sx + x, sy + y)
            if premultiply:
                r, g, b = r * a // 255, g * a // 255, b * a // 255
            dr, dg, db, da = dst.get(dx + x, dy + y)
            k = 255 - a
            dst.set(dx + x, dy + y, (min(255, r + dr * k // 255), min(255, g + dg * k // 255),
                                     min(255, b + db * k // 255), 255))


def opaque_copy(dst, src, sx, sy, w, h, dx, dy):
    for y in range(h):
        for x in range(w):
            r, g, b, _ = src.get(sx + x, sy + y)
            dst.set(dx + x, dy + y, (r, g, b, 255))


def key_white(dst, src, dx, dy):
    for y in range(src.h):
        for x in range(src.w):
            p = src.get(x, y)
            if p[:3] != (255, 255, 255):
                dst.set(dx + x, dy + y, p[:3] + (255,))


def button(dst, strip, x, y, frame, w=None, h=None):
    """CPngButton: both frames blended onto white after premultiplication, painted keyed on white."""
    fw = strip.w // 2
    w = w or fw
    h = h or strip.h
    surf = Img(w, h)
    surf.fill(lambda a, b: (255, 255, 255))
    premultiplied_blend(surf, strip, frame * fw, 0, w, h, 0, 0)
    key_white(dst, surf, x, y)


def check_box(dst, img208, x, y, checked, w, h):
    surf = Img(w, h)
    surf.fill(lambda a, b: (255, 255, 255))
    premultiplied_blend(surf, img208, 13 if checked else 0, 0, 13, 13, 0, 1, premultiply=False)
    key_white(dst, surf, x, y)


def alpha_image(dst, img, x, y):
    premultiplied_blend(dst, img, 0, 0, img.w, img.h, x, y)


def save_with_texts(img, texts, path):
    """Writes img and draws the texts the program itself draws: (x, y, size, colour, text[, underline])."""
    tmp = path + ".base.png"
    with open(tmp, "wb") as f:
        f.write(png_encode(img.w, img.h, img.px, True))
    args = IM + [tmp, "-font", FONT_CJK, "-gravity", "NorthWest", "-stroke", "none"]
    for t in texts:
        x, y, size, colour, text = t[:5]
        args += ["-pointsize", str(size), "-fill", "rgb(%d,%d,%d)" % colour,
                 "-annotate", "+%d+%d" % (x, y), text]
        if len(t) > 5 and t[5]:
            args += ["-draw", "line %d,%d %d,%d" % (x, y + size + 1, x + len(text) * size, y + size + 1)]
    args += ["-alpha", "off", "-strip", "PNG24:" + path]
    subprocess.run(args, check=True)
    os.remove(tmp)


def region_outside(w, h, top, bottom, x, y):
    for depth, cy in ((top, 0), (bottom, 1)):
        yy = y if cy == 0 else h - 1 - y
        for xx in (x, w - 1 - x):
            if xx + yy < depth:
                return True
    return False


def render_previews(out_dir, dest):
    os.makedirs(dest, exist_ok=True)
    im = {pid: load(out_dir, pid) for pid in SKIN}
    inset = (200, 205, 210)

    def page():
        p = Img(550, 400)
        opaque_copy(p, im[201], 0, 0, 550, 400, 0, 0)
        return p

    # welcome page, normal and with every button highlighted
    for name, fr in (("skin_welcome.png", 0), ("skin_welcome_hover.png", 1)):
        p = page()
        alpha_image(p, im[202], 13, 13)
        alpha_image(p, im[227], 35, 160)
        button(p, im[206], 300, 170, fr)
        button(p, im[207], 480, 13, fr)
        button(p, im[205], 510, 13, fr)
        check_box(p, im[208], 300, 250, fr == 0, 90, 15)
        button(p, im[209], 450, 360, fr)
        save_with_texts(p, [(317, 250, 12, (0, 0, 0), TEXTS["kConsentLabel"]),
                            (395, 249, 12, (30, 150, 255), TEXTS["kLicenceLinkText"], True)], os.path.join(dest, name))
    # custom-install page
    for name, fr in (("skin_custom.png", 0), ("skin_custom_hover.png", 1)):
        p = page()
        premultiplied_blend(p, im[210], 0, 0, 311, 32, 110, 145)
        alpha_image(p, im[202], 13, 13)
        button(p, im[207], 480, 13, fr)
        button(p, im[205], 510, 13, fr)
        button(p, im[212], 350, 230, fr)
        button(p, im[211], 421, 145, fr)
        check_box(p, im[208], 105, 240, fr == 0, 135, 15)
        for y in range(152, 175):
            for x in range(118, 412):
                p.set(x, y, (255, 255, 255, 255))
        button(p, im[214], 20, 360, fr, 50, 24)
        save_with_texts(p, [(50, 150, 16, (41, 57, 85), TEXTS["kInstallPathLabel"]),
                            (122, 153, 16, (41, 57, 85), "C:\\\\Program Files (x86)\\\\Velora"),
                            (122, 241, 12, (0, 0, 0), TEXTS["kAutoRunLabel"])], os.path.join(dest, name))
    # progress page: holding at 94 % with the head at 483, and complete
    for name, bar_end, done in (("skin_progress.png", 483, False), ("skin_progress_start.png", 31, False),
                                ("skin_progress_done.png", 517, True)):
        p = page()
        premultiplied_blend(p, im[213], 0, 0, 500, 15, 25, 340)
        premultiplied_blend(p, im[218], 0, 0, 5, 13, 26, 341, premultiply=False)
        alpha_image(p, im[202], 13, 13)
        alpha_image(p, im[226], 30, 100)
        frame = {483: 0, 31: 1}.get(bar_end, 0)
        if bar_end > 500:
            for x in range(31, 521):
                opaque_copy(p, im[219], 0, 0, 1, 13, x, 341)
        else:
            for x in range(31, bar_end):
                opaque_copy(p, im[219], 0, 0, 1, 13, x, 341)
            opaque_copy(p, im[221 + frame], 0, 0, 20, 13, bar_end, 341)
        if done:
            cap = Img(5, 13)
            cap.fill(lambda a, b: (255, 255, 255))
            premultiplied_blend(cap, im[220], 0, 0, 5, 13, 0, 0, premultiply=False)
            key_white(p, cap, 519, 341)
        pct = "100" if done else ("94" if bar_end == 483 else "0")
        px = 25 + (0 if len(pct) == 3 else 20 if len(pct) == 2 else 40)
        save_with_texts(p, [(85, 275, 22, (200, 225, 200), "%"),
                            (25, 310, 13, (200, 225, 200), TEXTS["kInstallingCaption"]),
                            (px, 270, 30, (200, 225, 200), pct)], os.path.join(dest, name))

    # small dialogs: 215 blended as it comes onto a fresh (black) surface, cut by the octagon
    def dialog(buttons, texts, name, fr):
        d = Img(300, 150)
        d.fill(lambda a, b: (0, 0, 0))
        premultiplied_blend(d, im[215], 0, 0, 300, 150, 0, 0, premultiply=False)
        for pid, x, y in buttons:
            button(d, im[pid], x, y, fr)
        for y in range(150):
            for x in range(300):
                if region_outside(300, 150, 2, 3, x, y):
                    d.set(x, y, inset + (255,))
        save_with_texts(d, texts, os.path.join(dest, name))

    green = (13, 150, 13)
    quit_question = TEXTS["kCancelQuestion"]
    ask = TEXTS["kClientRunningQuestion"].split("\n")
    space = TEXTS["kSpace20MMessage"].split("\n")
    dialog([(217, 70, 80), (216, 160, 80)], [(70, 40, 14, green, quit_question)], "skin_quit.png", 0)
    dialog([(217, 70, 80), (216, 160, 80)], [(70, 40, 14, green, quit_question)], "skin_quit_hover.png", 1)
    dialog([(228, 70, 100), (229, 160, 100)], [(52, 32, 14, green, ask[0]), (66, 52, 14, green, ask[1])],
           "skin_ask.png", 0)
    dialog([(230, 114, 100)], [(94, 32, 14, green, space[0]), (87, 52, 14, green, space[1]),
                               (80, 72, 14, green, space[2])], "skin_message.png", 0)
    dialog([(230, 114, 100)], [(94, 32, 14, green, space[0])], "skin_message_hover.png", 1)
    # finish notice at its peak opacity (153) over a desktop-like backdrop
    desk = Img(346, 133)
    desk.fill(lambda x, y: mix((60, 110, 170), (200, 210, 225), x / 346.0))
    notice = Img(306, 93)
    notice.fill(lambda a, b: (0, 0, 0))
    premultiplied_blend(notice, im[225], 0, 0, 306, 93, 0, 0, premultiply=False)
    for y in range(93):
        for x in range(306):
            if region_outside(306, 93, 2, 2, x, y):
                continue
            r, g, b, _ = notice.get(x, y)
            dr, dg, db, _ = desk.get(20 + x, 20 + y)
            k = 153 / 255.0
            desk.set(20 + x, 20 + y, (r * k + dr * (1 - k), g * k + dg * (1 - k), b * k + db * (1 - k), 255))
    save_with_texts(desk, [], os.path.join(dest, "skin_finish.png"))

    # contact sheets over a checkerboard: all images at 1:1, and the small ones enlarged four times
    contact_sheet(im, sorted(SKIN), 1, 1100, os.path.join(dest, "skin_sheet.png"))
    contact_sheet(im, [205, 207, 208, 209, 211, 214, 216, 217, 218, 219, 220, 221, 222, 223, 228, 229, 230], 4,
                  1400, os.path.join(dest, "skin_sheet_small.png"))


def contact_sheet(im, ids, scale, max_w, path):
    """Every image on a checkerboard (so transparency shows), with its id and size under it."""
    pad, label_h = 12, 14
    placed, x, y, row_h = [], pad, pad, 0
    for pid in ids:
        w, h = im[pid].w * scale, im[pid].h * scale
        if x + w + pad > max_w and x > pad:
            x, y, row_h = pad, y + row_h + label_h + pad, 0
        placed.append((pid, x, y))
        x += max(w, 70) + pad
        row_h = max(row_h, h)
    sheet = Img(max_w, y + row_h + label_h + pad)
    sheet.fill(lambda a, b: (204, 204, 204) if ((a // 8) + (b // 8)) % 2 else (250, 250, 250))
    for pid, px, py in placed:
        src = im[pid]
        for yy in range(src.h * scale):
            for xx in range(src.w * scale):
                r, g, b, a = src.get(xx // scale, yy // scale)
                if a:
                    sheet._over(px + xx, py + yy, (r, g, b), a / 255.0)
    save_with_texts(sheet, [(px, py + im[pid].h * scale + 1, 11, (0, 0, 0), "%d  %dx%d" % (pid, im[pid].w, im[pid].h))
                            for pid, px, py in placed], path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=DEFAULT_OUT)
    ap.add_argument("--preview", default=None)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--check-words", action="store_true")
    args = ap.parse_args()
    if not args.check and not args.check_words:
        setup_tools()
        imgs = build_all()
        os.makedirs(args.out, exist_ok=True)
        for pid, (w, h, alpha) in sorted(SKIN.items()):
            img = imgs[pid]
            if (img.w, img.h) != (w, h):
                sys.exit("make_skin: %d came out %dx%d, want %dx%d" % (pid, img.w, img.h, w, h))
            data = img.px if alpha else img.opaque_rgb()
            with open(os.path.join(args.out, "%d.png" % pid), "wb") as f:
                f.write(png_encode(w, h, data, alpha))
        with open(os.path.join(args.out, WORDS_RECORD), "w", encoding="utf-8") as f:
            f.write(record_text(WORDS))
    if args.check_words:
        problems = check_words(args.out)
        for p in problems:
            print("make_skin: " + p, file=sys.stderr)
        return 1 if problems else 0
    problems = verify(args.out)
    for p in problems:
        print("make_skin: " + p, file=sys.stderr)
    if problems:
        return 1
    if args.preview:
        if args.check:
            setup_tools()
        render_previews(args.out, args.preview)
    return 0


if __name__ == "__main__":
    sys.exit(main())
