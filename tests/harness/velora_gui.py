"""Windows GUI programs under a private Xvfb, driven with real mouse and keys.

A Display is one Xvfb started on a free display number and stopped at exit.
A GuiBox is a WineBox whose programs draw on that display: it starts programs
in the background, reads their windows through the inspector program
($VELORA_INSPECT, velora_inspect.exe) and moves the X pointer and keyboard
with xdotool. Window coordinates from the inspector are X screen coordinates
(the template sets Managed=N and there is no virtual desktop, so Wine places
every top-level window 1:1 on the root window).

Every wait polls a state and ends as soon as it holds; a timeout raises
GuiTimeout with the last state seen. Nothing here sleeps for a fixed time to
let something happen, apart from the pacing between the steps of one drag.

    with Display() as display, GuiBox("wizard", display=display) as box:
        proc = box.start(setup_exe)
        win = box.wait_window(exe="velora_setup.exe", alpha=255)
        box.click(*center(find_child(win, id=1)))
        box.screenshot("wizard-first")
        assert proc.wait(60) == 0

(GuiBox() without a display starts one of its own.)
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time

import velora_wine
from velora_wine import WINE64, WineBox, WineError

XVFB = "Xvfb"
XDOTOOL = "xdotool"
SCREEN = (1024, 768, 24)
DISPLAY_NUMBERS = range(90, 141)
POLL_INTERVAL = 0.1
DEFAULT_TIMEOUT = 30
# Each xdotool call is bounded: a pointer move with --sync waits for a motion
# event, and an X server that stopped answering must not stall a test.
XDOTOOL_TIMEOUT = 10
# Pacing between the steps of a drag: real pointer motion, and a window's
# move loop sees several positions instead of one jump.
DRAG_STEP_DELAY = 0.02

__all__ = ["Display", "GuiBox", "GuiProcess", "GuiError", "GuiTimeout", "rect_tuple", "center",
           "find_child", "find_children", "effective_alpha", "summarize", "XDOTOOL"]


class GuiError(WineError):
    pass


class GuiTimeout(GuiError):
    pass


# ---- rectangles and window trees ---------------------------------------------------

def rect_tuple(rect):
    """(left, top, right, bottom) from an inspector rect object, a list or a tuple."""
    if isinstance(rect, dict):
        if "rect" in rect:
            return rect_tuple(rect["rect"])
        return (int(rect["left"]), int(rect["top"]), int(rect["right"]), int(rect["bottom"]))
    left, top, right, bottom = rect
    return (int(left), int(top), int(right), int(bottom))


def center(rect):
    """The middle of a rectangle (or of a window's or child's "rect")."""
    left, top, right, bottom = rect_tuple(rect)
    return ((left + right) // 2, (top + bottom) // 2)


def _child_matches(child, cid, cls, text):
    if cid is not None and child.get("id") != cid:
        return False
    if cls is not None and child.get("class", "").lower() != cls.lower():
        return False
    if text is not None and child.get("text") != text:
        return False
    return True


def find_children(window, id=None, cls=None, text=None):  # noqa: A002 - "id" as the inspector names it
    """Every descendant of an inspector window (depth first) that matches."""
    found = []
    stack = list(reversed(window.get("children", [])))
    while stack:
        child = stack.pop()
        if _child_matches(child, id, cls, text):
            found.append(child)
        stack.extend(reversed(child.get("children", [])))
    return found


def find_child(window, id=None, cls=None, text=None):  # noqa: A002
    """The one descendant that matches; GuiError when there is none or more than one."""
    found = find_children(window, id=id, cls=cls, text=text)
    if len(found) != 1:
        raise GuiError("expected one child with id=%r class=%r text=%r in %r, found %d: %s" % (
            id, cls, text, window.get("title"), len(found), _summary_children(window)))
    return found[0]


def effective_alpha(window):
    """The opacity the window is shown with: its layered alpha, else 255."""
    layered = window.get("layered") or {}
    if layered.get("has") and layered.get("alpha") is not None:
        return layered["alpha"]
    return 255


def _summary_children(window):
    return [(c.get("class"), c.get("id"), c.get("text")) for c in find_children(window)]


def summarize(windows):
    """A short, readable form of an inspector window list for error messages."""
    lines = []
    for w in windows:
        lines.append("  hwnd=%s pid=%s exe=%r class=%r title=%r rect=%s visible=%s alpha=%s" % (
            w.get("hwnd"), w.get("pid"), w.get("exe"), w.get("class"), w.get("title"),
            rect_tuple(w["rect"]) if "rect" in w else None, w.get("visible"), effective_alpha(w)))
    return "\n".join(lines) if lines else "  (no windows)"


# ---- the display -------------------------------------------------------------------

def _lock_pid(number):
    try:
        with open("/tmp/.X%d-lock" % number) as f:
            return int(f.read().strip() or "0")
    except (OSError, ValueError):
        return None


class Display:
    """A private Xvfb on the first free display number of 90..140."""

    def __init__(self, size=SCREEN, numbers=DISPLAY_NUMBERS, start_timeout=20):
        self.size = size
        self.numbers = numbers
        self.start_timeout = start_timeout
        self.number = None
        self.name = None
        self._proc = None
        self._log = None
        self._last_failure = None

    def __enter__(self):
        for number in self.numbers:
            # A lock file or socket of another server (running or crashed)
            # means the number is not ours to take.
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            if self._try_start(number):
                return self
        raise GuiError("no free display number in %s..%s; last Xvfb failure: %s" % (
            self.numbers[0], self.numbers[-1], self._last_failure))

    def _try_start(self, number):
        self._log = tempfile.TemporaryFile()
        width, height, depth = self.size
        proc = subprocess.Popen(
            [XVFB, ":%d" % number, "-screen", "0", "%dx%dx%d" % (width, height, depth),
             "-nolisten", "tcp", "-noreset", "-br"],
            stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + self.start_timeout
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                # Usually a race for this number lost to another server: try
                # the next one, keeping the reason in case none works.
                self._last_failure = ":%d: %s" % (number, self._log_text())
                self._log.close()
                self._log = None
                return False
            # Only our own server counts: the lock names its process.
            if _lock_pid(number) == proc.pid and subprocess.run(
                    ["xdpyinfo", "-display", ":%d" % number], stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10).returncode == 0:
                self._proc = proc
                self.number = number
                self.name = ":%d" % number
                return True
            time.sleep(POLL_INTERVAL)
        self._stop(proc)
        raise GuiError("Xvfb :%d did not come up within %ss: %s" % (number, self.start_timeout, self._log_text()))

    def _log_text(self):
        if self._log is None:
            return ""
        self._log.seek(0)
        return self._log.read().decode("utf-8", "replace")[-2000:]

    @staticmethod
    def _stop(proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def __exit__(self, exc_type, exc, tb):
        if self._proc is not None:
            self._stop(self._proc)
            self._proc = None
        if self._log is not None:
            self._log.close()
            self._log = None
        return False

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        return env


# ---- programs started in the background ---------------------------------------------

class GuiProcess:
    """A Windows program running in a box; wraps the wine64 Popen."""

    def __init__(self, box, popen, exe, args, out_path, err_path, known_pids):
        self.box = box
        self.popen = popen
        self.exe = exe
        self.args = list(args)
        self.exe_name = re.split(r"[\\/]", exe)[-1]
        self.out_path = out_path
        self.err_path = err_path
        self._known_pids = known_pids
        self._win_pid = None

    @property
    def pid(self):
        """The Linux process id of the wine64 process."""
        return self.popen.pid

    @property
    def returncode(self):
        """Exit code (the low 8 bits of the Windows exit code), None while running."""
        return self.popen.poll()

    def poll(self):
        return self.popen.poll()

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=60):
        """Wait until the program ends; its exit code, or GuiTimeout with the windows it still shows."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            try:
                state = summarize(self.box.windows(pid=self.win_pid(timeout=5), depth=0))
            except WineError as e:
                state = "  (windows unreadable: %s)" % e
            raise GuiTimeout("%s did not end within %ss; its windows:\n%s" % (self.exe_name, timeout, state))

    def win_pid(self, timeout=DEFAULT_TIMEOUT):
        """The Windows process id: the process of this exe name that was not running before start."""
        if self._win_pid is not None:
            return self._win_pid
        if self._known_pids is None:
            raise GuiError("start(..., identify=False) was used for %s" % self.exe_name)

        def probe():
            fresh = [p["pid"] for p in self.box.processes()
                     if p["exe"].lower() == self.exe_name.lower() and p["pid"] not in self._known_pids]
            if len(fresh) > 1:
                raise GuiError("several new %s processes: %r" % (self.exe_name, fresh))
            if not fresh and not self.running():
                raise GuiError("%s ended (exit %s) before its Windows process was seen" % (
                    self.exe_name, self.returncode))
            return fresh[0] if fresh else None

        self._win_pid = self.box.wait_for(probe, timeout=timeout, what="the process of %s" % self.exe_name)
        return self._win_pid

    def output(self):
        """(stdout, stderr) written so far, as text."""
        texts = []
        for path in (self.out_path, self.err_path):
            try:
                with open(path, "rb") as f:
                    texts.append(f.read().decode("utf-8", "replace"))
            except OSError:
                texts.append("")
        return tuple(texts)

    def kill(self):
        """End the program and the wine64 process that started it.

        For a 32-bit program the Popen is start.exe, which waits for the program in a process of its own: killing
        the Popen alone would leave the program running. The program is ended from inside the box first."""
        if self.popen.poll() is None:
            try:
                pid = self.win_pid(timeout=10)
            except WineError:
                pid = None  # never seen, or already gone
            if pid is not None:
                self.box.run("taskkill", ["/F", "/PID", str(pid)], timeout=60)
            if self.popen.poll() is None:
                self.popen.kill()
            self.popen.wait()


# ---- the box ---------------------------------------------------------------------------

class GuiBox(WineBox):
    """A WineBox on a private display, with the inspector and xdotool.

    display: a Display to draw on (shared between boxes, kept running), or
    None to start one for this box alone. inspector: velora_inspect.exe,
    default $VELORA_INSPECT.
    """

    def __init__(self, name="gui", template=None, display=None, inspector=None):
        super().__init__(name=name, template=template)
        self.display = display
        self._own_display = None
        self.inspector = inspector or os.environ.get("VELORA_INSPECT")
        self._procs = []
        self._shots = 0

    # ---- life cycle ------------------------------------------------------------
    def __enter__(self):
        if not self.inspector or not os.path.isfile(self.inspector):
            raise GuiError("the inspector is missing: set VELORA_INSPECT (now %r)" % self.inspector)
        if self.display is None:
            self._own_display = Display()
            self._own_display.__enter__()
            self.display = self._own_display
        try:
            # The box's first Wine process starts the desktop process, which
            # keeps the display of that moment: DISPLAY must be set already.
            super().__enter__()
        except BaseException:
            self._close_display()
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None and self.root is not None:
            self._failure_screenshot()
        try:
            return super().__exit__(exc_type, exc, tb)
        finally:
            # The server is gone now, and with it every program of the box.
            for proc in self._procs:
                try:
                    proc.popen.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    proc.popen.kill()  # nothing of the box may be started again: no kill() from inside it
                    proc.popen.wait()
                for stream in (proc.popen.stdout, proc.popen.stderr):
                    if stream is not None:
                        stream.close()
            self._close_display()

    def _close_display(self):
        if self._own_display is not None:
            self._own_display.__exit__(None, None, None)
            self._own_display = None
            self.display = None

    def _failure_screenshot(self):
        if not os.environ.get("VELORA_ARTIFACTS"):
            return
        try:
            path = self.screenshot("%s-failure" % os.path.basename(self.root))
            sys.stderr.write("screenshot at failure: %s\n" % path)
        except (GuiError, OSError, subprocess.SubprocessError) as e:
            sys.stderr.write("no screenshot at failure: %s\n" % e)

    def env(self, extra=None):
        base = {"DISPLAY": self.display.name if self.display is not None else None}
        if extra:
            base.update(extra)
        return super().env(base)

    # ---- programs -------------------------------------------------------------
    def start(self, exe, args=(), env=None, cwd=None, identify=True):
        """Start a Windows program in the background; a GuiProcess.

        identify: note the processes of the same exe name that already run,
        so that win_pid() can tell the new one apart (one inspector run).
        """
        exe_name = re.split(r"[\\/]", exe)[-1].lower()
        known = None
        if identify:
            known = {p["pid"] for p in self.processes() if p["exe"].lower() == exe_name}
        if cwd is None:
            cwd = self.drive_c
        elif re.match(r"^[A-Za-z]:", cwd):
            cwd = self.winpath_to_unix(cwd)
        index = len(self._procs)
        out_path = os.path.join(self.root, "proc%d.out" % index)
        err_path = os.path.join(self.root, "proc%d.err" % index)
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            popen = subprocess.Popen([WINE64, exe] + [str(a) for a in args], env=self.env(env), cwd=cwd,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        proc = GuiProcess(self, popen, exe, args, out_path, err_path, known)
        self._procs.append(proc)
        return proc

    # ---- inspector -------------------------------------------------------------
    # Requests that only read: safe to ask again.
    _READ_ONLY_REQUESTS = ("windows", "point", "cursor", "foreground", "processes")

    def inspect(self, *args, timeout=60):
        """Run the inspector with args; its JSON reply (GuiError on bad usage). A request that itself waits (for
        instance acc-when-shown) is given a timeout longer than its own wait.

        A loaded machine has been seen to end a Wine process with exit code 1
        and no output at all (as the probe does, see WineBox.probe); a request
        that only reads is then asked once more.
        """
        retry = bool(args) and str(args[0]) in self._READ_ONLY_REQUESTS
        for attempt in range(2):
            res = self.run(self.inspector, [str(a) for a in args], timeout=timeout)
            if retry and attempt == 0 and res.returncode != 0 and not res.stdout:
                sys.stderr.write("box %s: inspector %r ended with %s and no output; trying again\n"
                                 % (self.root, args, res.returncode))
                continue
            break
        try:
            obj = json.loads(res.stdout)
        except ValueError as e:
            raise GuiError("inspector %r gave no JSON (exit %s): %r %r" % (
                args, res.returncode, res.stdout[-2000:], res.stderr[-2000:])) from e
        if res.returncode != 0:
            raise GuiError("inspector %r failed (exit %s): %r" % (args, res.returncode, obj))
        return obj

    def windows(self, pid=None, cls=None, title=None, exe=None, visible=None, depth=None):
        """Top-level windows (topmost first) as the inspector reports them.

        pid: a Windows process id or a GuiProcess. visible=True lists only
        visible windows, visible=False only hidden ones. depth limits the
        child levels reported (0: none).
        """
        args = ["windows"]
        if isinstance(pid, GuiProcess):
            pid = pid.win_pid()
        if pid is not None:
            args += ["--pid", int(pid)]
        if exe is not None:
            args += ["--exe", exe]
        if cls is not None:
            args += ["--class", cls]
        if title is not None:
            args += ["--title", title]
        if visible:
            args.append("--visible")
        if depth is not None:
            args += ["--depth", int(depth)]
        found = self.inspect(*args)["windows"]
        if visible is False:
            found = [w for w in found if not w["visible"]]
        return found

    def window(self, hwnd, depth=None):
        """The top-level window with this handle, or None when it is gone."""
        hwnd = _hwnd(hwnd)
        for w in self.windows(depth=depth):
            if w["hwnd"] == hwnd:
                return w
        return None

    def processes(self):
        return self.inspect("processes")["processes"]

    def point(self, x, y):
        return self.inspect("point", int(x), int(y))

    def cursor(self):
        reply = self.inspect("cursor")
        return (reply["x"], reply["y"])

    def foreground(self):
        return self.inspect("foreground")

    def send_close(self, hwnd, timeout_ms=3000):
        return self.inspect("send-close", _hwnd(hwnd), int(timeout_ms))

    def post(self, hwnd, msg, wparam=0, lparam=0):
        reply = self.inspect("post", _hwnd(hwnd), msg, int(wparam), int(lparam))
        if not reply["posted"]:
            raise GuiError("posting %s to %s failed: %r" % (msg, hwnd, reply))
        return reply

    def post_together(self, hwnd, messages):
        """Post [(msg, wparam, lparam), ...] to one window in one go: they reach its queue one right after the
        other, before the window's thread can handle the first."""
        args = ["post", _hwnd(hwnd)]
        for msg, wparam, lparam in messages:
            args += [msg, int(wparam), int(lparam)]
        reply = self.inspect(*args)
        if not reply["posted"]:
            raise GuiError("posting %r to %s failed: %r" % (messages, hwnd, reply))
        return reply

    def send(self, hwnd, msg, wparam=0, lparam=0, timeout_ms=3000):
        return self.inspect("send", _hwnd(hwnd), msg, int(wparam), int(lparam), int(timeout_ms))

    def set_text(self, hwnd, text):
        """WM_SETTEXT from outside: the way to put Chinese text into a field."""
        reply = self.inspect("set-text", _hwnd(hwnd), text)
        if not reply["sent"]:
            raise GuiError("WM_SETTEXT to %s failed: %r" % (hwnd, reply))
        return reply

    def activate(self, hwnd, timeout=DEFAULT_TIMEOUT):
        """Make a top-level window the foreground window and wait until it is."""
        hwnd = _hwnd(hwnd)
        self.inspect("activate", hwnd)

        def probe():
            fg = self.foreground()["foreground"]
            return fg if fg is not None and fg["hwnd"] == hwnd else None

        return self.wait_for(probe, timeout=timeout, what="window %s in the foreground" % hwnd,
                             state=lambda: self.foreground())

    # ---- waiting ---------------------------------------------------------------
    def wait_for(self, predicate, timeout=DEFAULT_TIMEOUT, what="a condition", interval=POLL_INTERVAL,
                 state=None):
        """Call predicate until it returns something truthy, and return that.

        On timeout, GuiTimeout names what was awaited and the last state seen:
        state() when given, else the predicate's last result.
        """
        deadline = time.monotonic() + timeout
        last = None
        while True:
            last = predicate()
            if last:
                return last
            if time.monotonic() >= deadline:
                break
            time.sleep(interval)
        seen = last
        if state is not None:
            try:
                seen = state()
            except WineError as e:
                seen = "(state unreadable: %s)" % e
        raise GuiTimeout("timed out after %ss waiting for %s; last seen:\n%s" % (
            timeout, what, seen if isinstance(seen, str) else repr(seen)))

    def wait_window(self, title=None, cls=None, pid=None, exe=None, visible=True, alpha=None,
                    predicate=None, timeout=DEFAULT_TIMEOUT):
        """Wait for exactly one top-level window that matches, and return it.

        visible: True/False, or None for either. alpha: the opacity it must
        have reached (effective_alpha: a window without layered alpha counts
        as 255). predicate: a further test on the window dict.
        """
        last = {"windows": []}
        what = "a window title=%r class=%r pid=%r exe=%r visible=%r alpha=%r" % (
            title, cls, pid, exe, visible, alpha)

        def probe():
            found = self.windows(pid=pid, cls=cls, title=title, exe=exe)
            last["windows"] = found
            hits = [w for w in found
                    if (visible is None or w["visible"] == visible)
                    and (alpha is None or effective_alpha(w) == alpha)
                    and (predicate is None or predicate(w))]
            if len(hits) > 1:
                raise GuiError("more than one window matches %s:\n%s" % (what, summarize(hits)))
            return hits[0] if hits else None

        return self.wait_for(probe, timeout=timeout, what=what,
                             state=lambda: "matching title/class/pid/exe:\n%s\nall visible windows:\n%s" % (
                                 summarize(last["windows"]), summarize(self.windows(visible=True, depth=0))))

    def wait_gone(self, hwnd=None, title=None, cls=None, pid=None, exe=None, timeout=DEFAULT_TIMEOUT):
        """Wait until no top-level window matches (a handle, or title/class/pid/exe)."""
        target = _hwnd(hwnd) if hwnd is not None else None
        last = {"windows": []}

        def probe():
            found = self.windows(pid=pid, cls=cls, title=title, exe=exe, depth=0)
            if target is not None:
                found = [w for w in found if w["hwnd"] == target]
            last["windows"] = found
            return not found

        return self.wait_for(probe, timeout=timeout,
                             what="no window hwnd=%r title=%r class=%r pid=%r exe=%r" % (
                                 target, title, cls, pid, exe),
                             state=lambda: summarize(last["windows"]))

    def wait_move_loop(self, timeout=DEFAULT_TIMEOUT):
        """Wait until the foreground thread is in the system's move/size loop."""
        return self.wait_for(lambda: self.foreground()["in_move_size"], timeout=timeout,
                             what="the move/size loop", state=lambda: self.foreground())

    # ---- pointer and keyboard ----------------------------------------------------
    def xdotool(self, *args):
        cmd = [XDOTOOL] + [str(a) for a in args]
        try:
            proc = subprocess.run(cmd, env=self.display.env(), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=XDOTOOL_TIMEOUT)
        except subprocess.TimeoutExpired as e:
            raise GuiError("%r did not end within %ss" % (cmd, XDOTOOL_TIMEOUT)) from e
        if proc.returncode != 0:
            raise GuiError("%r failed (exit %s): %s" % (cmd, proc.returncode,
                                                         proc.stderr.decode("utf-8", "replace")))
        return proc.stdout.decode("utf-8", "replace")

    def pointer(self):
        """Where the X pointer is, as xdotool reads it."""
        values = dict(line.split("=", 1) for line in self.xdotool("getmouselocation", "--shell").split()
                      if "=" in line)
        return (int(values["X"]), int(values["Y"]))

    def move(self, x, y):
        """Move the X pointer and wait until the server has moved it."""
        x, y = int(x), int(y)
        # --sync waits for a motion event, which never comes when the pointer
        # is already there.
        if self.pointer() == (x, y):
            return
        self.xdotool("mousemove", "--sync", x, y)

    def click(self, x, y, button=1):
        """Move to (x, y) in screen coordinates, then press and release there."""
        self.move(x, y)
        self.xdotool("click", button)

    def double_click(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", "--repeat", 2, button)

    def press_at(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("mousedown", button)

    def release_at(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("mouseup", button)

    def drag(self, x1, y1, x2, y2, steps=10, button=1, after_press=None):
        """Press at (x1, y1), move in steps to (x2, y2), release there.

        after_press: called between the press and the first move, e.g.
        box.wait_move_loop for a window dragged by its caption.
        """
        steps = max(1, int(steps))
        self.press_at(x1, y1, button)
        try:
            if after_press is not None:
                after_press()
            for i in range(1, steps + 1):
                self.move(x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps)
                time.sleep(DRAG_STEP_DELAY)
        finally:
            self.xdotool("mouseup", button)

    def key(self, *keysyms, window=None):
        """Press keys (xdotool names: Return, Escape, Tab, alt+F4, ...).

        window: a top-level window (dict or handle) to bring to the foreground
        first. Keys go to Wine's foreground window, so a test that has not
        clicked into the window should name it.
        """
        if window is not None:
            self.activate(window)
        self.xdotool("key", "--delay", 30, *keysyms)

    def type_text(self, text, window=None):
        """Type ASCII text through the keyboard.

        xdotool types other characters by remapping a spare key code, and
        Wine loses some of them while it catches up with the new mapping:
        use set_text() for Chinese text.
        """
        if any(ord(ch) > 0x7E or (ord(ch) < 0x20 and ch not in "\n\t") for ch in text):
            raise ValueError("type_text takes printable ASCII only; use set_text() for %r" % text)
        if window is not None:
            self.activate(window)
        self.xdotool("type", "--delay", 30, "--", text)

    # ---- screenshots -------------------------------------------------------------
    def screens_dir(self):
        base = os.environ.get("VELORA_ARTIFACTS")
        folder = os.path.join(base, "screens") if base else os.path.join(self.root, "screens")
        os.makedirs(folder, exist_ok=True)
        return folder

    def screenshot(self, name=None):
        """PNG of the whole screen; name is a path or a name under $VELORA_ARTIFACTS/screens."""
        if name is None:
            self._shots += 1
            name = "%s-%d" % (os.path.basename(self.root), self._shots)
        path = name if os.path.isabs(name) else os.path.join(self.screens_dir(), name)
        if not path.lower().endswith(".png"):
            path += ".png"
        os.makedirs(os.path.dirname(path), exist_ok=True)
        proc = subprocess.run(["import", "-display", self.display.name, "-window", "root", "PNG24:" + path],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)
        if proc.returncode != 0 or not os.path.isfile(path) or os.path.getsize(path) == 0:
            raise GuiError("screenshot %s failed (exit %s): %s" % (
                path, proc.returncode, proc.stderr.decode("utf-8", "replace")))
        return path

    def wait_screenshot(self, name, check, timeout=DEFAULT_TIMEOUT, what="the screen to show it"):
        """Take screenshots (all under one name) until check(path) holds; that path.

        Wine copies a window's drawing to the X server a little after the
        program painted it, so a screenshot taken as soon as a window exists
        may still show the window half drawn.
        """
        last = {}

        def probe():
            last["path"] = self.screenshot(name)
            return last["path"] if check(last["path"]) else None

        return self.wait_for(probe, timeout=timeout, what=what,
                             state=lambda: "the last screenshot: %s" % last.get("path"))

    @staticmethod
    def crop(path, rect, out=None):
        """Cut rect (screen coordinates; a window dict, rect dict or tuple) out of a screenshot."""
        left, top, right, bottom = rect_tuple(rect)
        if right <= left or bottom <= top:
            raise ValueError("empty rectangle %r" % (rect,))
        if out is None:
            stem = path[:-4] if path.lower().endswith(".png") else path
            out = "%s-%d_%d_%d_%d.png" % (stem, left, top, right, bottom)
        proc = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                               "+repage", "PNG24:" + out],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)
        if proc.returncode != 0:
            raise GuiError("crop of %s failed: %s" % (path, proc.stderr.decode("utf-8", "replace")))
        return out

    @staticmethod
    def pixels(path):
        """(width, height, bytes) of a PNG as 8-bit RGB, row by row."""
        proc = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        size = subprocess.run(["identify", "-format", "%w %h", path], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if proc.returncode != 0 or size.returncode != 0:
            raise GuiError("cannot read %s: %s" % (path, (proc.stderr + size.stderr).decode("utf-8", "replace")))
        width, height = (int(v) for v in size.stdout.split())
        if len(proc.stdout) != width * height * 3:
            raise GuiError("%s: %d bytes for %dx%d pixels" % (path, len(proc.stdout), width, height))
        return width, height, proc.stdout

    @classmethod
    def pixel(cls, path, x, y):
        """(r, g, b) of one pixel of a PNG."""
        width, height, data = cls.pixels(path)
        if not (0 <= x < width and 0 <= y < height):
            raise ValueError("(%d, %d) is outside %dx%d" % (x, y, width, height))
        offset = (y * width + x) * 3
        return tuple(data[offset:offset + 3])


def _hwnd(value):
    if isinstance(value, dict):
        value = value["hwnd"]
    return int(value)


def main(argv):
    """velora_gui.py shell TEMPLATE: a box on a private display for trying things by hand."""
    if len(argv) == 3 and argv[1] == "shell":
        template = velora_wine.ensure_template(argv[2])
        with GuiBox("shell", template=template) as box:
            env = box.env()
            sys.stderr.write("DISPLAY=%s WINEPREFIX=%s HOME=%s (exit the shell to stop)\n" % (
                env["DISPLAY"], env["WINEPREFIX"], env["HOME"]))
            subprocess.run([os.environ.get("SHELL", "/bin/sh")], env=env)
        return 0
    sys.stderr.write("usage: velora_gui.py shell TEMPLATE\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
