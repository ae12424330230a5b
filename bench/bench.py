#!/usr/bin/env python3
"""Benchmarks of the silent installation against an NSIS 3 peer, and of extraction against cp.

Usage (through bench/run.sh):  bench.py [--reps N] [--no-build] [--fs DIR] [--only wizard] [--wizard-reps N]

What it does, in one run:
  1. builds what it needs: the win32 preset (the shipped 32-bit program and the test tools), a second 32-bit
     build with a 200 MB sample payload (build/bench-200), the NSIS peer (bench/peer/velora_peer.nsi) for each
     payload, uncompressed and LZMA, and the Modern UI peer (bench/peer/velora_peer_mui.nsi);
  2. stages the installers and the payload folders onto the benchmark file system and boots one template prefix;
  3. round 0 (not counted): every installer once, then a check that each produced the same installation;
  4. rounds 1..N: every contender once per round at 20 MB and at 200 MB, the order rotated every round;
     each Wine run in a fresh copy of the template prefix;
  5. the wizard's start (measurement 5) against an NSIS Modern UI 2 peer, each run in a fresh box on its own Xvfb;
  6. writes bench/results/report.md, report.png and raw.json.

With --only wizard it builds win32 and the Modern UI peer, runs step 5 alone and puts its figures into the last
full run's raw.json and report (or writes a report of its own when there is no full run yet).

Every Windows program runs under the Wine 10 of tools/wow64 (the 32-bit ones in its WoW64 mode); run.sh starts this
script under tools/wow64/run.
"""
import argparse
import datetime
import filecmp
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RESULTS = os.path.join(HERE, "results")
WORK = os.path.join(RESULTS, "work")
# An entry point of its own: the test suites get the harness folders on their path from CTest, this script here.
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)

import velora_gui  # noqa: E402
import velora_wine  # noqa: E402
import wizard_ui  # noqa: E402  (the welcome page's title and size)
from x11 import XTrace  # noqa: E402
from monitor import LogWatch, RunMonitor, WineProcess, process_start, wineserver_cpu_ms  # noqa: E402
import plot  # noqa: E402
import report  # noqa: E402
from settings import (FLOOR_CAPTION, RERUN_CPU_FACTOR, WIZARD_BASE, WIZARD_FLOOR, WIZARD_OURS,  # noqa: E402
                      WIZARD_PEER,
                      display_range, writer_threads)

PRODUCT = "Velora_Orvan专版"
# Ours is a 32-bit program: on 64-bit Windows its %ProgramFiles% is the (x86) folder. The NSIS peers are
# amd64-unicode and install into $PROGRAMFILES64.
OURS_INSTALL_WINDIR = "C:\\Program Files (x86)\\velora_ds"
PEER_INSTALL_WINDIR = "C:\\Program Files\\velora_ds"
UNINSTALL_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT
VENDOR_KEY = "SOFTWARE\\norvik\\velora"
RUN_TIMEOUT_S = 240
I686_TOOLCHAIN = "cmake/toolchain-i686-mingw.cmake"
WIN32_BUILD = os.path.join(ROOT, "build", "win32")
WIN32_OUT = os.path.join(ROOT, "out", "win32")
TOOLS = os.path.join(WIN32_BUILD, "tests", "tools")
OURS_NAME = "velora_setup.exe"
LZMA_200_ROUNDS = 3
FLOOR_DIR = os.path.join(HERE, "floor")
FLOOR_PROGRAMS = {"floor_window": ["-mwindows"], "floor_extract": [], "floor_writer": []}
# The per-file floor: this many new files of this many bytes, one after the other.
WRITER_FILES, WRITER_BYTES = 1000, 1024


def log(msg):
    sys.stderr.write("[bench %s] %s\n" % (time.strftime("%H:%M:%S"), msg))
    sys.stderr.flush()


def sh(cmd, cwd=ROOT, quiet=True):
    log("$ " + " ".join(cmd))
    proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE if quiet else None,
                          stderr=subprocess.STDOUT if quiet else None)
    if proc.returncode != 0:
        if quiet:
            sys.stderr.write(proc.stdout.decode("utf-8", "replace")[-6000:])
        raise SystemExit("command failed (%d): %s" % (proc.returncode, " ".join(cmd)))


# ------------------------------------------------------------------------------------------------------------
# Building
# ------------------------------------------------------------------------------------------------------------
def read_list(path):
    return [line.strip() for line in open(path, encoding="utf-8") if line.strip()]


def cache_value(build_dir, name):
    path = os.path.join(build_dir, "CMakeCache.txt")
    for line in open(path, encoding="utf-8", errors="replace"):
        if line.startswith(name + ":"):
            return line.split("=", 1)[1].strip()
    return ""


def payload_set(build_dir, out_dir):
    """What one build embeds: its payload list, payload folder and report program (EXE 3001)."""
    entries = read_list(os.path.join(build_dir, "payload_list.txt"))
    payload = os.path.join(out_dir, "payload")
    report_tool = cache_value(build_dir, "VELORA_REPORT_TOOL") or os.path.join(payload, "StatAgent.exe")
    sizes = [os.path.getsize(os.path.join(payload, *e.split("/"))) for e in entries]
    return {"list": os.path.join(build_dir, "payload_list.txt"), "entries": entries, "payload": payload,
            "report_tool": report_tool, "bytes": sum(sizes), "files": len(entries)}


def build_win32(jobs):
    sh(["cmake", "--preset", "win32"])
    sh(["cmake", "--build", "--preset", "win32", "-j%d" % jobs])


def build_setup_programs(jobs):
    build_win32(jobs)
    b200 = os.path.join(ROOT, "build", "bench-200")
    cache = os.path.join(b200, "CMakeCache.txt")
    if os.path.exists(cache) and not cache_value(b200, "CMAKE_TOOLCHAIN_FILE").endswith(I686_TOOLCHAIN):
        shutil.rmtree(b200)  # configured for the x86-64 program that is no longer built
    if not os.path.exists(cache):
        sh(["cmake", "-S", ".", "-B", "build/bench-200", "--toolchain", I686_TOOLCHAIN,
            "-DCMAKE_BUILD_TYPE=Release", "-DPython3_EXECUTABLE=/usr/bin/python3",
            "-DVELORA_OUT_DIR=%s" % os.path.join(WORK, "out-200"), "-DVELORA_SAMPLE_SCALE=10"])
    sh(["cmake", "--build", "build/bench-200", "-j%d" % jobs, "--target", "velora_setup"])


def build_floors():
    """The floor programs of bench/floor, built with the i686 MinGW compiler (32-bit, like ours)."""
    out = os.path.join(WORK, "floor")
    os.makedirs(out, exist_ok=True)
    exes = {}
    for name, extra in FLOOR_PROGRAMS.items():
        exe = os.path.join(out, name + ".exe")
        src = os.path.join(FLOOR_DIR, name + ".c")
        if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(src):
            sh(["i686-w64-mingw32-gcc", "-O2", "-s", "-static", "-municode", "-Wall", "-o", exe, src] + extra)
        exes[name] = exe
    return exes


def stage_blob(pset, sdir):
    """The payload's bytes in one file, with a list of "offset size path" lines in payload order: the trivial
    extractor's input (it maps the file, as ours maps its own)."""
    blob, listing = os.path.join(sdir, "payload.bin"), os.path.join(sdir, "payload.lst")
    offset = 0
    with open(blob, "wb") as out, open(listing, "w", encoding="utf-8", newline="\r\n") as lst:
        for e in pset["entries"]:
            with open(os.path.join(pset["payload"], *e.split("/")), "rb") as f:
                data = f.read()
            out.write(data)
            lst.write("%d %d %s\n" % (offset, len(data), e.replace("/", "\\")))
            offset += len(data)
    return blob, listing


def winpath(unix_path):
    """A Linux path as the Wine boxes see it, on drive Z:."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


_content_hashes = {}


def file_digest(path):
    # By content: other builds regenerate the same payload with new modification times.
    st = os.stat(path)
    key = (path, st.st_size, st.st_mtime_ns)
    if key not in _content_hashes:
        h = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        _content_hashes[key] = h.hexdigest()
    return _content_hashes[key]


def inputs_digest(paths, extra):
    h = hashlib.sha256(repr(extra).encode())
    for p in paths:
        h.update(("%s|%s\n" % (p, file_digest(p))).encode())
    return h.hexdigest()


def build_peer(tag, pset, target, compressed, nsi_name="velora_peer.nsi", defines=()):
    """makensis for one payload; skipped when nothing it reads has changed.

    nsi_name: the script under bench/peer (the silent-install peer, or the Modern UI peer of measurement 5);
    defines: more -D settings, part of what decides whether to build again.
    """
    out_dir = os.path.join(WORK, "peer-" + tag)
    exe = os.path.join(out_dir, "velora_peer_%s.exe" % tag)
    nsi = os.path.join(HERE, "peer", nsi_name)
    gen = os.path.join(HERE, "peer", "make_peer_inputs.py")
    files = [nsi, gen, pset["list"], pset["report_tool"]] + [
        os.path.join(pset["payload"], *e.split("/")) for e in pset["entries"]]
    digest = inputs_digest(files, (target, compressed, tuple(defines)))
    stamp = exe + ".inputs"
    if os.path.exists(exe) and os.path.exists(stamp) and open(stamp).read() == digest:
        return exe
    sh([sys.executable, gen, "--list", pset["list"], "--payload", pset["payload"], "--out-dir", out_dir])
    cmd = ["makensis", "-V2", "-DOUTFILE=" + exe, "-DINPUTS=" + out_dir, "-DREPORT_TOOL=" + pset["report_tool"],
           "-DTARGET=" + target] + ["-D%s=%s" % kv for kv in defines]
    if not compressed:
        cmd.append("-DUNCOMPRESSED")
    t0 = time.monotonic()
    sh(cmd + [nsi])
    log("makensis %s: %.1f s" % (tag, time.monotonic() - t0))
    with open(stamp, "w") as f:
        f.write(digest)
    return exe


# ------------------------------------------------------------------------------------------------------------
# Running
# ------------------------------------------------------------------------------------------------------------
def ask_folders(template):
    """The special folders as the probe, a 32-bit program like ours, sees them (temp, appdata, common_desktop,
    common_programs, ...). Every box is a copy of the template, so one answer holds for all of them; asking in each
    box would start a Wine process there before the timed one."""
    with velora_wine.WineBox("bench-folders", template=template) as box:
        return box.folders()


def shortcut_paths(box, folders):
    quick = folders["appdata"] + "\\Microsoft\\Internet Explorer\\Quick Launch"
    group = folders["common_programs"] + "\\" + PRODUCT
    link = PRODUCT + ".lnk"
    return [box.winpath_to_unix(p) for p in (
        quick + "\\" + link, quick + "\\User Pinned\\TaskBar\\" + link, folders["common_desktop"] + "\\" + link,
        group + "\\" + link, group + "\\修复LSP.lnk", group + "\\卸载 " + PRODUCT + ".lnk")]


def mtime(path):
    try:
        return os.stat(path).st_mtime_ns / 1e9
    except OSError:
        return None


class Contender:
    """One thing that is timed: kind "ours" or "peer" (an installer), "cp" or "start" (start and refuse)."""

    def __init__(self, key, label, kind, exe=None, args=(), pset=None, install_windir=None):
        self.key, self.label, self.kind = key, label, kind
        self.exe, self.args, self.pset = exe, list(args), pset
        self.install_windir = install_windir
        self.threads = None


def run_installer(c, template, folders, check=False):
    """One run of an installer in a fresh box; the measured figures, and what it installed when check is set."""
    with velora_wine.WineBox("bench-" + c.key, template=template) as box:
        drive_c = box.winpath_to_unix("C:\\")
        temp_dir = box.winpath_to_unix(folders["temp"])
        os.makedirs(temp_dir, exist_ok=True)
        inst = box.winpath_to_unix(c.install_windir)
        # Ours and the floors, 32-bit programs, run in a process of their own that Wine's start.exe starts (see
        # monitor.py).
        follow = WineProcess(box.prefix, os.path.basename(c.exe)) if c.kind in ("ours", "floor") else None
        mon = RunMonitor(drive_c, temp_dir, inst, follow)
        mon.exe = c.exe
        mon.start()
        t_launch = time.time()
        proc = subprocess.Popen([velora_wine.WINE64, c.exe] + c.args, env=box.env(), cwd=drive_c,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        mon.pid = proc.pid
        watchdog = threading.Timer(RUN_TIMEOUT_S, lambda: os.kill(proc.pid, signal.SIGKILL))
        watchdog.start()
        # WNOWAIT keeps the process unreaped (its pid cannot be reused) until the sampler has stopped.
        os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
        t_exit = time.time()
        server_cpu = wineserver_cpu_ms(box.prefix)
        mon.stop_sampling()
        _, status, rusage = os.wait4(proc.pid, 0)
        watchdog.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)

        files = [os.path.join(inst, *e.split("/")) for e in c.pset["entries"]]
        file_mtimes = [mtime(p) for p in files]
        links = shortcut_paths(box, folders)
        link_mtimes = [mtime(p) for p in links]
        temp_time, temp_name = mon.first_temp_create()
        report_name = next((exe for _, exe, _ in mon.standin_lines if exe.lower().endswith(".tmp")), None)
        if c.kind == "peer" and report_name:
            # NSIS makes the copy itself with GetTempFileName: its creation is the start of the report.
            temp_time = next((t for t, folder, name, _ in mon.events if folder == temp_dir and name == report_name),
                             temp_time)
        ev = {
            "launch": t_launch,
            # The program's own process: for ours the one start.exe starts, for NSIS the one started here.
            "process": mon.program_start if follow else t_launch,
            "report_start": temp_time,
            "report_line": mon.standin_time(lambda exe, cmd: exe.lower().endswith(".tmp")),
            "install_dir": mon.install_dir_created,
            # The first file made in the install folder (ours: the first staged file, after the planning and the
            # pause; the peers and the floors: the first payload file).
            "first_file": mon.first_file_created,
            # Write times from inotify: NSIS gives every file it writes the source file's modification time.
            "last_file": last_file_time(c, mon, file_mtimes),
            "command_line": mon.standin_time(lambda exe, cmd: exe.lower() == "statagent.exe"),
            "record": mon.closed.get("uninstall.dat"),
            "last_link": max(link_mtimes) if all(m is not None for m in link_mtimes) else None,
            "log": mtime(box.winpath_to_unix("C:\\windows\\install.log")),
            "icon_line": mon.standin_time(lambda exe, cmd: exe.lower() in ("zedurir64.exe", "zedurir.exe")),
            "exit": mon.program_exit if follow else t_exit,
            "command_exit": t_exit,
        }
        own_wall = None if ev["process"] is None or ev["exit"] is None else ev["exit"] - ev["process"]
        result = {
            "contender": c.key, "exit_code": proc.returncode,
            # The program's own process, start to exit; command_ms adds what Wine does around it.
            "wall_ms": None if own_wall is None else own_wall * 1000, "command_ms": (t_exit - t_launch) * 1000,
            "events_ms": {k: (None if v is None else (v - t_launch) * 1000) for k, v in ev.items()},
            "files_present": sum(1 for m in file_mtimes if m is not None),
            "files_seen_closing": sum(1 for e in c.pset["entries"] if e in mon.closed),
            "last_file_mtime_ms": None if file_mtimes[-1] is None else (file_mtimes[-1] - t_launch) * 1000,
            "links_present": sum(1 for m in link_mtimes if m is not None),
            "standin": [(exe, cmd) for _, exe, cmd in mon.standin_lines],
            "cpu_ms": mon.program_cpu_ms if follow else (rusage.ru_utime + rusage.ru_stime) * 1000,
            "server_cpu_ms": server_cpu,
            "links_ms": [None if t is None else (t - t_launch) * 1000 for t in link_mtimes],
            "vm_hwm": mon.peak_vm_hwm, "peak_rss_anon": mon.peak_rss_anon,
            "image_anon_max": max(mon.image_anon) if mon.image_anon else None,
            "image_anon_min": min(mon.image_anon) if mon.image_anon else None,
            "peak_private_outside_image": mon.peak_private_outside_image(),
            "status_samples": mon.status_samples, "inotify_overflow": mon.overflow,
            "temp_first_name": temp_name,
        }
        if check:
            result["check"] = inspect_installation(box, c, files, links)
        return result


def last_file_time(c, mon, file_mtimes):
    """When the last payload file was written. The peers write in payload order: the last entry's close (inotify;
    NSIS gives its files the source files' modification times). Ours and the floors write on several threads: the
    latest close of all, and where inotify missed one (a file closed before the watch on its new folder was set),
    the latest of those closes and the files' modification times (the last write of each)."""
    entries = c.pset["entries"]
    if c.kind == "peer":
        return mon.closed.get(entries[-1])
    closes = [mon.closed[e] for e in entries if e in mon.closed]
    if len(closes) == len(entries):
        return max(closes)
    if any(m is None for m in file_mtimes):
        return None
    return max(closes + file_mtimes)


def in_folder_terms(text, install_windir):
    """text with the install folder written as <install folder>: ours and the peers install into different Program
    Files folders, and everything else about their installations must be equal."""
    return None if text is None else re.sub(re.escape(install_windir), "<install folder>", text, flags=re.I)


def inspect_installation(box, c, files, links):
    """What the installer left behind, in a form that two installers can be compared by."""
    out = {"install_dir": c.install_windir}
    src = [os.path.join(c.pset["payload"], *e.split("/")) for e in c.pset["entries"]]
    out["payload_equal"] = all(os.path.exists(f) and filecmp.cmp(s, f, shallow=False) for s, f in zip(src, files))
    rec = box.winpath_to_unix(c.install_windir + "\\uninstall.dat")
    out["record_sha256"] = hashlib.sha256(open(rec, "rb").read()).hexdigest() if os.path.exists(rec) else None
    out["record_size"] = os.path.getsize(rec) if os.path.exists(rec) else None
    reg = {}
    for key in (UNINSTALL_KEY, VENDOR_KEY):
        reply = box.reg(key)
        reg[key] = {name: in_folder_terms(v.get("text"), c.install_windir)
                    for name, v in reply.get("values", {}).items()}
    out["registry"] = reg
    shortcuts = {}
    drive_c = box.winpath_to_unix("C:\\")
    for path in links:
        winpath = "C:\\" + os.path.relpath(path, drive_c).replace("/", "\\")
        info = box.probe("lnk", winpath)
        shortcuts[winpath] = {"exists": info.get("exists"),
                              "target": in_folder_terms(info.get("target"), c.install_windir),
                              "workdir": in_folder_terms(info.get("workdir"), c.install_windir)}
    out["shortcuts"] = shortcuts
    out["standin"] = [(exe if not exe.lower().endswith(".tmp") else "<report copy>",
                       re.sub(r"^\"[^\"]*\"", "<program>", cmd).strip()) for exe, cmd, _ in box.standin_log()]
    out["standin_programs"] = [in_folder_terms(re.match(r"^\"([^\"]*)\"", cmd).group(1).replace("/", "\\")
                                               if cmd.startswith('"') else cmd, c.install_windir)
                               for _, cmd, _ in box.standin_log()]
    return out


def run_start_refuse(c, template):
    """Start the program with a directory it must refuse (exit 2 before any installation step): what starting a
    program of this size costs under Wine, without the installation."""
    with velora_wine.WineBox("bench-" + c.key, template=template) as box:
        drive_c = box.winpath_to_unix("C:\\")
        t0 = time.perf_counter()
        proc = subprocess.run([velora_wine.WINE64, c.exe] + c.args, env=box.env(), cwd=drive_c,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=RUN_TIMEOUT_S)
        return {"contender": c.key, "wall_ms": (time.perf_counter() - t0) * 1000, "exit_code": proc.returncode}


_FIRST_TOUCH = """
import mmap, sys, time
size = int(sys.argv[1]) * 1024 * 1024
m = mmap.mmap(-1, size)
t0 = time.perf_counter()
for off in range(0, size, 4096):
    m[off] = 1
print((time.perf_counter() - t0) * 1000)
"""


def first_touch_ms(mib=200):
    """Time to touch every page of fresh anonymous memory once: what a program pays to fill new memory here.

    In a process of its own, so that this process's memory (which its children start from) stays small.
    """
    out = subprocess.run([sys.executable, "-c", _FIRST_TOUCH, str(mib)], stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    return float(out.strip())


def trace_image_read(c, template):
    """The largest pread64 Wine makes while loading the program (the resource section), with its duration.

    One run under strace, outside the measured rounds; None when strace is not installed.
    """
    if not shutil.which("strace"):
        return None
    fd, out = tempfile.mkstemp(prefix="velora-bench-strace-", suffix=".txt")
    os.close(fd)
    try:
        with velora_wine.WineBox("bench-trace", template=template) as box:
            subprocess.run(["strace", "-f", "-T", "-e", "trace=pread64", "-o", out, velora_wine.WINE64, c.exe]
                           + c.args, env=box.env(), cwd=box.winpath_to_unix("C:\\"), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT_S)
        best = None
        with open(out, errors="replace") as f:
            for line in f:
                m = re.search(r"pread64\(\d+, .*, (\d+), (\d+)\) = (\d+) <([0-9.]+)>", line)
                if m and (best is None or int(m.group(3)) > best["bytes"]):
                    best = {"bytes": int(m.group(3)), "offset": int(m.group(2)), "ms": float(m.group(4)) * 1000}
        return best
    finally:
        os.unlink(out)


def run_cp(src, template):
    """cp -r of the staged payload folder after the same set-up as a Wine run (a fresh box from the template), into
    the same kind of folder: where ours installs, C:\\Program Files (x86)\\velora_ds of the box."""
    with velora_wine.WineBox("bench-cp", template=template) as box:
        dest = box.winpath_to_unix(OURS_INSTALL_WINDIR)
        t0 = time.perf_counter()
        proc = subprocess.Popen(["cp", "-r", src, dest])
        _, status, rusage = os.wait4(proc.pid, 0)
        wall = (time.perf_counter() - t0) * 1000
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit("cp -r failed")
        return {"contender": "cp", "wall_ms": wall, "cpu_ms": (rusage.ru_utime + rusage.ru_stime) * 1000}


def run_writer(exe, template):
    """The per-file floor in a fresh box: WRITER_FILES new files in the kind of folder ours installs into; the
    program's own figure of milliseconds per file."""
    with velora_wine.WineBox("bench-writer", template=template) as box:
        folder = OURS_INSTALL_WINDIR
        t0 = time.perf_counter()
        proc = subprocess.run([velora_wine.WINE64, exe, folder, str(WRITER_FILES), str(WRITER_BYTES)], env=box.env(),
                              cwd=box.winpath_to_unix("C:\\"), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT_S)
        wall = (time.perf_counter() - t0) * 1000
        server_cpu = wineserver_cpu_ms(box.prefix)
        try:
            per_file = float(proc.stdout.decode("ascii", "replace").split()[0])
        except (IndexError, ValueError):
            per_file = None
        made = len(os.listdir(box.winpath_to_unix(folder))) if os.path.isdir(box.winpath_to_unix(folder)) else 0
        return {"contender": "writer", "wall_ms": wall, "per_file_ms": per_file, "exit_code": proc.returncode,
                "files_made": made, "server_cpu_ms": server_cpu}


# ------------------------------------------------------------------------------------------------------------
# The machine
# ------------------------------------------------------------------------------------------------------------
def machine_lines(fs_root):
    lscpu = subprocess.run(["lscpu"], stdout=subprocess.PIPE, text=True).stdout
    model = next((l.split(":", 1)[1].strip() for l in lscpu.splitlines() if l.startswith("Model name")), "?")
    fstype = subprocess.run(["stat", "-f", "-c", "%T", fs_root], stdout=subprocess.PIPE, text=True).stdout.strip()
    wine = subprocess.run([velora_wine.WINE64, "--version"], stdout=subprocess.PIPE, text=True).stdout.strip()
    nsis = subprocess.run(["makensis", "-VERSION"], stdout=subprocess.PIPE, text=True).stdout.strip()
    uname = subprocess.run(["uname", "-a"], stdout=subprocess.PIPE, text=True).stdout.strip()
    return {"uname": uname, "cpu": model, "cpus": os.cpu_count(),
            "mem_gib": os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2 ** 30,
            "fs": "%s (%s)" % (fs_root, fstype), "wine": wine, "makensis": nsis,
            "date": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M:%S %Z")}


# ------------------------------------------------------------------------------------------------------------
# Wizard start (measurement 5)
# ------------------------------------------------------------------------------------------------------------
# Odd, so that the run with the median time is one run (the picture draws its segments).
WIZARD_REPS = 7
WIZARD_TIMEOUT_S = 90
# The peer's window title, given to makensis; the trace finds the peer's window by it.
PEER_MUI_CAPTION = "Velora_Orvan专版 安装"
# NSIS's Chinese language file asks for 宋体 (SimSun), which a Wine prefix does not have; without a replacement
# the peer's page would show empty boxes and Wine would look for a fallback font at every text. The template maps
# the skin's faces to the CJK font; the wizard boxes map this one as well, for both contenders alike.
WIZARD_FONT_FACES = ("宋体", "SimSun")
CJK_FONT = "WenQuanYi Micro Hei"
FONT_REPLACEMENTS_KEY = "HKCU\\Software\\Wine\\Fonts\\Replacements"


def build_peer_mui(pset):
    """The Modern UI 2 peer of measurement 5, with the 20 MB payload stored uncompressed."""
    return build_peer("mui-20", pset, "amd64-unicode", False, "velora_peer_mui.nsi",
                      (("CAPTION", PEER_MUI_CAPTION),))


class WizardContender:
    """kind "ours": the welcome page counts when it has faded in to alpha 255; "peer" and "floor" (the trivial
    32-bit window): when the window is mapped."""

    def __init__(self, key, label, kind, exe):
        self.key, self.label, self.kind, self.exe = key, label, kind, exe


def _size(rect):
    return (rect[2] - rect[0], rect[3] - rect[1])


def first_page_events(windows, c):
    """(xid, events in monotonic seconds) of the contender's first page once it is fully shown, else None.

    Ours: the X window titled like the welcome page, 550x400, mapped (Wine maps a layered window when its first
    alpha is set) and then at alpha 255 (Wine deletes the opacity property at 255). The peer: the X window with
    its caption, mapped; NSIS windows are not layered, so mapped is fully shown.
    """
    for xid, w in sorted(windows.items()):
        if c.kind == "ours":
            if w["name"] != wizard_ui.WINDOW_TITLE or _size(w["rect"]) != wizard_ui.PAGE_SIZE:
                continue
        elif w["name"] != (FLOOR_CAPTION if c.kind == "floor" else PEER_MUI_CAPTION):
            continue
        hist = w["history"]
        i_map = next((i for i, (_, kind, _) in enumerate(hist) if kind == "map"), None)
        if i_map is None:
            continue
        created = next((t for t, kind, _ in hist if kind == "create"), None)
        mapped = hist[i_map][0]
        after = [(t, v) for t, kind, v in hist[i_map + 1:] if kind == "alpha"]
        if c.kind == "ours":
            full = next((t for t, v in after if v == 255), None)
            if full is None:
                continue
            before = [v for _, kind, v in hist[:i_map] if kind == "alpha"]
            first_alpha = before[-1] if before else None
            steps = sorted({v for _, v in after})
        else:
            full, first_alpha, steps = mapped, None, []
        return xid, {"created": created, "mapped": mapped, "shown": full, "alpha_at_map": first_alpha,
                     "alpha_values_seen": steps, "name": w["name"], "rect": list(w["rect"])}
    return None


def program_start(finder):
    """When the program's own Wine process began (time.monotonic), or None while it is not there."""
    pid = finder.find()
    if pid is None:
        return None
    try:
        return process_start(pid, time.monotonic)
    except OSError:
        return None


HOLDER_NAME = "desktop_holder.exe"
HOLDER_READY = "C:\\desktop-ready"


def hold_desktop(box, holder_exe):
    """Starts the holder (floor_window.exe hold) in the box and waits until it has had the desktop window, then one
    second more: Wine's desktop process is up and settled, as the desktop always is on Windows. The holder keeps it
    up until the box ends."""
    ready = box.winpath_to_unix(HOLDER_READY)
    proc = subprocess.Popen([velora_wine.WINE64, holder_exe, "hold", HOLDER_READY], env=box.env(), cwd=box.drive_c,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + WIZARD_TIMEOUT_S
    while not os.path.exists(ready):
        if time.monotonic() > deadline:
            proc.kill()
            raise velora_gui.GuiError("the desktop holder never had the desktop window")
        time.sleep(0.01)
    time.sleep(1.0)
    return proc


def run_wizard_start(c, template, inspector, temp_windir, check=False, screens=None, holder=None):
    """One start of a wizard in a fresh box on its own Xvfb, until its first page is fully shown.

    Times are taken on one clock (time.monotonic): the start of the program's process, the X server's events as the
    X trace receives them, the stand-in log's lines as inotify reports them. With check, the inspector confirms
    afterwards that the window the trace timed is the program's visible first page (and at alpha 255 for ours),
    and a screenshot is kept.
    """
    result = {"contender": c.key, "mode": "warm" if holder else "cold"}
    held = None
    with velora_gui.Display(numbers=display_range()) as display, \
            velora_gui.GuiBox("bench-" + c.key, template=template, inspector=inspector, display=display) as box:
        for face in WIZARD_FONT_FACES:
            res = box.run("reg", ["add", FONT_REPLACEMENTS_KEY, "/v", face, "/d", CJK_FONT, "/f"], timeout=60)
            if res.returncode != 0:
                raise velora_gui.GuiError("reg add %s failed: %r" % (face, res))
        temp_dir = box.winpath_to_unix(temp_windir)
        os.makedirs(temp_dir, exist_ok=True)
        if holder:
            held = hold_desktop(box, holder)
        with XTrace(box.display.name) as trace, LogWatch(box.drive_c, folders=[temp_dir]) as watch:
            t0 = time.monotonic()
            proc = subprocess.Popen([velora_wine.WINE64, c.exe], env=box.env(), cwd=box.drive_c,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Times count from the program's own process: for ours (and the floor window, 32-bit too) the one Wine's
            # start.exe starts (monitor.py).
            finder = WineProcess(box.prefix, os.path.basename(c.exe)) if c.kind in ("ours", "floor") else None
            t_proc = t0
            if finder:
                finder.skip.add(proc.pid)
                t_proc = None
            try:
                found = None
                while found is None:
                    if t_proc is None:
                        t_proc = program_start(finder)
                    found = first_page_events(trace.windows(), c)
                    if found is not None:
                        break
                    if proc.poll() is not None:
                        raise velora_gui.GuiError("%s ended (exit %s) before its first page was shown" % (
                            c.key, proc.returncode))
                    if time.monotonic() - t0 > WIZARD_TIMEOUT_S:
                        raise velora_gui.GuiError("%s: no first page after %d s; X windows: %r" % (
                            c.key, WIZARD_TIMEOUT_S, {hex(x): (w["name"], w["rect"], w["mapped"])
                                                      for x, w in trace.windows().items()}))
                    time.sleep(0.005)
                xid, ev = found
                if t_proc is None:
                    t_proc = program_start(finder)
                if t_proc is None:
                    raise velora_gui.GuiError("%s: the program's own Wine process was not found" % c.key)
                report = watch.first(lambda exe, cmd: exe.lower().endswith(".tmp"))
                # The program's first step that is seen from outside: ours makes the report copy's private folder,
                # NSIS its $PLUGINSDIR; until then the time goes to Wine starting the process and loading the image.
                temp_first = watch.created[0] if watch.created else None
                result.update({
                    "wall_ms": (ev["shown"] - t_proc) * 1000, "relay_ms": (t_proc - t0) * 1000,
                    "events_ms": {"temp_first": None if temp_first is None else (temp_first[0] - t_proc) * 1000,
                                  "created": (ev["created"] - t_proc) * 1000,
                                  "mapped": (ev["mapped"] - t_proc) * 1000, "shown": (ev["shown"] - t_proc) * 1000,
                                  "report_line": None if report is None else (report - t_proc) * 1000},
                    "temp_first_name": None if temp_first is None else temp_first[2],
                    "alpha_at_map": ev["alpha_at_map"], "alpha_values_seen": ev["alpha_values_seen"],
                    "xid": xid, "name": ev["name"], "rect": ev["rect"], "running": proc.poll() is None,
                })
                if check:
                    result["check"] = check_first_page(box, c, ev)
                    if screens:
                        result["check"]["screenshot"] = box.screenshot(os.path.join(screens, "%s.png" % c.key))
            finally:
                if proc.poll() is None:
                    proc.kill()
                proc.wait()
                if held is not None:
                    held.kill()
                    held.wait()
    return result


def check_first_page(box, c, ev):
    """What the inspector says of the program's top-level windows once the trace has seen the first page."""
    windows = box.windows(exe=os.path.basename(c.exe), visible=True, depth=0)
    pages = [w for w in windows if w.get("title") == ev["name"]]
    out = {"visible_windows": [(w.get("title"), list(velora_gui.rect_tuple(w)), velora_gui.effective_alpha(w))
                               for w in windows]}
    if len(pages) == 1:
        page = pages[0]
        out["rect_matches_trace"] = list(velora_gui.rect_tuple(page)) == ev["rect"]
        out["alpha"] = velora_gui.effective_alpha(page)
        out["layered"] = bool((page.get("layered") or {}).get("has"))
    out["ok"] = len(pages) == 1 and out.get("rect_matches_trace") and out.get("alpha") == 255
    return out


def measure_wizard_start(ours_exe, peer_exe, floor_exe, template, folders, reps, fs_root):
    """Measurement 5: process start until the welcome page has faded in (ours), against process start until the
    Modern UI peer's first page is mapped, and the trivial 32-bit window's (the floor). The headline rounds start with
    the desktop already running (a holder program has asked for it and a second has passed: on Windows it always
    runs); the cold rounds (for information) start in a session without it. A check round, then reps warm rounds and
    about half as many cold ones, in alternating order, every run in a fresh box with its own Xvfb. A run that fails
    is recorded with its error and the rest go on."""
    t_start = time.monotonic()
    inspector = os.path.join(TOOLS, "velora_inspect.exe")
    stage = os.path.join(fs_root, "stage-wizard")
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    contenders = [
        WizardContender(WIZARD_OURS, "velora_setup (no arguments)", "ours",
                        shutil.copy2(ours_exe, os.path.join(stage, OURS_NAME))),
        WizardContender(WIZARD_PEER, "NSIS, Modern UI 2, SetCompress off", "peer",
                        shutil.copy2(peer_exe, os.path.join(stage, "velora_peer_mui.exe"))),
        WizardContender(WIZARD_FLOOR, "trivial 32-bit window", "floor",
                        shutil.copy2(floor_exe, os.path.join(stage, "floor_window.exe"))),
    ]
    base = os.environ.get("BENCH_BASELINE_20")
    if base:
        os.makedirs(os.path.join(stage, "base"))
        contenders.append(WizardContender(WIZARD_BASE, "velora_setup (no arguments), earlier build", "ours",
                                          shutil.copy2(base, os.path.join(stage, "base", OURS_NAME))))
    holder = shutil.copy2(floor_exe, os.path.join(stage, HOLDER_NAME))
    cold_reps = max(3, (reps + 1) // 2)
    screens = os.path.join(RESULTS, "screens")
    os.makedirs(screens, exist_ok=True)
    load_before = open("/proc/loadavg").read().split()[:3]
    runs, failures, checks = [], [], {}
    for rep in range(reps + 1):
        plan = [(c, holder) for c in contenders]
        if rep == 0 or rep <= cold_reps:
            plan += [(c, None) for c in contenders if c.kind != "floor"]
        order = plan if rep % 2 == 0 else plan[::-1]
        for c, held in order:
            mode = "warm" if held else "cold"
            try:
                r = run_wizard_start(c, template, inspector, folders["temp"], check=(rep == 0 and held is not None),
                                     screens=screens, holder=held)
            except (velora_wine.WineError, OSError, subprocess.SubprocessError) as e:
                failures.append({"contender": c.key, "mode": mode, "round": rep, "error": str(e)[:2000]})
                log("wizard round %d %-16s %s failed: %s" % (rep, c.key, mode, str(e)[:300]))
                continue
            if rep == 0:
                if "check" in r:
                    checks[c.key] = dict(r["check"], wall_ms=r["wall_ms"], events_ms=r["events_ms"])
                    log("wizard check %-16s %6.0f ms, inspector agrees: %s" % (c.key, r["wall_ms"],
                                                                              r["check"]["ok"]))
                continue
            r["round"] = rep
            runs.append(r)
            log("wizard round %d %-16s %s %6.0f ms (mapped at %.0f ms)" % (rep, c.key, mode, r["wall_ms"],
                                                                          r["events_ms"]["mapped"]))
    return {"reps": reps, "cold_reps": cold_reps, "runs": runs, "checks": checks, "failures": failures,
            "contenders": [(c.key, c.label) for c in contenders], "peer_caption": PEER_MUI_CAPTION,
            "floor_caption": FLOOR_CAPTION, "displays": [display_range()[0], display_range()[-1]],
            "exe_bytes": {c.key: os.path.getsize(c.exe) for c in contenders},
            "load_before": load_before, "load_after": open("/proc/loadavg").read().split()[:3],
            "date": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M:%S %Z"),
            "duration_s": time.monotonic() - t_start}


# ------------------------------------------------------------------------------------------------------------
# Main
# ------------------------------------------------------------------------------------------------------------
def main():
    ap = argparse.ArgumentParser()
    # At least 9 rounds: with fewer, one slow round moves a median of 200 MB figures.
    ap.add_argument("--reps", type=int, default=int(os.environ.get("BENCH_REPS", "9")))
    ap.add_argument("--no-build", action="store_true")
    ap.add_argument("--fs", default=os.environ.get("BENCH_FS", "/tmp/velora-bench"))
    ap.add_argument("--only", choices=("wizard",),
                    help="run one measurement alone: wizard = measurement 5 (the wizard's start); its figures "
                         "replace those of the last full run in report.md and report.png")
    ap.add_argument("--wizard-reps", type=int, default=int(os.environ.get("BENCH_WIZARD_REPS", WIZARD_REPS)),
                    help="measured rounds of the wizard start (default %d)" % WIZARD_REPS)
    opts = ap.parse_args()
    t_start = time.monotonic()
    os.makedirs(WORK, exist_ok=True)
    os.makedirs(opts.fs, exist_ok=True)
    if opts.only == "wizard":
        main_wizard_only(opts, t_start)
        return
    load_before = open("/proc/loadavg").read().split()[:3]
    touch = [first_touch_ms()]

    # 1. Build.
    if not opts.no_build:
        build_setup_programs(min(8, os.cpu_count() or 2))  # the machine is shared
    sets = {
        20: payload_set(WIN32_BUILD, WIN32_OUT),
        200: payload_set(os.path.join(ROOT, "build", "bench-200"), os.path.join(WORK, "out-200")),
    }
    ours = {20: os.path.join(WIN32_OUT, OURS_NAME), 200: os.path.join(WORK, "out-200", OURS_NAME)}
    peers = {}
    for size in (20, 200):
        peers[(size, "off")] = build_peer("%d-off" % size, sets[size], "amd64-unicode", False)
        peers[(size, "lzma")] = build_peer("%d-lzma" % size, sets[size], "amd64-unicode", True)
    peer32 = build_peer("x86-off", sets[20], "x86-unicode", False)
    peer_mui = build_peer_mui(sets[20])
    floors = build_floors()
    os.environ["VELORA_PROBE"] = os.path.join(TOOLS, "velora_probe.exe")
    threads = writer_threads(os.cpu_count())

    # 2. Stage onto the benchmark file system; boot the template.
    stage = os.path.join(opts.fs, "stage")
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    contenders = {20: [], 200: []}
    for size in (20, 200):
        sdir = os.path.join(stage, str(size))
        os.makedirs(sdir)
        staged_payload = os.path.join(sdir, "payload")
        shutil.copytree(sets[size]["payload"], staged_payload)
        pset = dict(sets[size], payload=staged_payload)
        exe = shutil.copy2(ours[size], os.path.join(sdir, OURS_NAME))
        contenders[size].append(Contender("ours-%d" % size, "velora_setup /verysilent", "ours", exe,
                                          ["/verysilent"], pset, OURS_INSTALL_WINDIR))
        # An earlier build of the program, measured beside it in the same rounds (BENCH_BASELINE_20/_200: its
        # velora_setup.exe of the same payload): the figures before and after a change, from one run.
        base = os.environ.get("BENCH_BASELINE_%d" % size)
        if base:
            bdir = os.path.join(sdir, "base")
            os.makedirs(bdir)
            bexe = shutil.copy2(base, os.path.join(bdir, OURS_NAME))
            contenders[size].append(Contender("base-%d" % size, "velora_setup /verysilent, earlier build", "ours",
                                              bexe, ["/verysilent"], pset, OURS_INSTALL_WINDIR))
        for comp, label in (("off", "NSIS, SetCompress off"), ("lzma", "NSIS, LZMA")):
            pexe = shutil.copy2(peers[(size, comp)], os.path.join(sdir, "peer_%s.exe" % comp))
            contenders[size].append(Contender("nsis-%s-%d" % (comp, size), label + " /S", "peer", pexe, ["/S"], pset,
                                              PEER_INSTALL_WINDIR))
        contenders[size].append(Contender("cp-%d" % size, "cp -r", "cp", pset=pset))
        contenders[size].append(Contender("start-%d" % size, "velora_setup /verysilent x relative (refused)",
                                          "start", exe, ["/verysilent", "x", "relative"], pset))
        blob, listing = stage_blob(pset, sdir)
        fexe = shutil.copy2(floors["floor_extract"], os.path.join(sdir, "floor_extract.exe"))
        for n, tag in ((1, "floor1"), (threads, "floorN")):
            f = Contender("%s-%d" % (tag, size), "trivial extractor, %d thread%s" % (n, "" if n == 1 else "s"),
                          "floor", fexe, [winpath(blob), winpath(listing), OURS_INSTALL_WINDIR, str(n)], pset,
                          OURS_INSTALL_WINDIR)
            f.threads = n
            contenders[size].append(f)
    writer = Contender("writer", "trivial per-file writer", "writer",
                       shutil.copy2(floors["floor_writer"], os.path.join(stage, "floor_writer.exe")))
    os.environ["VELORA_TEST_TMP"] = os.path.join(opts.fs, "boxes")
    template = velora_wine.ensure_template(os.path.join(opts.fs, "template"))
    folders = ask_folders(template)
    log("staged and template ready after %.0f s; temporary folder %s" % (time.monotonic() - t_start,
                                                                          folders["temp"]))

    # 3. Round 0: warm-up and the same-result check.
    checks = {}
    for size in (20, 200):
        for c in contenders[size]:
            if c.kind == "cp":
                run_cp(c.pset["payload"], template)
                continue
            if c.kind in ("start", "floor"):
                continue
            r = run_installer(c, template, folders, check=True)
            checks[c.key] = {"exit_code": r["exit_code"], **r["check"]}
            log("check %-14s exit %s, payload equal %s" % (c.key, r["exit_code"], r["check"]["payload_equal"]))

    # 4. Measured rounds, order rotated.
    def run_one(c, size, rnd):
        if c.kind == "cp":
            r = run_cp(c.pset["payload"], template)
        elif c.kind == "start":
            r = run_start_refuse(c, template)
        elif c.kind == "writer":
            r = run_writer(c.exe, template)
        else:
            r = run_installer(c, template, folders)
        r.update({"contender": c.key, "size": size, "round": rnd})
        if c.threads:
            r["threads"] = c.threads
        log("round %d %-14s %6.0f ms  cpu %s  server %s" % (rnd, c.key, r["wall_ms"] or float("nan"),
                                                           r.get("cpu_ms"), r.get("server_cpu_ms")))
        return r

    runs = []
    for rep in range(opts.reps):
        for size in (20, 200):
            order = contenders[size][rep % len(contenders[size]):] + contenders[size][:rep % len(contenders[size])]
            for c in order:
                if c.key == "nsis-lzma-200" and rep >= LZMA_200_ROUNDS:
                    continue  # 30 s and more per run; a few rounds show it
                runs.append(run_one(c, size, rep + 1))
        runs.append(run_one(writer, 20, rep + 1))
    # 4b. A run whose own CPU time is over RERUN_CPU_FACTOR times its contender's median met one of this machine's
    # slow spells (every writer, cp included, has them now and then): it is run again, in the same round, and the
    # rerun counts; both are kept and reported.
    by_key = {}
    for c in contenders[20] + contenders[200]:
        by_key[c.key] = c
    reruns = []
    for i, r in enumerate(list(runs)):
        c = by_key.get(r["contender"])
        mine = [x["cpu_ms"] for x in runs if x["contender"] == r["contender"] and x.get("cpu_ms")]
        if c is None or not r.get("cpu_ms") or len(mine) < 3:
            continue
        median = sorted(mine)[(len(mine) - 1) // 2]
        if r["cpu_ms"] > RERUN_CPU_FACTOR * median:
            again = run_one(c, r["size"], r["round"])
            again["rerun_of"] = {"cpu_ms": r["cpu_ms"], "wall_ms": r["wall_ms"], "median_cpu_ms": median}
            reruns.append(dict(r, replaced=True))
            runs[i] = again
    load_after = open("/proc/loadavg").read().split()[:3]
    touch.append(first_touch_ms())
    start200 = next(c for c in contenders[200] if c.kind == "start")
    image_read = trace_image_read(start200, template)
    wizard = measure_wizard_start(ours[20], peer_mui, floors["floor_window"], template, folders, opts.wizard_reps,
                                  opts.fs)

    # 5. Figures and report.
    sizes_info = measure_sizes(ours, peer32, peers, sets)
    data = {"machine": machine_lines(opts.fs), "load_before": load_before, "load_after": load_after,
            "reps": opts.reps, "sets": {s: {k: v for k, v in sets[s].items() if k != "entries"} for s in sets},
            "contenders": {s: [(c.key, c.label) for c in contenders[s]] for s in contenders},
            "runs": runs, "reruns": reruns, "threads": threads, "checks": checks, "sizes": sizes_info,
            "wizard": wizard, "writer": {"files": WRITER_FILES, "bytes": WRITER_BYTES},
            "first_touch_200mib_ms": touch, "image_read": image_read,
            "duration_s": time.monotonic() - t_start}
    with open(os.path.join(RESULTS, "raw.json"), "w") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
    summary = report.write(data, RESULTS)
    plot.draw(summary, os.path.join(RESULTS, "report.png"))
    log("done in %.0f s: %s" % (time.monotonic() - t_start, os.path.join(RESULTS, "report.md")))


def main_wizard_only(opts, t_start):
    """bench.py --only wizard: builds win32 and the Modern UI peer, measures the wizard's start, and puts the figures
    into the last full run's raw.json, report.md and report.png (or, without one, a report of this alone)."""
    if not opts.no_build:
        build_win32(min(8, os.cpu_count() or 2))
    peer_mui = build_peer_mui(payload_set(WIN32_BUILD, WIN32_OUT))
    floors = build_floors()
    os.environ["VELORA_PROBE"] = os.path.join(TOOLS, "velora_probe.exe")
    os.environ["VELORA_TEST_TMP"] = os.path.join(opts.fs, "boxes")
    template = velora_wine.ensure_template(os.path.join(opts.fs, "template"))
    wizard = measure_wizard_start(os.path.join(WIN32_OUT, OURS_NAME), peer_mui, floors["floor_window"], template,
                                  ask_folders(template), opts.wizard_reps, opts.fs)
    raw_path = os.path.join(RESULTS, "raw.json")
    data = None
    if os.path.exists(raw_path):
        with open(raw_path, encoding="utf-8") as f:
            data = json.load(f)
        if not data.get("runs"):
            data = None  # an earlier wizard-only file: nothing of a full run to keep
    if data is not None:
        data["wizard"] = wizard
        data["wizard_only_run"] = True
        with open(raw_path, "w") as f:
            json.dump(data, f, indent=1, ensure_ascii=False)
        summary = report.write(data, RESULTS)
        plot.draw(summary, os.path.join(RESULTS, "report.png"))
    else:
        data = {"machine": machine_lines(opts.fs), "wizard": wizard, "wizard_only_run": True,
                "duration_s": time.monotonic() - t_start}
        with open(raw_path, "w") as f:
            json.dump(data, f, indent=1, ensure_ascii=False)
        summary = report.write_wizard_only(data, RESULTS)
        plot.draw_wizard_only(summary, os.path.join(RESULTS, "report.png"))
    log("done in %.0f s: %s" % (time.monotonic() - t_start, os.path.join(RESULTS, "report.md")))


def measure_sizes(ours, peer32, peers, sets):
    """Measurement 4 on the 20 MB build; the peer built for x86-unicode carries the same files."""
    set32, ours32 = sets[20], ours[20]
    ours_size = os.path.getsize(ours32)
    report_tool = os.path.getsize(set32["report_tool"])
    # NSIS stores identical data blocks once (the five program stand-ins and the report copy are one file).
    unique = {}
    for e in set32["entries"]:
        p = os.path.join(set32["payload"], *e.split("/"))
        unique[hashlib.sha256(open(p, "rb").read()).hexdigest()] = os.path.getsize(p)
    unique[hashlib.sha256(open(set32["report_tool"], "rb").read()).hexdigest()] = report_tool
    record = os.path.join(WORK, "peer-x86-off", "uninstall.dat")
    unique[hashlib.sha256(open(record, "rb").read()).hexdigest()] = os.path.getsize(record)
    peer_size = os.path.getsize(peer32)
    # The uninstaller travels in the payload (its entry unist000.exe): its whole file is what it costs.
    uninstaller = os.path.join(set32["payload"], "unist000.exe")
    return {
        "uninstaller_exe": os.path.getsize(uninstaller),
        "uninstaller_breakdown": size_breakdown(uninstaller),
        "ours_breakdown": size_breakdown(ours32),
        "ours_exe": ours_size, "ours_payload": set32["bytes"], "ours_report_tool": report_tool,
        "ours_overhead": ours_size - set32["bytes"] - report_tool,
        "peer_exe": peer_size, "peer_unique_data": sum(unique.values()),
        "peer_all_data": set32["bytes"] + report_tool + os.path.getsize(record),
        "peer_overhead": peer_size - sum(unique.values()),
        "peer_sizes": {"%d-%s" % k: os.path.getsize(v) for k, v in peers.items()},
        "ours_sizes": {s: os.path.getsize(p) for s, p in ours.items()},
        "payload_bytes": {s: sets[s]["bytes"] for s in sets},
    }


def size_breakdown(exe):
    """Bytes of the file by section, with the resource section split by resource type."""
    sys.path.insert(0, os.path.join(ROOT, "tools"))
    import pecheck  # the project's own PE reader
    with open(exe, "rb") as f:
        pe = pecheck.PEImage(f.read())
    parts = []
    first = min(s.raw_offset for s in pe.sections if s.raw_size)
    parts.append(("headers", first))
    for sec in pe.sections:
        if not sec.raw_size:
            continue
        if sec.name == ".rsrc":
            by_type = {}
            for r in pe.resources:
                name = {3: "icon images", 14: "icon group", 24: "manifest", 5: "dialog templates",
                        6: "string tables"}.get(r.type, str(r.type))
                by_type[name] = by_type.get(name, 0) + r.size
            for name, size in sorted(by_type.items(), key=lambda kv: -kv[1]):
                parts.append((".rsrc: " + name, size))
            parts.append((".rsrc: directory and alignment", sec.raw_size - sum(by_type.values())))
        else:
            # Section names are cut to 8 characters in the file.
            label = {".eh_fram": ".eh_frame (unwind tables)", ".text": ".text (code)",
                     ".rdata": ".rdata (constants)", ".data": ".data (initialised data)",
                     ".idata": ".idata (imports)", ".reloc": ".reloc (relocations)"}.get(sec.name, sec.name)
            parts.append((label, sec.raw_size))
    end = max(s.raw_offset + s.raw_size for s in pe.sections)
    if os.path.getsize(exe) > end:
        parts.append(("data after the last section", os.path.getsize(exe) - end))
    return parts


if __name__ == "__main__":
    main()
