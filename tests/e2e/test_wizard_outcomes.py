#!/usr/bin/env python3
"""What the wizard shows when an installation cannot start, cannot write everything, or aims at a folder that can
never hold it; and that it never ends up with no window at all.

Shown here, with real clicks (and, for one race, messages posted together):
- a payload file in use: the payload cannot be completed, so everything is put back; the wizard says in a message
  box that the installation is incomplete and what was not written, shows no completion notice, starts no client and
  ends with exit code 6 (nothing changed);
- the system refusing every new thread (a pids cgroup holding the process at the tasks it has) when the one-click
  install starts its worker: the progress page closes, the welcome page comes back fully visible and says that the
  installation could not start; with threads allowed again the same button installs to the end;
- a completion notice that cannot be opened (a hook keeps it from being created): the installation is complete, the
  client is started and the process ends with 0, as at the notice's end;
- the custom page opened and the return message arriving while the welcome page still fades out (the recovery
  when the custom page cannot be opened, or a quick Back): the welcome page ends visible and opaque (the fades
  themselves, and the icons every window shares, are in tests/wine_skin);
- the one-click install aimed, by an earlier installation's location, at a network path, a drive's root, a device
  name, a file or a folder too long for the payload: the message that the default path does not exist.

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST, VELORA_WINE_TEMPLATE,
VELORA_INSPECT, VELORA_PROBE, VELORA_HOOK_DLL, VELORA_ARTIFACTS (optional). The thread limit needs root and the pids controller of
cgroup v1 (/sys/fs/cgroup/pids); without it that test is skipped.
"""

import os
import shutil
import tempfile
import time
import unittest

from install_checks import DEFAULT_DIR, UNINSTALL_KEY, check_payload, payload_entries
from velora_gui import effective_alpha, rect_tuple
from wizard_ui import (FINISH_SIZE, ID_CUSTOM_INSTALL, ID_FIRST_BUTTON, ID_QUICK_INSTALL, INSTALL_TIMEOUT,
                       MSG_DEFAULT_PATH_MISSING, MSG_INCOMPLETE_PAYLOAD, MSG_NOT_STARTED, REPORT_QUICK, STEP_TIMEOUT,
                       WIZARD_EXE, click_control, reports, screenshot_window, small_dialogs, start_wizard, wait_page,
                       wait_small_dialog)
from suite import GuiModule

WM_SHOWWINDOW, WM_LBUTTONUP = 0x0018, 0x0202
BACK_SHOW_CODE = 50000
# How long a page is watched to stay as it is after it has settled: many fade ticks of 10 ms.
WATCH_S = 1.0
PIDS_CGROUPS = "/sys/fs/cgroup/pids"

MODULE = GuiModule("wizout")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box


def answer_ok(box, proc, text, shot):
    dialog = wait_small_dialog(box, proc, "common", text, timeout=INSTALL_TIMEOUT)
    screenshot_window(box, shot, dialog)
    click_control(box, dialog, ID_FIRST_BUTTON, "continue")
    box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                 what="the message %r to close" % text)


def finish_notices(box, proc):
    return [w for w in box.windows(pid=proc, visible=True, depth=0)
            if (rect_tuple(w)[2] - rect_tuple(w)[0], rect_tuple(w)[3] - rect_tuple(w)[1]) == FINISH_SIZE]


def shown_steadily(box, window):
    """The window is visible and opaque, and stays so while it is watched."""
    hwnd = window["hwnd"]
    box.wait_for(lambda: box.window(hwnd)["visible"] and effective_alpha(box.window(hwnd)) == 255,
                 timeout=STEP_TIMEOUT, what="the page visible and opaque",
                 state=lambda: (box.window(hwnd)["visible"], effective_alpha(box.window(hwnd))))
    until = time.monotonic() + WATCH_S
    while time.monotonic() < until:
        now = box.window(hwnd)
        if not now["visible"] or effective_alpha(now) != 255:
            return False
    return True


def linux_pid(box, exe_name):
    """The one Linux process that runs the Windows program exe_name in this box."""
    found = box.unix_pids(exe_name)
    if len(found) != 1:
        raise AssertionError("%d processes of %s in the box: %r" % (len(found), exe_name, found))
    return found[0]


class NoNewThreads:
    """The process may start no thread (and no process) more: a pids cgroup of its own, limited to the tasks it has.
    Every Windows thread of a Wine process is a task of its Linux process. Lifted when the block ends."""

    def __init__(self, pid):
        self.pid = pid
        self.path = None

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="velora-nothreads-", dir=PIDS_CGROUPS)
        try:
            self._write("cgroup.procs", self.pid)
            self._write("pids.max", self._read("pids.current"))
        except BaseException:
            self.lift()
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self.lift()
        return False

    def lift(self):
        if self.path is None:
            return
        for pid in self._read("cgroup.procs").split():
            with open(os.path.join(PIDS_CGROUPS, "cgroup.procs"), "w") as f:
                f.write(pid)
        os.rmdir(self.path)
        self.path = None

    def _read(self, name):
        with open(os.path.join(self.path, name)) as f:
            return f.read().strip()

    def _write(self, name, value):
        with open(os.path.join(self.path, name), "w") as f:
            f.write(str(value))


class IncompleteInstallationTest(unittest.TestCase):
    def test_a_file_in_use_makes_the_wizard_say_the_installation_is_incomplete(self):
        held = next(e for e in payload_entries() if "/" not in e and not e.lower().endswith(".exe"))
        path = DEFAULT_DIR + "\\" + held
        with new_box("incomplete") as box:
            box.write_file(path, b"an earlier version, in use")
            with box.hold(path):
                proc, welcome = start_wizard(box)
                click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
                answer_ok(box, proc, MSG_INCOMPLETE_PAYLOAD, "wizard-incomplete")
                self.assertEqual(proc.wait(STEP_TIMEOUT), 6)
            self.assertEqual(box.read_bytes(path), b"an earlier version, in use")
            # Put back: nothing but the held file is in the folder (the fresh installation's files are gone).
            self.assertEqual(os.listdir(box.winpath_to_unix(DEFAULT_DIR)), [held])
            self.assertEqual([e for e in box.standin_log() if e[0] == "velora.exe"], [], "the client was started")
            self.assertEqual(finish_notices(box, proc), [])


class WizardStaysVisibleTest(unittest.TestCase):
    @unittest.skipUnless(os.path.isdir(PIDS_CGROUPS) and os.geteuid() == 0, "no pids cgroup to limit threads")
    def test_a_worker_that_cannot_be_started_brings_the_page_back(self):
        with new_box("noworker") as box:
            proc, welcome = start_wizard(box)
            with NoNewThreads(linux_pid(box, WIZARD_EXE)):
                click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
                answer_ok(box, proc, MSG_NOT_STARTED, "wizard-not-started")
                self.assertTrue(shown_steadily(box, welcome), "the welcome page did not come back")
                self.assertFalse(box.exists(DEFAULT_DIR + "\\velora.exe"), "installed without a worker")
            # With threads allowed again the same button installs.
            click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
            self.assertEqual(proc.wait(INSTALL_TIMEOUT), 0)
            check_payload(self, box, DEFAULT_DIR, exact_tree=True)

    def test_a_completion_notice_that_cannot_be_opened_still_ends_the_run(self):
        with new_box("nonotice") as box:
            # The DLL is loaded by every program of the box that makes a window: it has to be where they can read it.
            dll = "C:\\velora_hook.dll"
            shutil.copyfile(os.environ["VELORA_HOOK_DLL"], box.winpath_to_unix(dll))
            proc, welcome = start_wizard(box)
            with box.refuse_topmost_dialogs(dll):
                click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
                self.assertEqual(proc.wait(INSTALL_TIMEOUT), 0)
            check_payload(self, box, DEFAULT_DIR, exact_tree=True)
            box.wait_for(lambda: [e for e in box.standin_log() if e[0] == "velora.exe"], timeout=STEP_TIMEOUT,
                         what="the client's start line", state=box.standin_log)

    def test_return_message_during_the_fade_out_towards_the_custom_page(self):
        with new_box("race") as box:
            proc, welcome = start_wizard(box)
            # The custom-install click and the return message together: the welcome page is asked to fade in while
            # its fade-out towards the custom page has only just started.
            left, top = rect_tuple(welcome)[:2]
            corner = ((left & 0xFFFF) << 16) | (top & 0xFFFF)
            box.post_together(welcome["hwnd"], [(WM_LBUTTONUP, 0, ID_CUSTOM_INSTALL),
                                                (WM_SHOWWINDOW, BACK_SHOW_CODE, corner)])
            wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])
            self.assertTrue(shown_steadily(box, welcome), "the welcome page faded away")
            self.assertTrue(proc.running())


class OneClickRefusalTest(unittest.TestCase):
    def test_one_click_into_a_folder_that_cannot_hold_the_installation(self):
        rows = [
            ("network path", "\\\\server\\share\\games\\velora"),
            ("drive root", "C:\\"),
            ("device name", "C:\\Games\\nul"),
            ("a file", "C:\\windows\\win.ini"),
            ("too long for the payload", "C:\\" + "p" * 221),
        ]
        with new_box("oneclick") as box:
            # A share that answers, with a folder in it: Wine reaches \\server\share through
            # dosdevices/unc/server/share, so the install folder can be made there, and only the free space, measured
            # on a drive letter, can never be read.
            share = box.winpath_to_unix("C:\\netshare")
            os.makedirs(os.path.join(share, "games"))
            os.makedirs(os.path.join(box.prefix, "dosdevices", "unc", "server"))
            os.symlink(share, os.path.join(box.prefix, "dosdevices", "unc", "server", "share"))
            for name, location in rows:
                with self.subTest(name):
                    box.reg_set_sz(UNINSTALL_KEY, "InstallLocation", location)
                    proc, welcome = start_wizard(box)
                    try:
                        click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
                        answer_ok(box, proc, MSG_DEFAULT_PATH_MISSING, "wizard-one-click-refused")
                        self.assertTrue(proc.running())
                    finally:
                        proc.kill()
                        box.wait_for(lambda: not [p for p in box.processes() if p["exe"].lower() == WIZARD_EXE],
                                     what="the wizard to be gone")
            self.assertEqual(reports(box, REPORT_QUICK), [], "an installation started")


if __name__ == "__main__":
    unittest.main()
