"""What the uninstaller must leave behind, as data plus the checks on it.

A machine is compared with itself: a snapshot of the prefix (every path under
drive_c with what each file holds, and the exports of HKLM and HKCU) before an
installation, another after the uninstall, and the difference must be empty
but for the named traces below, each with its reason.
"""

import hashlib
import os
import re
import time

from install_checks import (DEFAULT_DIR, RUN_KEY, UNINSTALL_KEY, VENDOR_ROOT, expected_record, expected_registry,
                            expected_shortcuts, gbk, run_setup)

UNINSTALLER = "unist000.exe"
RECORD = "uninstall.dat"
STANDIN_LOG = "standin.log"

# Exit codes of the uninstaller (README).
EXIT_UNINSTALLED, EXIT_NOTHING, EXIT_DAMAGED, EXIT_CANCELLED, EXIT_NOT_FINISHED = 0, 1, 2, 3, 4
REMARKS, COMMANDS_REFUSED, NAMES_REFUSED, LINKS, NOT_REMOVED, AT_RESTART = 16, 1, 2, 4, 8, 16
FILE_LIST = "uninstall.lst"

# The traces an installation and its uninstall may leave, as patterns over the snapshot's keys, with why.
ALLOWED_FILE_TRACES = (
    # The setup program's diagnostic log: it lives in the Windows folder at a fixed path, belongs to the setup
    # program rather than to the installation, and is overwritten by the next installation.
    (r"windows/install\.log", "the setup program's own log"),
    # The tests' observation log of the stand-in programs: an instrument, not part of the product.
    (r"standin\.log", "the stand-ins' log (test instrument)"),
    # Private temporary folders of the report program's copies and of the uninstaller's working copy, registered
    # for deletion at the next restart (a running program cannot delete its own file).
    (r"users/[^/]+/AppData/Local/Temp/VeloraReport-[0-9A-F]{8}(/Ver[0-9A-Fa-f]+\.tmp)?",
     "report copy, removed at restart"),
    (r"users/[^/]+/AppData/Local/Temp/VeloraUninstall-[0-9A-F]{8}(/unist000\.exe)?",
     "uninstaller's working copy, removed at restart"),
)
# Files that may be gone afterwards: the temporary files of Wine's own programs of the session, which come and go in
# their own time (seen: WD*.tmp, present right after the session's start and removed by the time the uninstall has
# ended). The installation and the uninstaller only add to the temporary folder, the folders named above.
ALLOWED_FILE_REMOVALS = (
    (r"users/[^/]+/AppData/Local/Temp/[^/]+\.tmp", "a temporary file of the session, removed by its owner"),
)
_CONTROL_SET = r"HKEY_LOCAL_MACHINE\\System\\(CurrentControlSet|ControlSet001)"
ALLOWED_REGISTRY_TRACES = (
    # The restart deletions of the two temporary folders above (CurrentControlSet is a link to ControlSet001).
    (_CONTROL_SET + r'\\Control\\Session Manager :: "PendingFileRenameOperations"=.*',
     "deletions pending until restart"),
    # Wine's records of the session's display devices (adapters, monitors, their driver and modes): its display
    # driver writes them, in its own time, when a program of the session first uses the display, and again under
    # new ids when it finds no display (the silent tests run without one). Neither program writes under these keys.
    (_CONTROL_SET + r"\\(Control\\Video|Hardware Profiles\\Current\\System\\CurrentControlSet\\Control\\Video"
     r"|Control\\Class\\\{4D36E968-E325-11CE-BFC1-08002BE10318\}"
     r"|Control\\DeviceClasses\\\{(1CA05180-A699-450A-9A0C-DE4FBE3DDD89|5B45201D-F2F2-4F3B-85BB-30FF1F953599"
     r"|E6F07B5F-EE97-4A90-B076-33F57BF4EAA7)\})(\\.*| :: .*)?",
     "Wine's display devices"),
    (_CONTROL_SET + r'\\Control\\ServiceCurrent :: @=.*', "Wine's count of started services"),
    (r"HKEY_LOCAL_MACHINE\\Hardware\\DEVICEMAP\\VIDEO( :: .*)?", "Wine's display devices"),
    # Wine's own cache of user-interface settings, filled the first time a program of the session reads one (the
    # mouse's, at the first click into a window); neither program writes it.
    (r"HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters(\\.*)?", "Wine's settings cache"),
)


# ---- running ------------------------------------------------------------------------------------------------------

def split_command_line(line):
    """The program and arguments of a command line, as Windows splits a quoted program path."""
    line = line.strip()
    if line.startswith('"'):
        end = line.index('"', 1)
        program, rest = line[1:end], line[end + 1:]
    else:
        program, _, rest = line.partition(" ")
    return program, rest.split()


def registered_command(box, value_name):
    value = box.reg(UNINSTALL_KEY)["values"][value_name]
    return split_command_line(value["text"])


def run_uninstaller(box, args=("-s",), install_dir=DEFAULT_DIR, env=None, timeout=180, watch_log=False):
    """unist000.exe of install_dir, started by its Windows path as the registered commands name it."""
    return box.run(install_dir + "\\" + UNINSTALLER, list(args), env=env, timeout=timeout, watch_log=watch_log)


def run_registered_quiet_uninstall(box, env=None):
    program, args = registered_command(box, "QuietUninstallString")
    return box.run(program, args, env=env, timeout=180)


def uninstaller_running(box):
    """An uninstaller process (the original or its working copy) runs in the box."""
    result = box.run("tasklist", ["/fo", "csv", "/nh"], timeout=60)
    return any(line.split(",")[0].strip('"').lower() == UNINSTALLER for line in result.stdout.splitlines())


def wait_working_copy_done(box, timeout=120):
    """The working copy goes on a moment after the original has handed back the exit code: it removes the
    original's file and the folders then left empty."""
    deadline = time.monotonic() + timeout
    while uninstaller_running(box):
        if time.monotonic() > deadline:
            raise AssertionError("the uninstaller's working copy still runs after %ss" % timeout)
        time.sleep(0.1)


# ---- snapshots ----------------------------------------------------------------------------------------------------

def _digest(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def file_snapshot(box):
    """Every path under drive_c: folders as "dir", links as their target, files by size, time and (when small)
    content. Large files are compared by size and modification time only: the Windows folder holds hundreds of
    megabytes that nothing here writes."""
    result = {}
    for dirpath, dirnames, filenames in os.walk(box.drive_c):
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, box.drive_c).replace(os.sep, "/")
            st = os.lstat(full)
            if os.path.islink(full):
                result[rel] = ("link", os.readlink(full))
            elif os.path.isdir(full):
                result[rel] = ("dir",)
            elif st.st_size <= 1 << 20:
                result[rel] = ("file", st.st_size, st.st_mtime_ns, _digest(full))
            else:
                result[rel] = ("file", st.st_size, st.st_mtime_ns)
    return result


def _parse_export(text):
    """A .reg export as a set of strings: "key" for every key, "key :: value line" for every value (a value that
    the export continues over several lines joined into one)."""
    entries = set()
    key = None
    pending = None
    for raw in text.splitlines():
        if pending is not None:
            line = pending + raw.strip()
        else:
            line = raw
        if line.endswith("\\") and key is not None and not line.startswith("["):
            pending = line[:-1]
            continue
        pending = None
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1]
            entries.add(key)
        elif key is not None and line and not line.startswith(";"):
            entries.add("%s :: %s" % (key, line))
    return entries


def registry_snapshot(box):
    entries = set()
    for root in ("HKLM", "HKCU"):
        name = "snapshot-%s.reg" % root
        result = box.run("reg", ["export", root, "C:\\" + name, "/y"], timeout=120)
        path = os.path.join(box.drive_c, name)
        if result.returncode != 0 or not os.path.exists(path):
            raise AssertionError("reg export %s failed: %r" % (root, result))
        with open(path, "rb") as f:
            entries |= _parse_export(f.read().decode("utf-16"))
        os.unlink(path)
    return entries


def snapshot(box):
    return file_snapshot(box), registry_snapshot(box)


def warm_up(box):
    """Wine records the session's display devices in HKLM the first time a program uses the display; a machine that
    has been running has done that long before anything is installed. The "before" snapshot is taken after it: on
    a display, the inspector's look at a point of the screen does it; without one, the user settings' refresh."""
    if hasattr(box, "inspect"):
        box.inspect("point", 1, 1)
        return
    result = box.run("rundll32.exe", ["user32.dll,UpdatePerUserSystemParameters"], timeout=120)
    if result.returncode not in (0, 1):
        raise AssertionError("warming up the session failed: %r" % (result,))


def check_restart_clears_traces(tc, box):
    """The temporary copies and their folders go at the next restart, and with them the pending deletions."""
    box.restart()
    temp = box.winpath_to_unix(box.folders()["temp"])
    left = [n for n in os.listdir(temp) if re.fullmatch(r"Velora(Report|Uninstall)-[0-9A-F]{8}", n)]
    tc.assertEqual(left, [], "temporary folders after a restart")
    pending = box.probe("pending-renames")
    tc.assertEqual(pending.get("entries") or [], [], "deletions still pending after a restart")


def difference(before, after):
    """(file paths, registry entries) that differ, each as "+ x" (new), "- x" (gone) or "~ x" (changed), leaving
    out the allowed traces."""
    files_before, reg_before = before
    files_after, reg_after = after

    def allowed(text, patterns):
        return any(re.fullmatch(p, text) for p, _why in patterns)

    files = []
    for path in sorted(set(files_before) | set(files_after)):
        old, new = files_before.get(path), files_after.get(path)
        if old == new or allowed(path, ALLOWED_FILE_TRACES) or (new is None and allowed(path, ALLOWED_FILE_REMOVALS)):
            continue
        files.append(("+ " if old is None else "- " if new is None else "~ ") + path)
    registry = []
    for entry in sorted(reg_before ^ reg_after):
        if not allowed(entry, ALLOWED_REGISTRY_TRACES):
            registry.append(("+ " if entry in reg_after else "- ") + entry)
    return files, registry


def check_machine_as_before(tc, before, after):
    files, registry = difference(before, after)
    tc.assertEqual(files, [], "files that differ from before the installation")
    tc.assertEqual(registry, [], "registry entries that differ from before the installation")


# ---- what is left of an installation -------------------------------------------------------------------------------

def check_nothing_registered(tc, box):
    tc.assertFalse(box.reg(UNINSTALL_KEY)["exists"], "Uninstall key")
    tc.assertFalse(box.reg(VENDOR_ROOT)["exists"], "vendor key")
    tc.assertNotIn("velora", {n.lower() for n in box.reg(RUN_KEY)["values"]}, "start-up value")


def check_no_shortcuts(tc, box, install_dir=DEFAULT_DIR):
    left = [link for link, _target in expected_shortcuts(box, install_dir) if box.exists(link)]
    tc.assertEqual(left, [], "shortcuts left")
    group = box.folders()["common_programs"] + "\\" + "Velora_Orvan专版"
    tc.assertFalse(box.exists(group), "start-menu group folder")


def install(tc, box, *args):
    result = run_setup(box, "/verysilent", *args)
    tc.assertEqual(result.returncode, 1, "silent installation: %r" % (result,))


STAGING_DIR = "C:\\VeloraStaging"


def install_at_drive_root(tc, box, drive="C:"):
    """An installation at a drive's root, as earlier versions of the setup program made one (this one refuses a
    root): installed into a staging folder, then moved to the root, with the registry values and shortcuts that the
    installation writes for the folder `drive` (a root's final form)."""
    install(tc, box, "x", STAGING_DIR)
    staging = box.winpath_to_unix(STAGING_DIR)
    root = box.winpath_to_unix(drive + "\\")
    for dirpath, _dirs, files in os.walk(staging, topdown=False):
        for name in files:
            source = os.path.join(dirpath, name)
            target = os.path.join(root, os.path.relpath(source, staging))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            os.rename(source, target)
        os.rmdir(dirpath)
    for key, name, text in expected_registry(drive):
        box.reg_set_sz(key, name, text)
    for link, target in expected_shortcuts(box, drive):
        reply = box.probe("lnk-write", link, target)
        tc.assertTrue(reply["ok"], "shortcut %s: %r" % (link, reply))


def edited_record(first=None, second=None, commands=None):
    """Our record with some fields replaced (code page 936 text, NUL-padded)."""
    data = bytearray(expected_record())

    def put(offset, width, text):
        raw = gbk(text) if isinstance(text, str) else text
        data[offset:offset + width] = raw[:width] + b"\0" * (width - len(raw[:width]))

    if first is not None:
        put(0, 64, first)
    if second is not None:
        put(64, 128, second)
    for k, command in (commands or {}).items():
        put(192 + 128 * k, 128, command)
    return bytes(data)

