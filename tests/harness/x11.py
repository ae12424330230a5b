"""The X server's own view of a display, for tests that need more than the inspector can give.

XTrace records top-level windows as the X server sees them (mapping, opacity), speaking the protocol over the
display's socket; XReader reads screen pixels and the keyboard focus through libX11 (a few ms per read, far
faster than a screenshot).
"""

import collections
import ctypes
import ctypes.util
import socket
import struct
import threading
import time

from velora_gui import GuiError

# How long a wait for a window of the trace lasts before it gives up.
WAIT_TIMEOUT = 45

# ---- reading the screen fast ---------------------------------------------------------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XReader:
    """Pixels of a screen rectangle straight from the X server (a few ms per read), and the
    window that has the X keyboard focus."""

    _ZPIXMAP = 2

    def __init__(self, display_name):
        self._lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib = self._lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        self._display = lib.XOpenDisplay(display_name.encode())
        if not self._display:
            raise GuiError("cannot open display %s" % display_name)
        self._root = lib.XDefaultRootWindow(self._display)

    def close(self):
        if self._display:
            self._lib.XCloseDisplay(self._display)
            self._display = None

    def rgb(self, rect):
        """The rectangle's pixels as RGB bytes, row by row."""
        left, top, right, bottom = rect
        width, height = right - left, bottom - top
        image = self._lib.XGetImage(self._display, self._root, left, top, width, height, 0xFFFFFFFF,
                                    self._ZPIXMAP)
        if not image:
            raise GuiError("XGetImage of %r failed" % (rect,))
        try:
            info = image.contents
            if info.bits_per_pixel != 32 or info.byte_order != 0:
                raise GuiError("unexpected image layout: %d bits, byte order %d" % (
                    info.bits_per_pixel, info.byte_order))
            stride = info.bytes_per_line
            raw = ctypes.string_at(info.data, stride * height)
        finally:
            self._lib.XDestroyImage(image)
        out = bytearray()
        for y in range(height):
            row = raw[y * stride:y * stride + 4 * width]
            # BGRX in memory on a little-endian 24-bit visual.
            out += bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i]))
        return bytes(out)

    def focus_toplevel(self):
        """The top-level X window (a child of the root) that holds the keyboard focus, or None."""
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        self._lib.XGetInputFocus(self._display, ctypes.byref(window), ctypes.byref(revert))
        xid = window.value
        if xid in (0, 1):  # None or PointerRoot
            return None
        while True:
            root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(), ctypes.c_uint()
            if not self._lib.XQueryTree(self._display, xid, ctypes.byref(root), ctypes.byref(parent),
                                        ctypes.byref(children), ctypes.byref(count)):
                return None
            if children.value:
                self._lib.XFree(children)
            if parent.value == root.value:
                return xid
            xid = parent.value


# ---- the X server's view ------------------------------------------------------------------

class XTrace:
    """Records top-level X windows of a display: creation, geometry, name, mapping, opacity.

    Wine keeps a layered window unmapped until its first alpha is set and
    mirrors the alpha in the window's _NET_WM_WINDOW_OPACITY property (deleted
    at 255), so this trace shows what the screen would show with a compositor,
    tick by tick, which the inspector, a process started per question, cannot.
    Speaks the X protocol over the display's local socket (no client library).

        with XTrace(box.display.name) as trace:
            ... (the program shows a window)
            xid = trace.wait_window(lambda w: w["name"] == WINDOW_TITLE)
            trace.history(xid)   # [(seconds, "map"|"unmap"|"alpha"|..., value), ...]
    """

    _CW_EVENT_MASK = 0x800
    _STRUCTURE_NOTIFY, _SUBSTRUCTURE_NOTIFY, _PROPERTY_CHANGE = 0x20000, 0x80000, 0x400000

    def __init__(self, display_name):
        self.display_name = display_name
        self._sock = None
        self._buffer = b""
        self._seq = 0
        self._pending = collections.deque()
        self._lock = threading.Lock()
        self._windows = {}
        self._stop = False
        self._thread = None
        self._error = None

    # ---- life cycle ----
    def __enter__(self):
        number = int(self.display_name.lstrip(":").split(".")[0])
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(10)
        self._sock.connect("/tmp/.X11-unix/X%d" % number)
        self._sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read(8)
        data = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        if head[0] != 1:
            raise GuiError("X connection to %s refused: %r" % (self.display_name, data[:200]))
        vendor_length, formats = struct.unpack_from("<H", data, 16)[0], data[21]
        self._root = struct.unpack_from("<I", data, 32 + (vendor_length + 3) // 4 * 4 + 8 * formats)[0]
        self._atom_opacity = self._intern(b"_NET_WM_WINDOW_OPACITY")
        self._atom_name = self._intern(b"_NET_WM_NAME")
        self._change_mask(self._root, self._SUBSTRUCTURE_NOTIFY)
        for xid in self._children(self._root):
            self._track(xid, self._geometry(xid), self._viewable(xid))
        self._sock.settimeout(0.2)
        self._thread = threading.Thread(target=self._run, name="xtrace", daemon=True)
        self._thread.start()
        return self

    def __exit__(self, exc_type, exc, tb):
        self._stop = True
        if self._thread is not None:
            self._thread.join(10)
        if self._sock is not None:
            self._sock.close()
        return False

    # ---- questions ----
    def windows(self):
        """{xid: {"name", "rect", "mapped", "history"}} as recorded so far (copies); rect is
        (left, top, right, bottom) on the screen, mapped whether the window is shown now."""
        with self._lock:
            if self._error is not None:
                raise GuiError("the X trace stopped: %s" % self._error)
            return {xid: dict(w, history=list(w["history"])) for xid, w in self._windows.items()}

    def history(self, xid):
        """[(time.monotonic() when seen, kind, value)]: kinds "create", "map", "unmap",
        "destroy", "configure" (rect), "name" (text), "alpha" (0..255; 255 when the property
        is deleted; None for a value set just before the window went away, which could not be read)."""
        return self.windows()[xid]["history"]

    def alphas(self, xid):
        return [value for _, kind, value in self.history(xid) if kind == "alpha"]


    def wait_window(self, predicate, timeout=WAIT_TIMEOUT, what="an X window"):
        """The xid of the one recorded window for which predicate(window dict) holds."""
        deadline = time.monotonic() + timeout
        while True:
            hits = [xid for xid, w in self.windows().items() if predicate(w)]
            if len(hits) == 1:
                return hits[0]
            if len(hits) > 1:
                raise GuiError("several X windows match %s: %r" % (what, hits))
            if time.monotonic() > deadline:
                raise GuiError("timed out waiting for %s; recorded: %r" % (
                    what, {x: (w["name"], w["rect"], w["mapped"]) for x, w in self.windows().items()}))
            time.sleep(0.05)

    def wait(self, predicate, timeout=WAIT_TIMEOUT, what="a state of the X trace"):
        deadline = time.monotonic() + timeout
        while True:
            result = predicate()
            if result:
                return result
            if time.monotonic() > deadline:
                raise GuiError("timed out waiting for %s" % what)
            time.sleep(0.05)

    # ---- protocol ----
    def _fill(self, count):
        while len(self._buffer) < count:
            chunk = self._sock.recv(65536)
            if not chunk:
                raise GuiError("the X server closed the connection")
            self._buffer += chunk

    def _read(self, count):
        self._fill(count)
        data, self._buffer = self._buffer[:count], self._buffer[count:]
        return data

    def _message(self):
        """One event, reply or error from the server (replies with their extra data).

        Nothing is taken from the buffer until the whole message is there, so a
        receive time-out never splits one.
        """
        self._fill(32)
        size = 32
        if self._buffer[0] == 1:
            size += struct.unpack_from("<I", self._buffer, 4)[0] * 4
        return self._read(size)

    def _request(self, data, reply=True):
        self._sock.sendall(data)
        self._seq = (self._seq + 1) & 0xFFFF
        if not reply:
            return None
        deadline = time.monotonic() + 30
        while True:
            try:
                message = self._message()
            except socket.timeout:
                if time.monotonic() > deadline:
                    raise GuiError("the X server did not answer request %d" % self._seq)
                continue
            if message[0] in (0, 1) and struct.unpack_from("<H", message, 2)[0] == self._seq:
                return message if message[0] == 1 else None  # an error: the window went away
            if message[0] not in (0, 1):
                self._pending.append((time.monotonic(), message))

    def _intern(self, name):
        pad = b"\0" * (-len(name) % 4)
        length = 2 + (len(name) + len(pad)) // 4
        reply = self._request(struct.pack("<BBHHxx", 16, 0, length, len(name)) + name + pad)
        return struct.unpack_from("<I", reply, 8)[0]

    def _change_mask(self, xid, mask):
        # No reply: a following request's reply or an error orders it.
        self._request(struct.pack("<BxHIII", 2, 4, xid, self._CW_EVENT_MASK, mask), reply=False)

    def _children(self, xid):
        reply = self._request(struct.pack("<BxHI", 15, 2, xid))
        if reply is None:
            return []
        count = struct.unpack_from("<H", reply, 16)[0]
        return list(struct.unpack_from("<%dI" % count, reply, 32))

    def _geometry(self, xid):
        reply = self._request(struct.pack("<BxHI", 14, 2, xid))
        if reply is None:
            return (0, 0, 0, 0)
        x, y, w, h = struct.unpack_from("<hhHH", reply, 12)
        return (x, y, x + w, y + h)

    def _viewable(self, xid):
        reply = self._request(struct.pack("<BxHI", 3, 2, xid))
        return reply is not None and reply[26] == 2

    def _property(self, xid, atom):
        reply = self._request(struct.pack("<BBHIIIII", 20, 0, 6, xid, atom, 0, 0, 4096))
        if reply is None:
            return None
        fmt = reply[1]
        length = struct.unpack_from("<I", reply, 16)[0]
        if fmt == 0:
            return None
        return reply[32:32 + length * fmt // 8], fmt

    def _alpha(self, xid, unreadable=255):
        value = self._property(xid, self._atom_opacity)
        if value is None or value[1] != 32 or len(value[0]) < 4:
            return unreadable
        return round(struct.unpack_from("<I", value[0])[0] / 0x01010101)

    def _name(self, xid):
        value = self._property(xid, self._atom_name)
        return value[0].decode("utf-8", "replace") if value is not None else ""

    # ---- recording ----
    def _note(self, xid, when, kind, value=None):
        with self._lock:
            window = self._windows.get(xid)
            if window is None:
                return
            window["history"].append((when, kind, value))
            if kind == "map":
                window["mapped"] = True
            elif kind == "unmap":
                window["mapped"] = False
            elif kind == "configure":
                window["rect"] = value
            elif kind == "name":
                window["name"] = value

    def _track(self, xid, rect, mapped=False):
        with self._lock:
            self._windows[xid] = {"name": "", "rect": rect, "mapped": mapped, "history": []}
        self._change_mask(xid, self._PROPERTY_CHANGE | self._STRUCTURE_NOTIFY)
        # Whatever was set before the mask took effect is read once now.
        now = time.monotonic()
        self._note(xid, now, "create", rect)
        self._note(xid, now, "name", self._name(xid))
        alpha = self._alpha(xid)
        if alpha != 255:
            self._note(xid, now, "alpha", alpha)

    def _event(self, when, message):
        code = message[0] & 0x7F
        if code == 16:  # CreateNotify
            parent, xid, x, y, w, h = struct.unpack_from("<IIhhHH", message, 4)
            if parent == self._root:
                self._track(xid, (x, y, x + w, y + h))
        elif code == 19:  # MapNotify
            event, xid = struct.unpack_from("<II", message, 4)
            if event == self._root:
                self._note(xid, when, "map")
        elif code == 18:  # UnmapNotify
            event, xid = struct.unpack_from("<II", message, 4)
            if event == self._root:
                self._note(xid, when, "unmap")
        elif code == 17:  # DestroyNotify
            event, xid = struct.unpack_from("<II", message, 4)
            if event == self._root:
                self._note(xid, when, "destroy")
        elif code == 22:  # ConfigureNotify
            event, xid, _, x, y, w, h = struct.unpack_from("<IIIhhHH", message, 4)
            if event == self._root:
                self._note(xid, when, "configure", (x, y, x + w, y + h))
        elif code == 28:  # PropertyNotify
            xid, atom, _, state = struct.unpack_from("<IIIB", message, 4)
            if atom == self._atom_opacity:
                # A new value is read when its notice arrives: one set just before the window went away (or the
                # property with it) can no longer be read, and is recorded as None, a value that was lost.
                self._note(xid, when, "alpha", 255 if state == 1 else self._alpha(xid, unreadable=None))
            elif atom == self._atom_name and state == 0:
                self._note(xid, when, "name", self._name(xid))

    def _run(self):
        try:
            while not self._stop:
                while self._pending:
                    self._event(*self._pending.popleft())
                try:
                    message = self._message()
                except socket.timeout:
                    continue
                if message[0] not in (0, 1):
                    self._event(time.monotonic(), message)
        except Exception as e:  # noqa: BLE001 - reported to the test through windows()
            with self._lock:
                self._error = "%s: %s" % (type(e).__name__, e)


def faded_out(alphas, step):
    """Whether a fade-out's recorded values end at nothing: its last value is 0, or the value after its last step
    (step) was set as the window went away and could not be read (None), and the only value after that step is 0."""
    seen = [a for a in alphas if a is not None]
    if not seen:
        return False
    return seen[-1] == 0 or (alphas[-1] is None and seen[-1] == step)
