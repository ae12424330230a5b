"""Disposable Wine machines for the end-to-end tests.

A template prefix is booted once per build tree; every test copies it into a
box of its own (own prefix, own HOME, own wineserver), runs Windows programs
in it and reads the results through the prefix's files and the probe program.

Command line:  python3 velora_wine.py build-template PATH
"""

import contextlib
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Wine 10 of the project's Debian 13 root (tools/wow64): it runs the shipped 32-bit program through WoW64, with
# windows that draw. The wrappers take the host's paths; tests run under tools/wow64/run.
_WOW64_TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "wow64")
WINE64 = os.path.normpath(os.path.join(_WOW64_TOOLS, "wine64"))
WINESERVER = os.path.normpath(os.path.join(_WOW64_TOOLS, "wineserver"))

DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"
STANDIN_LOG_WINPATH = "C:\\standin.log"
TEMPLATE_STAMP_SUFFIX = ".ready"
# Raise when the recipe below changes, so that build trees rebuild their template.
TEMPLATE_RECIPE = 2

# Settings of the template prefix. The X11 key keeps window hide/destroy from
# stalling; the font replacements give the skin's face a CJK-capable font.
TEMPLATE_REG_ADDS = (
    ("HKCU\\Software\\Wine\\X11 Driver", "Managed", "N"),
    ("HKCU\\Software\\Wine\\Fonts\\Replacements", "微软雅黑", "WenQuanYi Micro Hei"),
    ("HKCU\\Software\\Wine\\Fonts\\Replacements", "Microsoft YaHei", "WenQuanYi Micro Hei"),
    ("HKCU\\Software\\Wine\\Fonts\\Replacements", "Tahoma", "WenQuanYi Micro Hei"),
)
# A Windows 10 profile has it; a fresh prefix does not, and a shell link cannot
# be saved into a missing folder.
TASKBAR_PIN_PARTS = ("AppData", "Roaming", "Microsoft", "Internet Explorer", "Quick Launch",
                     "User Pinned", "TaskBar")

# Variables of the caller that must not leak into a box: another display,
# another prefix, or stand-in switches meant for a different run.
_DROPPED_VARS = ("DISPLAY", "WAYLAND_DISPLAY", "WINEPREFIX", "WINEARCH", "WINESERVER", "WINELOADER",
                 "VELORA_STANDIN_LOG", "VELORA_STANDIN_SLEEP_MS", "VELORA_STANDIN_SLEEP_FOR")


class WineError(RuntimeError):
    pass


def _runtime_dir(home):
    """A private runtime folder: Wine 10 complains on every start without one."""
    path = os.path.join(home, ".run")
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def wine_env(home, prefix, extra=None):
    """Environment for every Wine process of one prefix.

    LANG/LC_ALL=C.UTF-8 make Wine decode Linux argv as UTF-8, so Chinese and
    Thai arguments reach the program intact.
    """
    env = {k: v for k, v in os.environ.items() if k not in _DROPPED_VARS}
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "WINEPREFIX": prefix,
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": DLL_OVERRIDES,
        "XDG_RUNTIME_DIR": _runtime_dir(home),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    if extra:
        for key, value in extra.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
    return env


def run_process(cmd, env, cwd=None, timeout=300, poll=None):
    """Run cmd until the process itself ends; returns (rc, stdout, stderr, seconds).

    Output goes to files, not pipes: Wine's system processes and programs
    that a Windows program starts may inherit the handles and outlive it, and
    a pipe would then keep the caller waiting for them. poll, if given, is
    called with the seconds since the start every 10 ms while the process runs.
    """
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.monotonic()
        proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            if poll is None:
                rc = proc.wait(timeout=timeout)
            else:
                while proc.poll() is None:
                    if time.monotonic() - start > timeout:
                        raise subprocess.TimeoutExpired(cmd, timeout)
                    poll(time.monotonic() - start)
                    time.sleep(0.01)
                rc = proc.returncode
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise WineError("%r did not end within %ss" % (cmd, timeout))
        elapsed = time.monotonic() - start
        out.seek(0)
        err.seek(0)
        return rc, out.read(), err.read(), elapsed


def _check_call(cmd, env, what, timeout=300):
    rc, out, err, _ = run_process(cmd, env, timeout=timeout)
    if rc != 0:
        raise WineError("%s failed (exit %s): %s\n%s" % (
            what, rc, " ".join(cmd), (out + err).decode("utf-8", "replace")[-2000:]))


def _stop_server(env):
    # Only the server of env's WINEPREFIX is addressed; -w waits until it is gone.
    subprocess.run([WINESERVER, "-k"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run([WINESERVER, "-w"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def _user_profile(prefix):
    users = os.path.join(prefix, "drive_c", "users")
    names = [n for n in os.listdir(users) if n.lower() != "public"]
    if len(names) != 1:
        raise WineError("cannot tell the user profile in %s: %r" % (users, names))
    return os.path.join(users, names[0])


def _detach_profile_links(prefix):
    """Turn the profile folders that wineboot linked to $HOME into real folders.

    The links are absolute; in a copied box they would still point into the
    template's HOME, so every box would share one Desktop.
    """
    profile = _user_profile(prefix)
    real_prefix = os.path.realpath(prefix)
    for name in os.listdir(profile):
        path = os.path.join(profile, name)
        if os.path.islink(path):
            target = os.path.realpath(path)
            if not (target + os.sep).startswith(real_prefix + os.sep):
                os.unlink(path)
                os.mkdir(path)


def _build_template(path):
    home = os.path.join(path, "home")
    prefix = os.path.join(path, "prefix")
    os.makedirs(home)
    env = wine_env(home, prefix)
    try:
        _check_call([WINE64, "wineboot", "-i"], env, "wineboot -i", timeout=600)
        run_process([WINESERVER, "-w"], env, timeout=300)
        for key, name, data in TEMPLATE_REG_ADDS:
            _check_call([WINE64, "reg", "add", key, "/v", name, "/d", data, "/f"], env,
                        "reg add %s %s" % (key, name))
        _detach_profile_links(prefix)
        os.makedirs(os.path.join(_user_profile(prefix), *TASKBAR_PIN_PARTS), exist_ok=True)
    finally:
        _stop_server(env)


def _stamp_text():
    return "velora template recipe %d" % TEMPLATE_RECIPE


def ensure_template(path):
    """Build the template prefix at path once; concurrent callers wait for it."""
    path = os.path.abspath(path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    stamp = path + TEMPLATE_STAMP_SUFFIX
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            if os.path.exists(stamp):
                with open(stamp) as f:
                    if f.read().strip() == _stamp_text():
                        return path
                os.unlink(stamp)
            if os.path.exists(path):
                shutil.rmtree(path)  # left over from an interrupted build
            _build_template(path)
            with open(stamp, "w") as f:
                f.write(_stamp_text() + "\n")
            return path
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


class RunResult:
    def __init__(self, args, returncode, stdout, stderr, elapsed):
        self.args = args
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.elapsed = elapsed

    def __repr__(self):
        return "RunResult(rc=%r, elapsed=%.2fs, args=%r, stderr=%r)" % (
            self.returncode, self.elapsed, self.args, self.stderr[-500:])


class WineBox:
    """A fresh copy of the template prefix with its own wineserver.

    The server is started persistent for the life of the box, so that state
    that Wine acts on at a session's start (PendingFileRenameOperations) is
    still there to be read after a run.
    """

    def __init__(self, name="box", template=None, env=None):
        """env: variables for every Wine process of the box, the session's own
        included (e.g. DISPLAY for window tests: the session's desktop process
        starts with the first process and keeps the display it saw)."""
        self.name = re.sub(r"[^A-Za-z0-9_.-]+", "_", name)[:80]
        self.box_env = dict(env or {})
        self.template = template or os.environ.get("VELORA_WINE_TEMPLATE")
        if not self.template:
            raise WineError("no template prefix: set VELORA_WINE_TEMPLATE")
        self.root = None
        self._folders = None

    # ---- life cycle -----------------------------------------------------------
    def __enter__(self):
        stamp = self.template + TEMPLATE_STAMP_SUFFIX
        ready = False
        if os.path.exists(stamp):
            with open(stamp) as f:
                ready = f.read().strip() == _stamp_text()
        if not ready:
            raise WineError("template %s is not built (run the wine_template test)" % self.template)
        base = os.environ.get("VELORA_TEST_TMP") or "/tmp"
        os.makedirs(base, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="velora-%s-" % self.name, dir=base)
        self.home = os.path.join(self.root, "home")
        self.prefix = os.path.join(self.root, "prefix")
        self.drive_c = os.path.join(self.prefix, "drive_c")
        try:
            for part in ("home", "prefix"):
                _check_call(["cp", "-a", os.path.join(self.template, part), self.root], None,
                            "copying the template")
            self._start_session()
        except BaseException:
            self._teardown(failed=True)
            raise
        return self

    def _start_session(self):
        """Start the box's persistent server and boot its session.

        The first process of a session boots it (wineboot --init); doing that
        here lets the tests' own runs all start on a warm server. A boot that
        fails (seen once on a heavily loaded machine) is retried on a fresh
        server, with Wine's error channel on so that a last failure says why.
        """
        env = self.env()
        for attempt in range(3):
            # The server detaches at once; it must not inherit our pipes.
            subprocess.run([WINESERVER, "-p"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
            debug = self.env({"WINEDEBUG": "err+all,fixme-all"}) if attempt == 2 else env
            rc, out, err, _ = run_process([WINE64, "cmd", "/c", "exit", "0"], debug, cwd=self.drive_c,
                                          timeout=120)
            if rc == 0:
                return
            sys.stderr.write("box %s: session boot failed (exit %s): %s\n" % (
                self.root, rc, (out + err).decode("utf-8", "replace")[-3000:]))
            _stop_server(env)
        raise WineError("box %s: the Wine session does not start" % self.root)

    def __exit__(self, exc_type, exc, tb):
        self._teardown(failed=exc_type is not None)
        return False

    def restart(self):
        """Stop the box's server and boot a new session, as a restart of the machine would: what was registered
        for deletion at the next restart (PendingFileRenameOperations) is carried out now."""
        _stop_server(self.env())
        self._folders = None
        self._start_session()

    def _teardown(self, failed):
        if self.root is None:
            return
        try:
            _stop_server(self.env())
        finally:
            if failed:
                self._save_artifacts()
            if failed and os.environ.get("VELORA_KEEP_BOXES") == "1":
                sys.stderr.write("kept box: %s\n" % self.root)
            else:
                shutil.rmtree(self.root, ignore_errors=True)
            self.root = None

    def _save_artifacts(self):
        dest_base = os.environ.get("VELORA_ARTIFACTS")
        if not dest_base:
            return
        dest = os.path.join(dest_base, os.path.basename(self.root))
        try:
            os.makedirs(dest, exist_ok=True)
            for rel in ("standin.log", os.path.join("windows", "install.log")):
                src = os.path.join(self.drive_c, rel)
                if os.path.isfile(src):
                    shutil.copy2(src, os.path.join(dest, os.path.basename(rel)))
            with open(os.path.join(dest, "drive_c-files.txt"), "w", encoding="utf-8",
                      errors="surrogateescape") as f:
                for rel in sorted(self.snapshot(skip_system=True)):
                    f.write(rel + "\n")
        except OSError as e:
            sys.stderr.write("could not save artifacts of %s: %s\n" % (self.root, e))

    # ---- running ---------------------------------------------------------------
    def env(self, extra=None):
        base = {"VELORA_STANDIN_LOG": STANDIN_LOG_WINPATH}
        base.update(self.box_env)
        if extra:
            base.update(extra)
        return wine_env(self.home, self.prefix, base)

    def run(self, exe, args=(), env=None, timeout=120, cwd=None, watch_log=False):
        """Run a Windows program; cwd is a Windows or Linux path (default C:\\).

        With watch_log the result's log_times lists (seconds since the start,
        entry) for each stand-in log line, as the line appeared during the run.
        """
        if cwd is None:
            cwd = self.drive_c
        elif re.match(r"^[A-Za-z]:", cwd):
            cwd = self.winpath_to_unix(cwd)
        cmd = [WINE64, exe] + list(args)
        seen = len(self.standin_log()) if watch_log else 0
        log_times = []

        def poll(now):
            entries = self.standin_log(complete_only=True)
            while len(log_times) + seen < len(entries):
                log_times.append((now, entries[len(log_times) + seen]))

        rc, out, err, elapsed = run_process(cmd, self.env(env), cwd=cwd, timeout=timeout,
                                            poll=poll if watch_log else None)
        if watch_log:
            poll(elapsed)
        result = RunResult(list(args), rc, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"),
                           elapsed)
        result.log_times = log_times
        return result

    # ---- paths -----------------------------------------------------------------
    def winpath_to_unix(self, winpath):
        """Map "C:\\a\\b" to the Linux path inside the prefix.

        Existing components are matched without regard to case, as Windows
        does; missing ones are taken as written.
        """
        m = re.match(r"^([A-Za-z]):(.*)$", winpath)
        if not m:
            raise ValueError("not a drive path: %r" % winpath)
        path = os.path.realpath(os.path.join(self.prefix, "dosdevices", m.group(1).lower() + ":"))
        for part in re.split(r"[\\/]+", m.group(2)):
            if part in ("", "."):
                continue
            candidate = os.path.join(path, part)
            if not os.path.lexists(candidate) and os.path.isdir(path):
                lower = part.lower()
                for name in os.listdir(path):
                    if name.lower() == lower:
                        candidate = os.path.join(path, name)
                        break
            path = candidate
        return path

    def read_bytes(self, winpath):
        with open(self.winpath_to_unix(winpath), "rb") as f:
            return f.read()

    def write_file(self, winpath, data):
        path = self.winpath_to_unix(winpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def exists(self, winpath):
        return os.path.lexists(self.winpath_to_unix(winpath))

    def snapshot(self, skip_system=False):
        """Every path under drive_c with its size and modification time."""
        result = {}
        for dirpath, dirnames, filenames in os.walk(self.drive_c):
            rel_dir = os.path.relpath(dirpath, self.drive_c)
            if skip_system and rel_dir == ".":
                dirnames[:] = [d for d in dirnames if d.lower() not in ("windows", "program files",
                                                                         "program files (x86)")]
            for name in dirnames + filenames:
                full = os.path.join(dirpath, name)
                rel = os.path.normpath(os.path.join(rel_dir, name))
                st = os.lstat(full)
                result[rel] = (st.st_size if not os.path.isdir(full) else -1, st.st_mtime_ns)
        return result

    # ---- probe -----------------------------------------------------------------
    def _probe_exe(self):
        exe = os.environ.get("VELORA_PROBE")
        if not exe:
            raise WineError("VELORA_PROBE is not set")
        return exe

    def probe(self, *args):
        """Run the probe; once more when it ended without a word.

        On a loaded machine a Wine process has been seen to end with exit code
        1 and no output at all (cause not found). The probe's requests are
        reads or idempotent writes, so a second attempt changes nothing.
        """
        for attempt in range(2):
            res = self.run(self._probe_exe(), [str(a) for a in args], timeout=60)
            if res.returncode != 0 and not res.stdout and attempt == 0:
                sys.stderr.write("box %s: probe %r ended with %s and no output; trying again\n"
                                 % (self.root, args, res.returncode))
                continue
            break
        try:
            obj = json.loads(res.stdout)
        except ValueError as e:
            raise WineError("probe %r gave no JSON (exit %s): %r %r" % (
                args, res.returncode, res.stdout, res.stderr)) from e
        if res.returncode != 0:
            raise WineError("probe %r failed (exit %s): %r" % (args, res.returncode, obj))
        return obj

    def folders(self):
        if self._folders is None:
            self._folders = self.probe("folders")
        return self._folders

    def hold(self, winpath, ms=600000, how="exclusive"):
        """Keep a file open inside the box while the block runs: with share mode 0 ("exclusive"), sharing reading
        and writing but not deletion ("rw"), or for reading, sharing only reading ("r": a program there still
        starts, but nothing can delete or rename it)."""
        return self._probe_hold(["hold", winpath, str(ms), how], winpath)

    def refuse_topmost_dialogs(self, dll, ms=600000):
        """Keep velora_hook.dll's hook set for the box's session while the block runs: no program of this name
        can create a topmost dialog (the wizard's completion notice)."""
        return self._probe_hold(["refuse-topmost-dialogs", dll, str(ms)], "topmost dialogs")

    def hold_worker(self, exe, ms=600000):
        """Keep the install worker of the running program `exe` suspended while the block runs."""
        return self._probe_hold(["worker-hold", exe, str(ms)], "the install worker of " + exe)

    def unix_pids(self, exe_name):
        """Linux ids of this box's processes that run the Windows program exe_name (any case).

        The Popen of wine64 is not the program: a 32-bit program is started by
        start.exe in a process of its own (whose parent then is init), and
        stopping the Popen's process stops only start.exe. Wine puts the
        program's command line into the process's cmdline (behind its loader
        while that starts it); its program is the name before the first ".exe"
        of it. The wrapper script that runs the loader has the program's Linux
        path in its own cmdline: that process is not counted.
        """
        mark = ("WINEPREFIX=" + self.prefix).encode()
        wanted = exe_name.lower().encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if mark not in f.read().split(b"\0"):
                        continue
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    cmdline = f.read().lower()
            except OSError:
                continue  # ended meanwhile, or not ours to read
            # The program's command line, its path a Windows one ("Z:\\...", "C:/..."), behind Wine's loader while
            # that starts it. The wine64 wrapper script that starts the program carries its Linux path instead, in a
            # process that later runs start.exe: that process is not the program.
            fields = cmdline.split(b"\0")
            while fields and os.path.basename(fields[0]).startswith(b"wine"):
                fields = fields[1:]
            program = b" ".join(fields).lstrip(b'"')
            if not re.match(rb"[a-z]:[\\/]", program):
                continue
            end = program.find(b".exe")
            if end >= 0 and re.split(rb"[\\/\0 ]", program[:end + 4])[-1] == wanted:
                found.append(int(entry))
        return found

    @contextlib.contextmanager
    def paused(self, exe_name):
        """Stop (SIGSTOP) every process of the box that runs exe_name while the block runs, then let it go on."""
        pids = self.unix_pids(exe_name)
        if not pids:
            raise WineError("no process of the box runs %s" % exe_name)
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        try:
            yield pids
        finally:
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass

    @contextlib.contextmanager
    def _probe_hold(self, args, what):
        """Run a holding probe request while the block runs.

        The probe holds until its stdin closes; its answer is read from a
        file (see run_process for why not from a pipe).
        """
        with tempfile.TemporaryFile() as out:
            proc = subprocess.Popen([WINE64, self._probe_exe()] + args, env=self.env(),
                                    cwd=self.drive_c, stdin=subprocess.PIPE, stdout=out,
                                    stderr=subprocess.DEVNULL)
            try:
                reply = None
                deadline = time.monotonic() + 60
                while reply is None and time.monotonic() < deadline:
                    ended = proc.poll() is not None
                    out.seek(0)
                    text = out.read().decode("utf-8", "replace")
                    if text.rstrip().endswith("}"):
                        reply = json.loads(text)
                    elif ended:
                        break
                    else:
                        time.sleep(0.05)
                if reply is None or not reply.get("held"):
                    raise WineError("probe could not hold %s: %r" % (what, reply))
                yield reply
            finally:
                proc.stdin.close()
                try:
                    proc.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    # ---- registry (HKLM, through the probe) ------------------------------------
    def reg(self, subkey):
        return self.probe("reg", subkey)

    def reg64(self, subkey):
        """The same key in the 64-bit view, which the 32-bit program must never write."""
        return self.probe("reg64", subkey)

    def reg_mkkey(self, subkey):
        reply = self.probe("reg-mkkey", subkey)
        if not reply.get("ok"):
            raise WineError("reg-mkkey %r: %r" % (subkey, reply))

    def reg_set(self, subkey, name, reg_type, data):
        reply = self.probe("reg-set", subkey, name, str(reg_type), data.hex())
        if not reply.get("ok"):
            raise WineError("reg-set %r %r: %r" % (subkey, name, reply))

    def reg_set_sz(self, subkey, name, text):
        self.reg_set(subkey, name, 1, (text + "\0").encode("utf-16-le"))

    # ---- stand-in log ------------------------------------------------------------
    def standin_log(self, complete_only=False):
        """Lines of the stand-in log as (exe name, command line, current dir).

        complete_only leaves out a last line that is still being written.
        """
        path = os.path.join(self.drive_c, "standin.log")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            data = f.read()
        if complete_only:
            data = data[:data.rfind(b"\n") + 1]
        entries = []
        for line in data.decode("utf-8").split("\n"):
            if not line:
                continue
            parts = line.split("\t")
            if len(parts) != 3:
                raise WineError("malformed stand-in log line: %r" % line)
            entries.append(tuple(parts))
        return entries


def main(argv):
    if len(argv) == 3 and argv[1] == "build-template":
        ensure_template(argv[2])
        return 0
    sys.stderr.write("usage: velora_wine.py build-template PATH\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
