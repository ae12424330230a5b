"""Watching one installer run from outside the Wine box: when things appear, and how much memory the process holds.

Times come from two clocks that both read CLOCK_REALTIME:
  - inotify events, stamped with time.time() by a reader thread the moment the kernel hands them over
    (the install folder's creation, every line a stand-in appends to its log, the report copy's folder);
  - file modification times, read after the run (the last payload file, uninstall.dat, the shortcuts, the log).
Nothing is injected into the programs under test.

Memory: the Linux process that Wine runs the installer in is the one we start (Wine loads the .exe into the
process of its loader), so its /proc/<pid> is the Windows process -- except for a 32-bit program started by the
wine64 command: that 64-bit process cannot become a WoW64 one, so it runs start.exe, which starts the program in a
process of its own. WineProcess finds that process; its start and exit are then the program's own.

The sampler reads RssAnon (private anonymous resident memory, the nearest Linux figure to "private bytes") every
few milliseconds, and every few hundred milliseconds the anonymous pages inside the program's own image range from
/proc/<pid>/smaps (Wine copies image sections that are not page-aligned in the file, such as the resource section,
into private memory at load; Windows maps them from the file instead).  Peak RSS is the kernel's VmHWM from the
same status samples; wait4()'s ru_maxrss would not do, since a child made by fork and exec inherits its parent's
high-water mark.
"""
import os
import select
import struct
import threading
import time

from inotify import IN_CLOSE_WRITE, IN_CREATE, IN_ISDIR, IN_MODIFY, IN_MOVED_TO, IN_Q_OVERFLOW, Inotify


def pe_image_range(path):
    """(ImageBase, SizeOfImage) from the PE optional header: where the loader puts the image and the span it maps."""
    with open(path, "rb") as f:
        head = f.read(4096)
    opt = struct.unpack_from("<I", head, 0x3C)[0] + 24
    pe32_plus = struct.unpack_from("<H", head, opt)[0] == 0x20B
    base = struct.unpack_from("<Q", head, opt + 24)[0] if pe32_plus else struct.unpack_from("<I", head, opt + 28)[0]
    return base, struct.unpack_from("<I", head, opt + 56)[0]


def process_start(pid, clock=time.time):
    """When the process began, on the given clock. The kernel keeps it in clock ticks (10 ms)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    started = int(fields[19]) / os.sysconf("SC_CLK_TCK")  # field 22, starttime, since boot
    return clock() - (time.clock_gettime(time.CLOCK_BOOTTIME) - started)


def process_cpu_ms(pid):
    """User + system time of a process so far, or None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def wineserver_cpu_ms(prefix):
    """User + system time so far of the wineserver of one prefix (found by its environment's WINEPREFIX), or None
    when it is not running. A box's wineserver starts with its first Wine process and serves every one of them."""
    want = b"WINEPREFIX=" + os.fsencode(prefix) + b"\0"
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry, "rb") as f:
                if not f.read().strip().startswith(b"wineserver"):
                    continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if want not in f.read() + b"\0":
                    continue
        except OSError:
            continue
        return process_cpu_ms(int(entry))
    return None


class WineProcess:
    """Finds the Wine process that runs a Windows program of one prefix, by its environment's WINEPREFIX and its
    command line (the loader's, or the Windows one Wine writes over it), leaving out the processes in `skip`.

    The program's own children begin as forks of it, with its command line, until they exec the loader: of
    matching processes the one whose parent does not match is the program."""

    def __init__(self, prefix, exe_name):
        self.prefix = b"WINEPREFIX=" + os.fsencode(prefix) + b"\0"
        self.suffix = ("\\" + exe_name).lower()
        self.skip = set()
        self._others = set()   # processes of other prefixes: they never become ours

    def _matches(self, pid):
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                env = f.read() + b"\0"
            if self.prefix not in env:
                if len(env) > 1:  # a process in the middle of exec shows none for a moment
                    self._others.add(pid)
                return False
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                argv = [a.decode("utf-8", "replace").lower() for a in f.read().split(b"\0") if a]
        except OSError:
            return False
        return bool(argv) and (argv[0].endswith(self.suffix) or
                               (argv[0].endswith("wine64") and len(argv) > 1 and argv[1].endswith(self.suffix)))

    def _candidate(self, pid):
        return pid not in self.skip and pid not in self._others and self._matches(pid)

    def find(self):
        for entry in os.listdir("/proc"):
            if entry.isdigit() and self._candidate(int(entry)):
                pid = int(entry)
                while True:
                    try:
                        with open("/proc/%d/stat" % pid) as f:
                            parent = int(f.read().rsplit(")", 1)[1].split()[1])
                    except OSError:
                        break
                    if not self._candidate(parent):
                        break
                    pid = parent
                return pid
        return None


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
    """Anonymous resident bytes inside [image start, image start + SizeOfImage) of exe_path, or None.

    The image starts where the file is mapped, or, when Wine has read it into anonymous memory instead (an image
    whose sections are not page-aligned in the file), at its ImageBase if a mapping starts there.
    """
    exe_real = os.path.realpath(exe_path)
    maps = []   # [lo, hi, mapped file, anonymous bytes]
    try:
        with open("/proc/%d/smaps" % pid, "r", errors="replace") as f:
            for line in f:
                head = line.split(None, 1)[0]
                if "-" in head and not head.endswith(":"):
                    lo, hi = (int(x, 16) for x in head.split("-"))
                    fields = line.split()
                    maps.append([lo, hi, fields[5] if len(fields) >= 6 else "", 0])
                elif maps and line.startswith("Anonymous:"):
                    maps[-1][3] += int(line.split()[1]) * 1024
    except OSError:
        return None
    base, size = pe_image_range(exe_path)
    start = next((lo for lo, _, mapped, _ in maps if mapped == exe_real),
                 base if any(lo == base for lo, _, _, _ in maps) else None)
    if start is None:
        return None
    return sum(anon for lo, hi, _, anon in maps if lo >= start and hi <= start + size)


class RunMonitor(threading.Thread):
    """Collects the events of one installer run in one Wine box.

    Set `pid` and `exe` right after starting the process; call stop_sampling() when it has ended. With `follow` (a
    WineProcess), the program runs in another process than the one started: once found, that process is the one
    sampled, and program_start and program_exit say when it began and ended.
    """

    STATUS_EVERY_S = 0.005
    SMAPS_EVERY_S = 0.25

    def __init__(self, drive_c, temp_dir, install_root, follow=None):
        """install_root: the install folder's Linux path; its parent, the Program Files folder of the installer's
        kind (32-bit or 64-bit), is watched for its creation."""
        super().__init__(daemon=True)
        self.follow = follow
        self.program_pid = None
        self.program_start = self.program_exit = None
        self.program_cpu_ms = None
        self.first_file_created = None
        self._exit_watch = None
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
                elif mask & IN_CREATE:
                    # The first file the installer writes in its folder. Ours writes its journal (in its private
                    # folder, ~velora.*) before the pause: that is the plan, not the writing, and does not count.
                    journal = name == "journal.txt" and os.path.basename(folder).startswith("~velora.")
                    if self.first_file_created is None and not journal:
                        self.first_file_created = now
                elif mask & (IN_CLOSE_WRITE | IN_MOVED_TO):
                    # A file is in place when it is closed there or renamed there (ours stages each file in a
                    # private folder and renames it into place).
                    self.closed[os.path.relpath(path, self.install_root).replace(os.sep, "/")] = now

    def _watch_install_folder(self, path):
        # Files written into a folder between its creation and this call are not seen; the benchmark only needs
        # the last payload file and uninstall.dat, which come long after their folder.
        try:
            self._ino.add(path, IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO)
        except OSError:
            pass

    # ---- memory -------------------------------------------------------------------------------------------
    def _sampled_pid(self):
        return self.program_pid or self.pid

    def _find_program(self):
        self.follow.skip.add(self.pid)
        pid = self.follow.find()
        if pid is None:
            return
        try:
            self.program_start = process_start(pid)
            pidfd = os.pidfd_open(pid)
        except OSError:
            return  # gone already, or not yet to be read: the next look finds it again or never
        self.program_pid = pid
        # A thread of its own waits for the exit, so that the moment is not late by a sample in progress.
        self._exit_watch = threading.Thread(target=self._wait_exit, args=(pidfd,), daemon=True)
        self._exit_watch.start()
        # What was sampled so far belongs to the process that started it.
        self.peak_rss_anon = self.peak_vm_hwm = self.status_samples = 0
        self.image_anon = []

    def _wait_exit(self, pidfd):
        select.select([pidfd], [], [])
        self.program_exit = time.time()
        os.close(pidfd)

    def _sample_status(self):
        if self.program_pid and self.program_exit is None:
            self.program_cpu_ms = process_cpu_ms(self.program_pid) or self.program_cpu_ms
        fields = _status_fields(self._sampled_pid())
        if "RssAnon" not in fields:
            return
        self.status_samples += 1
        self.peak_rss_anon = max(self.peak_rss_anon, fields["RssAnon"])
        self.peak_vm_hwm = max(self.peak_vm_hwm, fields.get("VmHWM", 0))

    def _sample_smaps(self):
        value = _image_anon_bytes(self._sampled_pid(), self.exe)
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
            if self.pid and self.follow and self.program_pid is None:
                self._find_program()
            # A followed program is sampled from when it is found until it has ended.
            if self.pid and (not self.follow or self.program_pid and self.program_exit is None):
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
        if self._exit_watch is not None:
            # The program has ended before the process that started it; a moment more for the thread's stamp.
            self._exit_watch.join(5)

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
