#!/usr/bin/env python3
"""A second silent installation over a complete one: planted links, kills at every step, the user's own files; and
a first installation killed while it writes its files.

After each case either the earlier installation is whole (byte for byte, and it uninstalls cleanly) or the new one
is complete, and a rerun always ends complete.

The earlier installation is made to differ from the new one: after the first run every payload file is rewritten
with other bytes (an older version), so that a file the second run replaced, lost or put back can be told apart.
"""

import contextlib
import hashlib
import os
import select
import signal
import subprocess
import time
import unittest

from install_checks import (DEFAULT_DIR, EXIT_NOTHING_CHANGED, INSTALL_LOG, WineBox, check_complete, check_exit,
                            check_log_lines, check_payload, check_record_and_log, check_registry, check_shortcuts,
                            failure_lines, payload_entries, run_setup, setup_exe)
from inotify import IN_CREATE, IN_MODIFY, IN_MOVED_TO, Inotify
from reliability_common import Results
from uninstall_checks import check_machine_as_before, run_uninstaller, snapshot, warm_up
import velora_wine

# The kill and link tables are the long parts (a box and two or three installations a row), so CTest runs each in
# shares side by side: VELORA_SHARE=TABLE:k/n takes the rows k, k+n, k+2n... of that table ("kills" or "links").
SHARE = os.environ.get("VELORA_SHARE")
RESULTS = Results("test_faults_upgrade", part=SHARE.replace(":", "-").replace("/", "-of-") if SHARE else None)


def share_of(table, rows):
    """The rows of this share of the table: all of them unless VELORA_SHARE names this table."""
    if not SHARE or not SHARE.startswith(table + ":"):
        return rows
    index, count = (int(n) for n in SHARE.split(":", 1)[1].split("/"))
    return rows[index::count]

VICTIM_DIR = "C:\\Victim"
VICTIM_FILE = VICTIM_DIR + "\\precious.txt"
VICTIM_BYTES = b"a file of another program, outside the install folder"


def unix(box, rel):
    return os.path.join(box.winpath_to_unix(DEFAULT_DIR), *rel.split("/"))


def make_earlier_version(box):
    """Every payload file of the complete installation gets the bytes of an 'older version' of itself."""
    for entry in payload_entries():
        with open(unix(box, entry), "wb") as f:
            f.write(b"earlier version of " + entry.encode("utf-8"))


def digests(root):
    """{relative path: sha1} of the files below root, links and the commit's private folders left out."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.lower().startswith("~velora.")
                       and not os.path.islink(os.path.join(dirpath, d))]
        for name in filenames:
            full = os.path.join(dirpath, name)
            if os.path.islink(full):
                continue
            with open(full, "rb") as f:
                found[os.path.relpath(full, root).replace(os.sep, "/")] = hashlib.sha1(f.read()).hexdigest()
    return found


class PrivateState:
    """What the commit's private folder shows while the program is stopped."""

    def __init__(self, box):
        root = box.winpath_to_unix(DEFAULT_DIR)
        folders = [os.path.join(root, n) for n in os.listdir(root) if n.lower().startswith("~velora.")] \
            if os.path.isdir(root) else []
        # Looked at while the program is stopped; the server may still finish a deletion the program asked for
        # just before, so a folder that goes while it is read counts as gone (every kill point is a fair one).
        try:
            names = os.listdir(folders[0]) if folders else []
        except FileNotFoundError:
            folders, names = [], []
        self.exists = bool(folders)
        self.staged = sum(1 for n in names if n.startswith("s") and n[1:].isdigit())
        self.aside = sum(1 for n in names if n.startswith("a") and n[1:].isdigit())
        self.journal = ""
        if "journal.txt" in names:
            try:
                with open(os.path.join(folders[0], "journal.txt"), "rb") as f:
                    self.journal = f.read().decode("gbk", "replace")
            except FileNotFoundError:
                pass
        self.log = box.read_bytes(INSTALL_LOG).decode("gbk", "replace") if box.exists(INSTALL_LOG) else ""
        # Payload files at their places: a first installation writes each where nothing stands, not staged.
        self.written = sum(1 for e in payload_entries() if os.path.isfile(os.path.join(root, *e.split("/"))))
        self.seen_folder = False

    def describe(self):
        lines = self.journal.split("\r\n")
        return "private folder %s, %d staged, %d aside, journal %s" % (
            "present" if self.exists else "absent", self.staged, self.aside,
            "absent" if not self.journal else "with %s" % ("done" if "done" in lines else
                                                           "commit" if "commit" in lines else "its steps only"))


KILL_ATTEMPTS = 3
ENTRIES = len(payload_entries()) + 2  # the payload, the record and the file list
# The points at which the second run is killed: each a condition on what the program has done, looked at while it
# is stopped, so that it is killed exactly in the state that was seen. The worker's steps in order: recovery, the
# plan (the private folder), the journal's steps, the pause, staging (one file after another), the journal's
# "commit", the commit (moves aside, then places), done, the earlier traces, the post-extraction commands, the
# record's log lines, shortcuts, registry. Every file of this upgrade replaces an earlier one, so all are staged.
KILL_POINTS = [
    ("journal written, in the pause before staging", lambda s: s.exists and bool(s.journal) and s.staged == 0),
    ("staging: the first file", lambda s: s.staged >= 1),
    ("staging: a third of the files", lambda s: s.staged >= ENTRIES // 3),
    ("staging: all but a few", lambda s: s.staged >= ENTRIES - 5 and "commit" not in s.journal.split("\r\n")),
    # From the last staged file to the first move: the log of what could not be staged and the journal's "commit"
    # line, flushed to the disk.
    ("staging complete, nothing moved yet", lambda s: s.staged == ENTRIES and s.aside == 0),
    ("commit: the first earlier files moved aside", lambda s: "commit" in s.journal.split("\r\n") and
     1 <= s.aside <= 3),
    ("commit: half the files in place", lambda s: "commit" in s.journal.split("\r\n") and s.staged <= ENTRIES // 2),
    ("commit: the record still staged", lambda s: "commit" in s.journal.split("\r\n") and 0 < s.staged <= 2),
    ("commit done, aside files not yet deleted", lambda s: "done" in s.journal.split("\r\n")),
    ("after the commit, before the record's log", lambda s: s.seen_folder and not s.exists and not s.log),
    ("record logged, registry not yet written", lambda s: "create file succeed" in s.log and
     "value data" not in s.log),
    ("registry half written", lambda s: s.log.count("value data:") >= 5),
]


# A first installation killed while it writes: every payload file is written at its free place once the journal
# names it, the record and the file list are staged and put in place by the commit.
FRESH_KILL_POINTS = [
    ("journal written, nothing written yet", lambda s: bool(s.journal) and s.written == 0),
    # The journal goes with the private folder once the commit is done: a state without one is past these points.
    ("a third of the files written", lambda s: len(payload_entries()) // 3 <= s.written < len(payload_entries())
     and bool(s.journal) and "commit" not in s.journal.split("\r\n")),
    ("every file written, not yet committed", lambda s: s.written == len(payload_entries()) and
     bool(s.journal) and "commit" not in s.journal.split("\r\n")),
]


def unaccounted_files(root, journal):
    """Files below root that neither the journal names (as written at their places) nor the private folder holds."""
    named = {line[2:].replace("\\", "/").lower() for line in journal.split("\r\n") if line.startswith("W ")}
    found = [rel for rel in digests(root)]
    return [rel for rel in found if rel.lower() not in named]


def wait_stopped(pids, limit_s=60):
    """Until every thread of the processes has stopped: a signal reaches a process's threads in their own time, and
    a thread in the middle of a system call on a busy machine may take a while. A process that ended meanwhile
    counts as stopped."""
    deadline = time.monotonic() + limit_s
    for pid in pids:
        while True:
            try:
                states = []
                for task in os.listdir("/proc/%d/task" % pid):
                    with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                        states.append(f.read().rsplit(")", 1)[1].split()[0])
            except OSError:
                break  # ended meanwhile
            if all(state in ("T", "t", "Z", "X") for state in states):
                break
            if time.monotonic() > deadline:
                raise AssertionError("the program's threads did not stop within %d s: %r" % (limit_s, states))
            time.sleep(0.0002)


def signal_all(pids, signum):
    """Sends signum to each process; False when one of them has ended (the run's processes are to be looked up
    again)."""
    alive = True
    for pid in pids:
        try:
            os.kill(pid, signum)
        except ProcessLookupError:
            alive = False
    return alive


def wait_for_started_programs(tc, box, limit_s=60):
    """Until the payload's programs that the killed run started (the post-extraction command, the icon tool) have
    ended: they go on by themselves and hold their own files while they run, so a rerun that met them would rightly
    keep what it could not remove. The case is the setup program's death, not a program of the payload still
    running: on a loaded machine they can take seconds."""
    programs = {entry.rsplit("/", 1)[-1] for entry in payload_entries() if entry.lower().endswith(".exe")}
    deadline = time.monotonic() + limit_s
    while True:
        running = sorted(name for name in programs if box.unix_pids(name))
        if not running:
            return
        tc.assertLess(time.monotonic(), deadline, "the killed run's programs did not end: %r" % running)
        time.sleep(0.05)


class FolderWatch:
    """The install folder and every folder below it, watched (inotify) from the moment it is seen: a slice of the
    run ends the moment the program makes or writes a file there, so that a point between two of its files is seen
    however short it is."""

    MASK = IN_CREATE | IN_MODIFY | IN_MOVED_TO

    def __init__(self, root):
        self.root = root
        self.ino = Inotify()
        self.watched = set()
        # The install folder's own creation is seen in the folder it is made in.
        self.ino.add(os.path.dirname(root), IN_CREATE)

    def look(self):
        """Watches the folders that appeared since the last look; what happened meanwhile is dropped."""
        if os.path.isdir(self.root):
            for dirpath, _dirnames, _files in os.walk(self.root):
                if dirpath not in self.watched:
                    try:
                        self.ino.add(dirpath, self.MASK)
                        self.watched.add(dirpath)
                    except OSError:
                        pass  # gone again
        self.ino.read()

    def wait(self, seconds):
        """Until something happens in a watched folder, or seconds at most."""
        select.select([self.ino.fd], [], [], seconds)

    def close(self):
        self.ino.close()


def run_and_kill(tc, box, condition):
    """Starts the second /verysilent and lets it run in slices: each ends after about a millisecond, or at once when
    the program makes or writes a file in the install folder. Between slices it is stopped and looked at, and killed
    (SIGKILL, as a power cut or a crash would end it) once condition holds. The state seen, or None when the run
    ended first."""
    proc = subprocess.Popen([velora_wine.WINE64, setup_exe(), "/verysilent"], env=box.env(), cwd=box.drive_c,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    watch = FolderWatch(box.winpath_to_unix(DEFAULT_DIR))
    try:
        deadline = time.monotonic() + 120
        pids = []
        while not pids:
            tc.assertLess(time.monotonic(), deadline, "the program did not start")
            if proc.poll() is not None:
                return None
            pids = box.unix_pids("velora_setup.exe")
        seen_folder = False
        while time.monotonic() < deadline:
            if not pids:
                if proc.poll() is not None:
                    return None
                pids = box.unix_pids("velora_setup.exe")
                continue
            if not signal_all(pids, signal.SIGSTOP):
                # One of them ended (the run is over, or a process of it handed over to another): the ones stopped
                # go on, and the run's processes are looked up again.
                signal_all(pids, signal.SIGCONT)
                if proc.poll() is not None:
                    return None
                pids = box.unix_pids("velora_setup.exe")
                continue
            wait_stopped(pids)
            watch.look()
            state = PrivateState(box)
            seen_folder = seen_folder or state.exists
            state.seen_folder = seen_folder
            if condition(state):
                signal_all(pids, signal.SIGKILL)
                proc.wait(60)
                wait_for_started_programs(tc, box)
                return state
            signal_all(pids, signal.SIGCONT)
            if proc.poll() is not None:
                return None
            watch.wait(0.001)
        tc.fail("the kill point was not reached in time")
    finally:
        watch.close()
        if proc.poll() is None:
            for pid in box.unix_pids("velora_setup.exe"):
                os.kill(pid, signal.SIGKILL)
            proc.kill()
            proc.wait()
    return None


class KillTest(unittest.TestCase):
    def test_killed_upgrade(self):
        for name, condition in share_of("kills", KILL_POINTS):
            with self.subTest(name), RESULTS.case("fault", "kill points", "second run killed: " + name) as case, \
                    WineBox("killed") as box:
                check_exit(self, run_setup(box, "/verysilent"), 1)
                root = box.winpath_to_unix(DEFAULT_DIR)
                # The run is looked at between slices, and a loaded machine can run through a narrow kill point
                # between two looks; that run completes, and the point is tried again over what it left.
                for _attempt in range(KILL_ATTEMPTS):
                    make_earlier_version(box)
                    earlier = digests(root)
                    state = run_and_kill(self, box, condition)
                    if state is not None:
                        break
                self.assertIsNotNone(state, "the run ended before it was killed, %d times" % KILL_ATTEMPTS)
                # Nothing is lost: every earlier file is whole at its place, or moved aside whole into the private
                # folder (from where the next run puts it back), or already replaced by its new version.
                now = digests(root)
                aside = set()
                for dirpath, _dirs, files in os.walk(root):
                    if os.path.basename(dirpath).lower().startswith("~velora."):
                        for n in files:
                            with open(os.path.join(dirpath, n), "rb") as f:
                                aside.add(hashlib.sha1(f.read()).hexdigest())
                new = {e: hashlib.sha1(open(os.path.join(os.environ["VELORA_PAYLOAD_DIR"], *e.split("/")),
                                            "rb").read()).hexdigest() for e in payload_entries()}
                lost = [rel for rel, digest in earlier.items()
                        if now.get(rel) != digest and digest not in aside and now.get(rel) != new.get(rel)
                        and rel not in ("uninstall.dat", "uninstall.lst")]
                self.assertEqual(lost, [], "earlier files lost when killed (%s)" % state.describe())
                self.assertTrue(os.path.exists(os.path.join(root, "uninstall.dat")) or
                                any(True for d in os.listdir(root) if d.lower().startswith("~velora.")),
                                "neither the record nor a journal to restore it")
                # The next run finds the journal first, finishes or undoes it, and ends complete.
                check_exit(self, run_setup(box, "/verysilent"), 1)
                check_complete(self, box, DEFAULT_DIR)
                case["outcome"] = "killed with the %s; no earlier file lost; the rerun exit 1, complete" % \
                    state.describe()

    def killed_fresh(self, stack, condition):
        """A first installation killed once condition holds, in a box of its own that stack closes; the box, the
        machine as it was before, and the state seen. A run that passes the point before it is looked at is tried
        again in a new box."""
        for _attempt in range(KILL_ATTEMPTS):
            with contextlib.ExitStack() as attempt:
                box = attempt.enter_context(WineBox("killed-fresh"))
                warm_up(box)
                pristine = snapshot(box)
                state = run_and_kill(self, box, condition)
                if state is not None:
                    stack.enter_context(attempt.pop_all())
                    return box, pristine, state
        self.fail("the run ended before it was killed, %d times" % KILL_ATTEMPTS)

    def test_killed_fresh_installation(self):
        for name, condition in share_of("fresh", FRESH_KILL_POINTS):
            with self.subTest(name), RESULTS.case("fault", "kill points", "first run killed: " + name) as case, \
                    contextlib.ExitStack() as stack:
                box, pristine, state = self.killed_fresh(stack, condition)
                # Whatever the killed run left is named by its journal, so that the next run can take it away.
                root = box.winpath_to_unix(DEFAULT_DIR)
                self.assertEqual(unaccounted_files(root, state.journal), [], state.describe())
                check_exit(self, run_setup(box, "/verysilent"), 1)
                check_complete(self, box, DEFAULT_DIR)
                self.assertEqual(run_uninstaller(box).returncode, 0, state.describe())
                check_machine_as_before(self, pristine, snapshot(box))
                case["outcome"] = "killed with %d of %d files written (%s); every file left named by the journal; " \
                                  "the rerun exit 1, complete; uninstalled, the machine as before" % (
                                      state.written, len(payload_entries()), state.describe())

    def test_killed_in_the_commit_then_uninstalled(self):
        # The uninstaller finds the journal first too: it puts the earlier installation back, then removes it all.
        with RESULTS.case("fault", "kill points", "second run killed in the commit, then uninstalled") as case, \
                WineBox("killed-uninstall") as box:
            warm_up(box)
            pristine = snapshot(box)
            check_exit(self, run_setup(box, "/verysilent"), 1)
            state = run_and_kill(self, box, KILL_POINTS[6][1])
            self.assertIsNotNone(state, "the run ended before it was killed")
            self.assertEqual(run_uninstaller(box).returncode, 0, state.describe())
            check_machine_as_before(self, pristine, snapshot(box))
            case["outcome"] = "killed with the %s; the uninstaller undid the commit first: exit 0, the machine as " \
                              "before the first installation" % state.describe()


# Links planted in a complete installation, each to something outside the install folder: (place, link to a file
# or a folder, the place is one the payload writes). Where the payload writes, the link makes the payload
# incomplete (6, everything as before); where only the DeleteList pass looks, the link is left and logged (1).
LINKS = [
    ("config/evil.txt", "file", False),
    ("version.dat", "file", True),
    ("data/geoip.dat", "file", True),
    ("log/error.log", "file", False),
    ("tmp/gamelist.txt", "file", False),
    ("gamelogo", "folder", True),
    ("linkicons", "folder", False),
]


class LinkTest(unittest.TestCase):
    def test_planted_links(self):
        for place, kind, payload_place in share_of("links", LINKS):
            with self.subTest(place), RESULTS.case("hostile", "links planted in a complete installation",
                                                   "%s: a link to a %s outside" % (place, kind)) as case, \
                    WineBox("planted") as box:
                box.write_file(VICTIM_FILE, VICTIM_BYTES)
                warm_up(box)
                pristine = snapshot(box)
                check_exit(self, run_setup(box, "/verysilent"), 1)
                link = unix(box, place)
                if os.path.isdir(link) and not os.path.islink(link):
                    subprocess.run(["rm", "-rf", link], check=True)
                elif os.path.lexists(link):
                    os.unlink(link)
                os.makedirs(os.path.dirname(link), exist_ok=True)
                os.symlink(box.winpath_to_unix(VICTIM_FILE if kind == "file" else VICTIM_DIR), link)
                before = snapshot(box)

                result = run_setup(box, "/verysilent")

                self.assertEqual(box.read_bytes(VICTIM_FILE), VICTIM_BYTES, "the link's target")
                self.assertTrue(os.path.islink(link), "the link itself is left alone")
                refused = failure_lines(DEFAULT_DIR, [place], "link refused")
                if payload_place:
                    check_exit(self, result, EXIT_NOTHING_CHANGED)
                    check_machine_as_before(self, before, snapshot(box))
                    if kind == "file":
                        check_log_lines(self, box, refused)
                    # Without the link the earlier installation uninstalls cleanly.
                    os.unlink(link)
                    if place == "gamelogo":
                        os.makedirs(link)  # the folder the link had taken the place of
                    self.assertEqual(run_uninstaller(box).returncode, 0)
                    check_machine_as_before(self, pristine, snapshot(box))
                    case["outcome"] = "exit 6; the link left and logged, its target whole, everything else as " \
                                      "before; uninstalled cleanly"
                else:
                    check_exit(self, result, 1)
                    check_payload(self, box, DEFAULT_DIR)
                    check_record_and_log(self, box, DEFAULT_DIR, refused)
                    check_registry(self, box, DEFAULT_DIR)
                    check_shortcuts(self, box, DEFAULT_DIR)
                    case["outcome"] = "exit 1, complete; the link left and logged, its target whole"


class UserFilesTest(unittest.TestCase):
    def test_user_files_survive_a_reinstall(self):
        # The user's own files in the folders the DeleteList names, put there before the first installation and
        # after it: the installation's file list does not name them, so no reinstall deletes them.
        mine = {"config/mysettings.ini": b"[mine]", "data/save1.sav": b"a save", "log/mylog.txt": b"my log",
                "tmp/notes.txt": b"my notes", "gamelogo/mine.png": b"my picture", "linkicons/my.ico": b"my icon"}
        for when in ("before the first installation", "after the first installation"):
            with self.subTest(when), RESULTS.case("fault", "nothing lost", "the user's files in the DeleteList's "
                                                  "folders, put there " + when) as case, \
                    WineBox("userfiles") as box:
                if when.startswith("before"):
                    for rel, data in mine.items():
                        box.write_file(DEFAULT_DIR + "\\" + rel.replace("/", "\\"), data)
                check_exit(self, run_setup(box, "/verysilent"), 1)
                if when.startswith("after"):
                    for rel, data in mine.items():
                        box.write_file(DEFAULT_DIR + "\\" + rel.replace("/", "\\"), data)
                for _ in range(2):  # a repair, then another
                    check_exit(self, run_setup(box, "/verysilent"), 1)
                    self.assertEqual({rel: box.read_bytes(DEFAULT_DIR + "\\" + rel.replace("/", "\\"))
                                      if box.exists(DEFAULT_DIR + "\\" + rel.replace("/", "\\")) else None
                                      for rel in mine}, mine, "the user's files")
                    check_payload(self, box, DEFAULT_DIR)
                    check_record_and_log(self, box, DEFAULT_DIR)
                case["outcome"] = "two reinstalls, exit 1 each, complete; all %d of the user's files kept" % len(mine)


if __name__ == "__main__":
    unittest.main()
