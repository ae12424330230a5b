"""Shared parts of the reliability suite: where its results go, and checks the e2e helpers lack.

Every module records each case it tries (a fault it injects or a hostile
input of a table) with the outcome the program showed, and writes them as
JSON to ${VELORA_ARTIFACTS}/reliability/<module>.json after every case, so
that figures.py reports what a real run saw:

    RESULTS = Results("test_faults_silent")
    ...
    with self.subTest(name), RESULTS.case("fault", "obstacles", name) as case:
        ...
        case["outcome"] = "exit 1; 98 of 106 payload files, the 8 under data/ skipped"

A case counts as passed only when its block ends without an exception.
"""

import contextlib
import datetime
import json
import os
import sys
import time


from install_checks import DEFAULT_DIR, payload_bytes, payload_entries, run_setup  # noqa: F401

RESULT_FORMAT = 1


class Results:
    """The cases of one module and how each ended, kept on disk as they happen."""

    def __init__(self, module, part=None):
        """part: the name of a share of the module's cases that runs as a test of its own (figures.py puts the
        shares of a module together again)."""
        self.module = module
        self.cases = []
        self.started = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
        base = os.environ.get("VELORA_ARTIFACTS")
        name = module + ("." + part if part else "")
        self.path = os.path.join(base, "reliability", name + ".json") if base else None
        self.write()

    @contextlib.contextmanager
    def case(self, kind, table, name):
        """kind: "fault" or "hostile"; table: the group the case belongs to."""
        entry = {"kind": kind, "table": table, "case": name, "outcome": None, "passed": False}
        self.cases.append(entry)
        start = time.monotonic()
        try:
            yield entry
            entry["passed"] = True
        except BaseException as e:
            entry["error"] = ("%s: %s" % (type(e).__name__, e))[:800]
            raise
        finally:
            entry["seconds"] = round(time.monotonic() - start, 1)
            self.write()

    def write(self):
        if self.path is None:
            return
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        data = {"format": RESULT_FORMAT, "module": self.module, "started": self.started,
                "finished": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
                "cases": self.cases}
        tmp = self.path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False, indent=1)
        os.replace(tmp, self.path)


def short(text, keep=24):
    """A long text (a path of 259 characters) shortened for an outcome line."""
    if len(text) <= 2 * keep + 8:
        return text
    return "%s…%s (%d characters)" % (text[:keep], text[-8:], len(text))


# ---- running the program -------------------------------------------------------------------

def run_setup_checked(box, *args, env=None):
    """run_setup, once more when the run showed no sign of life at all.

    On a loaded machine a Wine process has been seen to end with exit code 1
    before the program's first action (no report started, nothing written,
    nothing on stderr). Every run of these tables that does not refuse its
    input starts the report program first, so such a run is told apart by
    its empty stand-in log and repeated once, with a note; a program that
    really ends that way fails the second time as well.
    """
    seen = len(box.standin_log())
    before = box.snapshot(skip_system=True)
    result = run_setup(box, *args, env=env)
    if result.returncode == 1 and len(box.standin_log()) == seen and box.snapshot(skip_system=True) == before:
        sys.stderr.write("box %s: %r ended with 1 without any action (stderr %r); running it again\n"
                         % (box.root, list(args), result.stderr[-500:]))
        result = run_setup(box, *args, env=env)
        result.retried = True
    else:
        result.retried = False
    return result


# ---- what a run left -------------------------------------------------------------------------

def payload_state(box, install_dir):
    """{entry: "complete" | "missing" | "empty" | "partial" | "other"} for every payload destination.

    empty: a file with no bytes (created, but its write failed); partial: a
    file holding the first bytes of its payload only (a write that ran out of
    space); other: a file or folder with anything else.
    """
    state = {}
    for entry in payload_entries():
        path = box.winpath_to_unix(install_dir + "\\" + entry.replace("/", "\\"))
        if not os.path.lexists(path):
            state[entry] = "missing"
        elif not os.path.isfile(path) or os.path.islink(path):
            state[entry] = "other"
        else:
            with open(path, "rb") as f:
                data = f.read()
            expected = payload_bytes(entry)
            if data == expected:
                state[entry] = "complete"
            elif not data:
                state[entry] = "empty"
            elif len(data) < len(expected) and expected.startswith(data):
                state[entry] = "partial"
            else:
                state[entry] = "other"
    return state


def count_states(state):
    counts = {}
    for value in state.values():
        counts[value] = counts.get(value, 0) + 1
    return counts


def drive_c_relative(box, winpath):
    """The snapshot key ("a/b", relative to drive_c) of a C: path."""
    unix = box.winpath_to_unix(winpath)
    return os.path.relpath(unix, os.path.realpath(box.drive_c))


def paths_outside(paths, allowed, folders=()):
    """The snapshot keys of paths that lie under none of the allowed keys and are none of folders."""
    result = []
    for path in paths:
        if path in folders:
            continue
        if not any(path == a or path.startswith(a + os.sep) for a in allowed):
            result.append(path)
    return sorted(result)


def install_side_areas(box):
    """Snapshot keys of the places a silent installation writes outside its folder: the report
    copies' temporary folders, the shortcut folders, the start-menu group, the stand-in log."""
    folders = box.folders()
    quick_launch = folders["appdata"] + "\\Microsoft\\Internet Explorer\\Quick Launch"
    return [drive_c_relative(box, folders["temp"].rstrip("\\")),
            drive_c_relative(box, folders["common_desktop"]),
            drive_c_relative(box, quick_launch),
            drive_c_relative(box, folders["common_programs"]),
            "standin.log"]


def ancestors(key):
    """The snapshot keys of the folders above a snapshot key ("a/b/c" -> ["a", "a/b"])."""
    parts = key.split(os.sep)
    return [os.sep.join(parts[:i]) for i in range(1, len(parts))]
