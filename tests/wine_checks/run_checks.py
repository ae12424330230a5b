"""Runs the checks' Wine test program in a box of its own.

The box is a fresh copy of the template prefix. The program gets a display of
its own (Xvfb) for the window, EDIT control and folder dialog parts, and, when
tmpfs can be mounted here, drives D:, E: and F: with exactly 22 MiB,
21.996 MiB and 30 MiB free. Everything started here is stopped here: the
display, the box's wineserver and the mounts.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import velora_wine as vw

# Drive letter, tmpfs size, what the program is told.
SMALL_DRIVES = (
    ("d", "22m", "--drive-exact"),     # 22 MiB exactly: passes every sequence
    ("e", "22524k", "--drive-below"),  # 22 MiB - 4 KiB = 21.996 MiB: fails every sequence
    ("f", "30m", "--drive-30"),        # passes the install button although its message names 42M
)
BOX_BIN = "C:\\checks_bin"


class DisplayBox(vw.WineBox):
    """A WineBox whose every process, the first included, sees the test's display."""

    def __init__(self, name, template, display):
        super().__init__(name, template)
        self.display = display

    def env(self, extra=None):
        merged = {"DISPLAY": self.display} if self.display else {}
        if extra:
            merged.update(extra)
        return super().env(merged)


def start_xvfb():
    """Starts Xvfb on a free display number; returns (process, ":N") or (None, None)."""
    if shutil.which("Xvfb") is None:
        return None, None
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        stop_process(proc)
        return None, None
    return proc, ":" + number.strip().decode()


def stop_process(proc):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def mount_small_drives(base):
    """Mounts one tmpfs per small drive under base; returns [(letter, mount dir, flag)] or [] when not allowed."""
    mounted = []
    for letter, size, flag in SMALL_DRIVES:
        target = os.path.join(base, letter)
        os.makedirs(target)
        rc = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", target],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        if rc != 0:
            unmount_all(mounted)
            return []
        mounted.append((letter, target, flag))
    return mounted


def unmount_all(mounted):
    for _, target, _ in mounted:
        if subprocess.run(["umount", target], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            subprocess.run(["umount", "-l", target], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--test-exe", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--template", required=True)
    args = parser.parse_args()
    for path in (args.test_exe, args.standin, args.client):
        if not os.path.isfile(path):
            sys.stderr.write("missing: %s (build the win32 preset first)\n" % path)
            return 2

    template = vw.ensure_template(args.template)
    xvfb, display = start_xvfb()
    if display is None:
        print("no Xvfb display: the window parts will be skipped")
    drives_base = tempfile.mkdtemp(prefix="velora-checks-drives-")
    mounted = mount_small_drives(drives_base)
    if not mounted:
        print("tmpfs cannot be mounted here: the small-drive parts will be skipped")
    try:
        with DisplayBox("checks", template, display) as box:
            box.write_file(BOX_BIN + "\\checks_wine_test.exe", open(args.test_exe, "rb").read())
            box.write_file(BOX_BIN + "\\standin.exe", open(args.standin, "rb").read())
            box.write_file(BOX_BIN + "\\client\\velora.exe", open(args.client, "rb").read())
            program_args = ["--standin", BOX_BIN + "\\standin.exe", "--client", BOX_BIN + "\\client\\velora.exe"]
            for letter, target, flag in mounted:
                os.symlink(target, os.path.join(box.prefix, "dosdevices", letter + ":"))
                program_args += [flag, letter.upper() + ":"]
            res = box.run(box.winpath_to_unix(BOX_BIN + "\\checks_wine_test.exe"), program_args, timeout=900)
            sys.stdout.write(res.stdout)
            if res.returncode != 0 and res.stderr.strip():
                sys.stdout.write("--- stderr ---\n" + res.stderr[-4000:] + "\n")
            print("checks_wine_test exit code: %d" % res.returncode)
            return 0 if res.returncode == 0 else 1
    finally:
        unmount_all(mounted)
        shutil.rmtree(drives_base, ignore_errors=True)
        stop_process(xvfb)


if __name__ == "__main__":
    sys.exit(main())
