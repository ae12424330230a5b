"""Watching one installer run from outside the Wine box: when things appear, and how much memory the process holds.

Times come from two clocks that both read CLOCK_REALTIME:
  - inotify events, stamped with time.time() by a reader thread the moment the kernel hands them over
    (the install folder's creation, every line a stand-in appends to its log, the report copy's folder);
  - file modification times, read after the run (the last payload file, uninstall.dat, the shortcuts, the log).
Nothing is injected into the programs under test.

Memory: the Linux process that Wine runs the installer in is the one we start (Wine loads the .exe into the
process of its loader), so its /proc/<pid> is the Windows process.  The sampler reads RssAnon (private anonymous
resident memory, the nearest Linux figure to "private bytes") every few milliseconds, and every few hundred
milliseconds the anonymous pages inside the program's own image range from /proc/<pid>/smaps (Wine copies image
sections that are not page-aligned in the file, such as the resource section, into private memory at load;
Windows maps them from the file instead).  Peak RSS is the kernel's VmHWM from the same status samples; wait4()'s
ru_maxrss would not do, since a child made by fork and exec inherits its parent's high-water mark.
"""
import ctypes
import ctypes.util
import os
import select
import struct
import threading
import time

IN_MODIFY = 0x00000002
IN_CLOSE_WRITE = 0x00000008
IN_CREATE = 0x00000100
IN_ISDIR = 0x40000000
IN_Q_OVERFLOW = 0x00004000
IN_NONBLOCK = 0o4000
IN_CLOEXEC = 0o2000000

_EVENT = struct.Struct("iIII")
_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
_libc.inotify_add_watch.argtypes = (ctypes.c_int, ctypes.c_char_p, ctypes.c_uint32)


class Inotify:
    def __init__(self):
        self.fd = _libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.paths = {}

    def add(self, path, mask):
        wd = _libc.inotify_add_watch(self.fd, os.fsencode(path), mask)
        if wd < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch %s" % path)
        self.paths[wd] = path
        return wd

    def read(self):
        """Pending events as (folder, name, mask); empty when there are none."""
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return []
        events, pos = [], 0
        while pos + _EVENT.size <= len(data):
            wd, mask, _cookie, length = _EVENT.unpack_from(data, pos)
            name = data[pos + _EVENT.size: pos + _EVENT.size + length].rstrip(b"\0")
            pos += _EVENT.size + length
            events.append((self.paths.get(wd), os.fsdecode(name), mask))
        return events

    def close(self):
        os.close(self.fd)


def pe_image_size(path):
    """SizeOfImage from the PE optional header (the span the loader maps)."""
    with open(path, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    return struct.unpack_from("<I", head, pe + 24 + 56)[0]


def _status_fields(pid):
    out = {}
    try:
        with open("/proc/%d/status" % pid, "rb") as f:
            for line in f:
                if line.startswith((b"RssAnon:", b"VmRSS:", b"VmHWM:")):
                    key, value = line.split(b":", 1)
                    out[key.decode()] = int(value.split()[0]) * 1024
    except OSError:
        pass
    return out


def _image_anon_bytes(pid, exe_path):
    """Anonymous resident bytes inside [image start, image start + SizeOfImage) of exe_path, or None."""
    exe_real = os.path.realpath(exe_path)
    start = end = None
    total = 0
    current = None
    try:
        with open("/proc/%d/smaps" % pid, "r", errors="replace") as f:
            for line in f:
                head = line.split(None, 1)[0]
                if "-" in head and not head.endswith(":"):
                    lo, hi = (int(x, 16) for x in head.split("-"))
                    fields = line.split()
                    mapped = fields[5] if len(fields) >= 6 else ""
                    if start is None and mapped == exe_real:
                        start = lo
                        end = lo + pe_image_size(exe_path)
                    current = (lo, hi) if start is not None and lo >= start and hi <= end else None
                elif current is not None and line.startswith("Anonymous:"):
                    total += int(line.split()[1]) * 1024
    except OSError:
        return None
    return total if start is not None else None


class RunMonitor(threading.Thread):
    """Collects the events of one installer run in one Wine box.

    Set `pid` and `exe` right after starting the process; call finish() after it has been reaped.
    """

    STATUS_EVERY_S = 0.005
    SMAPS_EVERY_S = 0.25

    def __init__(self, drive_c, temp_dir, install_root):
        """install_root: the install folder's Linux path; its parent, the Program Files folder of the installer's
        kind (32-bit or 64-bit), is watched for its creation."""
        super().__init__(daemon=True)
        self.drive_c = drive_c
        self.program_files, self.install_name = os.path.split(install_root)
        self.windows = os.path.join(drive_c, "windows")
        self.temp_dir = temp_dir
        self.log_path = os.path.join(drive_c, "standin.log")
        self.pid = None
        self.exe = None
        self.events = []          # (time, folder, name, mask)
        self.standin_lines = []   # (time, exe name, command line)
        self.install_dir_created = None
        self.install_root = install_root
        self.closed = {}          # path relative to the install folder ('/'-separated) -> time of its last close
        self.overflow = False
        self.peak_rss_anon = 0
        self.peak_vm_hwm = 0
        self.image_anon = []      # samples of the image's anonymous bytes
        self.status_samples = 0
        self._log_offset = 0
        self._log_tail = b""
        self._halt = threading.Event()
        self._ino = Inotify()
        self._ino.add(drive_c, IN_MODIFY | IN_CREATE)
        self._ino.add(self.program_files, IN_CREATE)
        self._ino.add(self.windows, IN_CREATE | IN_MODIFY)
        self._ino.add(temp_dir, IN_CREATE)

    # ---- events -------------------------------------------------------------------------------------------
    def _read_log_lines(self, now):
        try:
            with open(self.log_path, "rb") as f:
                f.seek(self._log_offset)
                data = f.read()
        except OSError:
            return
        self._log_offset += len(data)
        data = self._log_tail + data
        *lines, self._log_tail = data.split(b"\n")
        for raw in lines:
            parts = raw.decode("utf-8", "replace").split("\t")
            if len(parts) >= 2:
                self.standin_lines.append((now, parts[0], parts[1]))

    def _handle(self, now, events):
        for folder, name, mask in events:
            if mask & IN_Q_OVERFLOW:
                self.overflow = True
                continue
            self.events.append((now, folder, name, mask))
            if folder == self.drive_c and name == "standin.log" and mask & IN_MODIFY:
                self._read_log_lines(now)
            elif folder == self.program_files and name == self.install_name and mask & IN_CREATE:
                if self.install_dir_created is None:
                    self.install_dir_created = now
                    self._watch_install_folder(self.install_root)
            elif folder is not None and (folder + os.sep).startswith(self.install_root + os.sep):
                path = os.path.join(folder, name)
                if mask & IN_CREATE and mask & IN_ISDIR:
                    self._watch_install_folder(path)
                elif mask & IN_CLOSE_WRITE:
                    self.closed[os.path.relpath(path, self.install_root).replace(os.sep, "/")] = now

    def _watch_install_folder(self, path):
        # Files written into a folder between its creation and this call are not seen; the benchmark only needs
        # the last payload file and uninstall.dat, which come long after their folder.
        try:
            self._ino.add(path, IN_CREATE | IN_CLOSE_WRITE)
        except OSError:
            pass

    # ---- memory -------------------------------------------------------------------------------------------
    def _sample_status(self):
        fields = _status_fields(self.pid)
        if "RssAnon" not in fields:
            return
        self.status_samples += 1
        self.peak_rss_anon = max(self.peak_rss_anon, fields["RssAnon"])
        self.peak_vm_hwm = max(self.peak_vm_hwm, fields.get("VmHWM", 0))

    def _sample_smaps(self):
        value = _image_anon_bytes(self.pid, self.exe)
        if value is not None:
            self.image_anon.append(value)

    def run(self):
        next_status = next_smaps = 0.0
        while not self._halt.is_set():
            now = time.monotonic()
            timeout = min(self.STATUS_EVERY_S, max(0.0, next_status - now)) if self.pid else 0.05
            ready, _, _ = select.select([self._ino.fd], [], [], timeout)
            if ready:
                self._handle(time.time(), self._ino.read())
            if self.pid:
                now = time.monotonic()
                if now >= next_smaps:
                    self._sample_smaps()
                    next_smaps = now + self.SMAPS_EVERY_S
                if now >= next_status:
                    self._sample_status()
                    next_status = now + self.STATUS_EVERY_S

    def stop_sampling(self):
        """Called when the process has ended (before it is reaped, its /proc entry no longer has memory)."""
        self._halt.set()
        self.join()
        # Events that arrived after the last select.
        self._handle(time.time(), self._ino.read())
        self._ino.close()

    def peak_private_outside_image(self):
        """Peak RssAnon less the image's anonymous pages.

        The image's pages are all read in when Wine loads the program and are not touched again, so after the load
        the image share is a constant (its largest sample); the peak of RssAnon comes after the load.
        """
        if not self.image_anon:
            return None
        return self.peak_rss_anon - max(self.image_anon)

    def standin_time(self, predicate):
        for t, exe, cmd in self.standin_lines:
            if predicate(exe, cmd):
                return t
        return None

    def first_temp_create(self):
        for t, folder, name, mask in self.events:
            if folder == self.temp_dir and mask & IN_CREATE:
                return t, name
        return None, None


class LogWatch(threading.Thread):
    """The lines the stand-ins append to their log in one box, and what is created in some folders (e.g. the
    temporary folder), each stamped with time.monotonic() when inotify reports it: the clock of the X trace
    (XTrace of tests/harness/x11.py), so that the two line up.

        with LogWatch(drive_c, folders=[temp_dir]) as watch:
            ... run a program ...
        watch.lines     # [(monotonic seconds, exe name, command line)]
        watch.created   # [(monotonic seconds, folder, name)]
    """

    def __init__(self, drive_c, name="standin.log", folders=()):
        super().__init__(daemon=True)
        self.folder = drive_c
        self.name = name
        self.path = os.path.join(drive_c, name)
        self.lines = []
        self.created = []
        self._offset = 0
        self._tail = b""
        self._halt = threading.Event()
        self._ino = Inotify()
        self._ino.add(drive_c, IN_MODIFY | IN_CREATE)
        self._folders = set(folders)
        for folder in self._folders:
            self._ino.add(folder, IN_CREATE)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, exc_type, exc, tb):
        self._halt.set()
        self.join()
        self._ino.close()
        return False

    def _read(self, now):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except OSError:
            return
        self._offset += len(data)
        *lines, self._tail = (self._tail + data).split(b"\n")
        for raw in lines:
            parts = raw.decode("utf-8", "replace").split("\t")
            if len(parts) >= 2:
                self.lines.append((now, parts[0], parts[1]))

    def run(self):
        while not self._halt.is_set():
            ready, _, _ = select.select([self._ino.fd], [], [], 0.05)
            if ready:
                now = time.monotonic()
                events = self._ino.read()
                self.created.extend((now, folder, name) for folder, name, mask in events
                                    if folder in self._folders and mask & IN_CREATE)
                if any(folder == self.folder and name == self.name for folder, name, _ in events):
                    self._read(now)

    def first(self, predicate):
        """Time of the first line for which predicate(exe, command line) holds, or None."""
        return next((t for t, exe, cmd in self.lines if predicate(exe, cmd)), None)
