"""Shared helpers of the wizard's end-to-end tests (frame, controls, dialogs, flows).

The wizard runs in a velora_gui.GuiBox; these helpers know its windows by what
the inspector reports (exe name, title, size, child ids and window names) and
keep the tests free of the plumbing. The API, kept small:

  start_wizard(box, env=None)         start velora_setup.exe with no arguments and wait
                                      for the welcome page fully faded in: (GuiProcess, window)
  wait_page(box, proc, title=..., ...) one visible 550x400 page of the wizard (welcome and custom
                                      page carry WINDOW_TITLE, the progress page has no title)
  control(window, cid, text=None)     the child with that id (and window name)
  click_control(box, window, cid)     a real click at the middle of that child; returns the child
  wait_small_dialog(box, proc, kind)  the visible CCommonDlg ("common") or CQuitDlg ("quit")
  dialog_text(window)                 the message of a CCommonDlg (its STATIC 1001)
  small_dialogs(box, proc)            every 300x150 top-level window of the process
  reports(box, action)                stand-in log lines of the report program for one action
  expect_region(test, window, verts)  the window's region is exactly the polygon's pixels
  frame_shown(box, shot, child, png)  which frame of a button's strip a screenshot shows
  wait_frame(box, name, child, png, f) screenshots until the child shows frame f of its strip
  screenshot_window(box, name, window) a screenshot once the window is drawn completely

Window coordinates are screen coordinates (see velora_gui). Waits poll states,
never fixed times.
"""

import functools
import os
import struct
import zlib
from fractions import Fraction

from velora_gui import GuiError, center, find_child, find_children, rect_tuple

WIZARD_EXE = "velora_setup.exe"
WINDOW_TITLE = "velora_Orvan专版"
PAGE_SIZE = (550, 400)
SMALL_DIALOG_SIZE = (300, 150)
FINISH_SIZE = (306, 93)
FINISH_PEAK_ALPHA = 153
# The alpha steps of a page's fade and of the finish notice's.
PAGE_FADE_STEP = 15
FINISH_FADE_STEP = 9
SKIN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "resources", "skin")

# Child ids and window names of the pages and dialogs.
ID_QUICK_INSTALL, ID_MINIMISE, ID_CLOSE, ID_CUSTOM_INSTALL = 2000, 2001, 2002, 2003
ID_CONSENT, ID_LICENCE = 2004, 2005
ID_PATH_EDIT, ID_CHANGE_DIR, ID_NEXT, ID_BACK = 2006, 2007, 2008, 2011
ID_FIRST_BUTTON, ID_SECOND_BUTTON, ID_MESSAGE_TEXT = 1, 2, 1001

# Both small dialogs clip themselves to this octagon (window pixels).
OCTAGON_SMALL = ((0, 2), (2, 0), (298, 0), (300, 2), (300, 147), (297, 150), (3, 150), (0, 147))
OCTAGON_FINISH = ((0, 2), (2, 0), (304, 0), (306, 2), (306, 91), (304, 93), (2, 93), (0, 91))

MSG_SECOND_COPY = "Velora安装程序已经在运行\n只能运行一个"
MSG_CONSENT = "您未选择同意许可协议\n请选择同意后才能安装"
MSG_PATH_MISSING = "安装路径不存在\n请重新设置安装路径"
_ILLEGAL_CHARS = '/ : * ? " < > |'
MSG_ILLEGAL = {
    "button": "安装路径存在非法字符串\n路径名称中不能包含以下字符\n" + _ILLEGAL_CHARS,
    "enter": "安装路径存在非法字符串\n路径名称中不能包含一下字符\n" + _ILLEGAL_CHARS,
}
MSG_CLIENT_RUNNING = "安装程序检测到Velora正在运行\n是否关闭程序继续安装？"
CLIENT_EXE = "velora.exe"
CLIENT_CLASS = "VeloraClientStandin"
MSG_SPACE = {
    "one-click": "磁盘空间不够\n请选择其它安装路径\n确保磁盘有20M的空间",
    "button": "磁盘空间不够\n请选择其它安装路径\n确保磁盘有42M的空间",
    "enter": "磁盘空间不够\n请选择其它安装路径\n确保磁盘有22M的空间",
}
MSG_FOLDER_EXISTS = "文件夹已经存在\n是否覆盖原有内容"
MSG_DEFAULT_PATH_MISSING = "默认安装路径不存在\n请选择右下角的自定义安装"
MSG_NOT_STARTED = "安装无法开始\n请稍后重新安装"
MSG_INCOMPLETE_PAYLOAD = "Velora安装未完成\n程序文件未能写入\n请重新运行安装程序"

# The report program's argument tail for each install event.
REPORT_START, REPORT_CANCEL, REPORT_QUICK = "/2 startinstall", "/3 cancelinstall", "/4 quickinstall"

MIB = 1048576
# The longest a whole installation of the wizard may take, the slowed stand-ins included.
INSTALL_TIMEOUT = 180
# Starting a program in a fresh box, with its report and GDI+ start-up, can take seconds on a
# busy machine; every wait is bounded by these.
START_TIMEOUT = 90
STEP_TIMEOUT = 45


def setup_exe():
    return os.environ["VELORA_SETUP_EXE"]


def _size(window):
    left, top, right, bottom = rect_tuple(window)
    return (right - left, bottom - top)


# ---- windows of the wizard -------------------------------------------------------------

def wait_page(box, proc, title=WINDOW_TITLE, alpha=255, predicate=None, timeout=STEP_TIMEOUT):
    """The one visible 550x400 window of proc with that title (None: any) and opacity."""
    def matches(w):
        return _size(w) == PAGE_SIZE and (predicate is None or predicate(w))

    return box.wait_window(pid=proc, title=title, exe=WIZARD_EXE, visible=True, alpha=alpha,
                           predicate=matches, timeout=timeout)


def start_wizard(box, env=None, timeout=START_TIMEOUT):
    """Start the wizard (no arguments); (GuiProcess, welcome page at alpha 255)."""
    proc = box.start(setup_exe(), env=env)
    return proc, wait_page(box, proc, timeout=timeout)


def control(window, cid, text=None):
    """The one child of an inspector window with this id (and window name)."""
    return find_child(window, id=cid, text=text)


def click_control(box, window, cid, text=None):
    """Click the middle of a child control (found by id and optionally name); the child."""
    child = control(window, cid, text)
    box.click(*center(child))
    return child


def small_dialogs(box, proc, visible=True):
    """Every top-level 300x150 window of proc (CCommonDlg and CQuitDlg)."""
    return [w for w in box.windows(pid=proc, visible=visible) if _size(w) == SMALL_DIALOG_SIZE]


def dialog_kind(window):
    """"common" for a CCommonDlg (it has the text child 1001), "quit" for a CQuitDlg."""
    return "common" if find_children(window, id=ID_MESSAGE_TEXT) else "quit"


def dialog_text(window):
    """The message a CCommonDlg shows: the text of its STATIC child 1001."""
    return find_child(window, id=ID_MESSAGE_TEXT, cls="Static")["text"]


def wait_small_dialog(box, proc, kind, text=None, timeout=STEP_TIMEOUT):
    """The one visible small dialog of proc of that kind ("common" or "quit"), with that message."""
    def probe():
        found = [w for w in small_dialogs(box, proc)
                 if dialog_kind(w) == kind and (text is None or dialog_text(w) == text)]
        if len(found) > 1:
            raise GuiError("%d %s dialogs at once" % (len(found), kind))
        return found[0] if found else None

    return box.wait_for(probe, timeout=timeout, what="a %s dialog with text %r" % (kind, text),
                        state=lambda: [(dialog_kind(w), dialog_text(w) if dialog_kind(w) == "common" else None,
                                        rect_tuple(w)) for w in small_dialogs(box, proc, visible=None)])


def reports(box, action):
    """Stand-in log entries of the report program (a Ver*.tmp copy) that carry this action."""
    return [e for e in box.standin_log()
            if e[0].lower().startswith("ver") and e[0].lower().endswith(".tmp") and e[1].endswith(action)]


# ---- regions -----------------------------------------------------------------------------

def _ceil(value):
    return -((-value.numerator) // value.denominator)


def polygon_rows(vertices):
    """{y: [(x_from, x_to), ...]} of the pixels a WINDING polygon fills, as GDI scan-converts it.

    The rule of the X11-derived scan conversion in Wine's GDI: row y samples the
    polygon's edges at y (an edge counts from its upper end, inclusive, to its
    lower end, exclusive); a span runs from the first pixel at or right of a
    crossing where the winding number leaves 0 to the first pixel at or right of
    the crossing where it returns to 0. So the top and left edges are inside,
    the bottom and right ones outside.
    """
    edges = []
    count = len(vertices)
    for i in range(count):
        (x0, y0), (x1, y1) = vertices[i], vertices[(i + 1) % count]
        if y0 != y1:
            edges.append((x0, y0, x1, y1))
    ys = [y for _, y in vertices]
    rows = {}
    for y in range(min(ys), max(ys)):
        crossings = []
        for x0, y0, x1, y1 in edges:
            top, bottom = min(y0, y1), max(y0, y1)
            if top <= y < bottom:
                crossings.append((x0 + Fraction((y - y0) * (x1 - x0), y1 - y0), 1 if y1 > y0 else -1))
        crossings.sort()
        spans, winding, start = [], 0, None
        for x, direction in crossings:
            before = winding
            winding += direction
            if before == 0 and winding != 0:
                start = x
            elif before != 0 and winding == 0:
                left, right = _ceil(start), _ceil(x)
                if right > left:
                    spans.append((left, right))
        if spans:
            rows[y] = spans
    return rows


def polygon_rects(vertices):
    """The rectangles of the region of a WINDING polygon, banded and merged as GDI stores them."""
    rows = polygon_rows(vertices)
    rects = []
    band = None  # [top, bottom, spans] of rows with the same spans
    for y in sorted(rows):
        if band is not None and band[1] == y and band[2] == rows[y]:
            band[1] = y + 1
            continue
        if band is not None:
            rects.extend([left, band[0], right, band[1]] for left, right in band[2])
        band = [y, y + 1, rows[y]]
    if band is not None:
        rects.extend([left, band[0], right, band[1]] for left, right in band[2])
    return rects


def region_contains(rects, x, y):
    return any(left <= x < right and top <= y < bottom for left, top, right, bottom in rects)


def expect_region(test, window, vertices):
    """Assert that window's region is exactly the pixels of the polygon.

    Checks the region's bounding box, its rectangles against the scan
    conversion above, and the pixels around every vertex one by one (so that a
    failure names a corner, not just a list).
    """
    region = window.get("region")
    test.assertIsNotNone(region, "the window has no region")
    xs = [x for x, _ in vertices]
    ys = [y for _, y in vertices]
    test.assertEqual(region["box"], [min(xs), min(ys), max(xs), max(ys)])
    got = [list(r) for r in region["rects"]]
    expected = polygon_rects(vertices)
    rows = polygon_rows(vertices)
    for vx, vy in vertices:
        for x in range(vx - 3, vx + 4):
            for y in range(vy - 3, vy + 4):
                inside = any(a <= x < b for a, b in rows.get(y, []))
                test.assertEqual(region_contains(got, x, y), inside,
                                 "pixel (%d, %d) near the vertex (%d, %d) should be %s the region" % (
                                     x, y, vx, vy, "in" if inside else "outside"))
    test.assertEqual(got, expected)


# ---- skin images and screenshots ------------------------------------------------------------

def read_png(path):
    """(width, height, channels, rows) of an 8-bit non-interlaced RGB or RGBA PNG; rows are bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("%s: unsupported PNG form %r" % (path, header))
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


@functools.lru_cache(maxsize=None)
def image_pixels(png_id, part=0, parts=1, skip_white=True):
    """{(x, y): (r, g, b)} of the fully opaque pixels of one part of a skin image.

    parts: 2 for a two-frame strip (part 0 the left frame, 1 the right one).
    A control composes its picture onto white and paints it keyed on white, so
    its fully opaque pixels other than white (skip_white) reach the screen
    exactly as in the image, and no others are certain. The result is shared: do not change it.
    """
    width, height, channels, rows = read_png(os.path.join(SKIN_DIR, "%d.png" % png_id))
    part_width = width // parts
    pixels = {}
    for y in range(height):
        for x in range(part_width):
            offset = (part * part_width + x) * channels
            rgb = tuple(rows[y][offset:offset + 3])
            alpha = rows[y][offset + 3] if channels == 4 else 255
            if alpha == 255 and not (skip_white and rgb == (255, 255, 255)):
                pixels[(x, y)] = rgb
    return pixels


def shows_image(box, shot, origin, pixels):
    """True when the screenshot has exactly these pixels ({(x, y): rgb}) relative to origin (x, y)."""
    width, height, data = box.pixels(shot)
    left, top = origin
    for (x, y), rgb in pixels.items():
        offset = ((top + y) * width + left + x) * 3
        if tuple(data[offset:offset + 3]) != rgb:
            return False
    return True


def frame_shown(box, shot, child, png_id, offset=(0, 0)):
    """0 or 1: the frame of the two-frame strip png_id that the screenshot shows on child; None for neither.

    offset: where the frame lies inside the control (the check box draws its box at (0, 1)).
    """
    left, top = rect_tuple(child)[:2]
    origin = (left + offset[0], top + offset[1])
    for frame in (0, 1):
        if shows_image(box, shot, origin, image_pixels(png_id, frame, 2)):
            return frame
    return None


def wait_frame(box, name, child, png_id, frame, offset=(0, 0), timeout=STEP_TIMEOUT):
    """Take screenshots (under name) until child shows that frame of its strip; the screenshot."""
    return box.wait_screenshot(name, lambda shot: frame_shown(box, shot, child, png_id, offset) == frame,
                               timeout=timeout, what="%s showing frame %d of image %d" % (
                                   child.get("text"), frame, png_id))


def region_pixels(box, shot, rect):
    """The RGB bytes of a screen rectangle of a screenshot, row by row."""
    width, _, data = box.pixels(shot)
    left, top, right, bottom = rect_tuple(rect)
    return b"".join(data[(y * width + left) * 3:(y * width + right) * 3] for y in range(top, bottom))


def screenshot_window(box, name, window, check=None, stable=True, timeout=STEP_TIMEOUT):
    """A screenshot (under name) taken once window's area is drawn: not black, and (stable) the
    same in two screenshots running. check(path), when given, must hold too.

    A window that animates (the progress page) is never stable: pass stable=False and a check.
    """
    last = {}

    def drawn(path):
        pixels = region_pixels(box, path, window)
        black = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == b"\0\0\0")
        same = last.get("pixels") == pixels
        last["pixels"] = pixels
        return (same or not stable) and black * 20 < len(pixels) // 3 and (check is None or check(path))

    return box.wait_screenshot(name, drawn, timeout=timeout, what="%r drawn completely" % window.get("title"))


def answer_message(box, proc, text, button, shot=None):
    """Wait for the CCommonDlg with text (kept as screenshot `shot`), click a button, wait until it is gone."""
    dialog = wait_small_dialog(box, proc, "common", text)
    if shot is not None:
        screenshot_window(box, shot, dialog)
    click_control(box, dialog, button)
    box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                 what="the message %r to close" % text)
    return dialog


def close_requests(box):
    """The close requests the client logged, as "<wParam> <lParam> main|child"."""
    return [e[1][len("WM_CLOSE "):] for e in box.standin_log()
            if e[0] == CLIENT_EXE and e[1].startswith("WM_CLOSE ")]
