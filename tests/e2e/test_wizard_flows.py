#!/usr/bin/env python3
"""Whole wizard flows from the first click to the end of the process, with real clicks and keys.

Shown here: the one-click install from start to finish (the progress page
holding at 94 % while the install worker is still busy, keys that must not
close it, the finish notice, the client started in the setup program's current
directory, exit code 0, and an installation equal to a silent one apart from
the wizard's own reports), and the free-space threshold of all three check
sequences on a small drive, together with an earlier installation's location
that the wizard takes over as its target.

The progress page draws its percentage and bar itself; both are read from the
X server's screen contents (XGetImage through ctypes: a whole-screen
screenshot takes up to a second, far slower than the 30 ms ticks).

Inputs (environment): VELORA_SETUP_EXE, VELORA_PAYLOAD_DIR, VELORA_PAYLOAD_LIST,
VELORA_WINE_TEMPLATE, VELORA_INSPECT, VELORA_PROBE, VELORA_ARTIFACTS (optional).
The free-space test mounts a tmpfs and therefore needs root.
"""

import os
import re
import time
import unittest

from install_checks import (DEFAULT_DIR, REPORT_TAG, UNINSTALL_KEY, check_payload,
                            check_record_and_log, check_registry, check_report_copy, check_run_log,
                            check_shortcuts)
from velora_gui import rect_tuple
from wizard_ui import (FINISH_SIZE, ID_BACK, ID_CUSTOM_INSTALL, ID_FIRST_BUTTON, ID_NEXT, ID_PATH_EDIT,
                       ID_QUICK_INSTALL, ID_SECOND_BUTTON, INSTALL_TIMEOUT, MIB, MSG_FOLDER_EXISTS, MSG_SPACE,
                       REPORT_QUICK, REPORT_START, STEP_TIMEOUT, WINDOW_TITLE, answer_message, click_control, control,
                       reports, screenshot_window, setup_exe, small_dialogs, start_wizard, wait_page)
from suite import GuiModule
from x11 import XReader, XTrace
from small_drive import SmallDrive

MIN_FREE_BYTES = 22 * MIB
# The largest free space below the threshold that a drive can have: one 4 KiB page less.
JUST_BELOW_BYTES = MIN_FREE_BYTES - 4096

# The progress display waits at 94 % for the install worker. The test decides how long the worker stays busy:
# it suspends the worker while the program waits for the icon tool (its last program, slowed here beyond the
# program's 3 s limit, so that the worker is caught inside that wait), watches the display stand still, and
# lets the worker go on.
SLOW_ICON_TOOL = {"VELORA_STANDIN_SLEEP_MS": "8000", "VELORA_STANDIN_SLEEP_FOR": "ZEDurir64"}

# Progress page geometry (client pixels): the percentage, one row through the
# bar, and where the bar's head waits at step 284.
PERCENT_RECT = (25, 270, 82, 310)
BAR_ROW = (20, 347, 530, 348)
BAR_START_X = 31
HOLD_HEAD_X = 483
HEAD_WIDTH = 20
BAR_FULL_X = 515
# The bar's fill and head are bright green, its empty track dark green.
BRIGHT_GREEN = 100
# While the worker is held the display stops at 94 % and stays there. It is watched until its percentage has
# stood still for SETTLE_S (then keys are pressed on it) and HOLD_WATCH_S more: many 30 ms ticks, in which a
# display that does not wait would have finished. A display stalled by a busy machine only takes longer to
# settle. When the head reaches the hold position the percentage has at most this many steps left to 94.
SETTLE_S = 1.0
HOLD_WATCH_S = 2.0
MAX_CHANGES_TO_HOLD = 6
MODULE = GuiModule("wizflow")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box


def page_rect(page, rect):
    left, top = rect_tuple(page)[:2]
    return (left + rect[0], top + rect[1], left + rect[2], top + rect[3])


def bar_end(row_rgb):
    """Client x of the last bright column of the bar drawn from its start (None: no bar there)."""
    end = None
    for x in range(BAR_START_X, BAR_ROW[2]):
        if row_rgb[(x - BAR_ROW[0]) * 3 + 1] < BRIGHT_GREEN:
            break
        end = x
    return end


# ---- helpers --------------------------------------------------------------------------------------

def report_pattern(box, step, action):
    """A report line's command line: its private copy, the edition tag, the step and the action."""
    temp = box.folders()["temp"].rstrip("\\") + "\\"
    return re.compile(r'"(?P<path>(?P<folder>%sVeloraReport-[0-9A-Fa-f]{8})\\(?P<name>Ver[0-9A-Fa-f]{1,4}\.(?i:tmp)))"'
                      r' %s/%d %s' % (re.escape(temp), re.escape(REPORT_TAG), step, action))


def press_enter(box, page):
    """Enter on the custom page: a click into its path field first gives the page the keyboard
    (a program started meanwhile may hold the X input focus although the page is in front)."""
    click_control(box, page, ID_PATH_EDIT)
    box.key("Return")


def wait_finish_notice(box, proc, timeout):
    def probe():
        found = [w for w in box.windows(pid=proc, visible=True, depth=0)
                 if (rect_tuple(w)[2] - rect_tuple(w)[0], rect_tuple(w)[3] - rect_tuple(w)[1]) == FINISH_SIZE]
        return found[0] if found else None

    return box.wait_for(probe, timeout=timeout, what="the finish notice")


def at_hold(sample):
    """The bar's head stands where the display waits for the worker (the percentage shows 94 by then)."""
    return sample[1] is not None and HOLD_HEAD_X <= sample[1] < HOLD_HEAD_X + HEAD_WIDTH


class OneClickInstallTest(unittest.TestCase):
    def press_keys_on(self, box, reader, trace, page, keys):
        """Press keys with the page in front, and show that the X server gave them to its window:
        the keyboard focus is on the page's mapped X window before and after the keys."""
        box.activate(page)
        before = reader.focus_toplevel()
        box.key(*keys)
        after = reader.focus_toplevel()
        windows = trace.windows()
        for when, xid in (("before", before), ("after", after)):
            window = windows.get(xid)
            self.assertTrue(window is not None and window["mapped"] and window["rect"] == rect_tuple(page),
                            "keyboard focus %s the keys: %r, not the progress page" % (when, window))

    def sample(self, reader, page):
        """The percentage's pixels and the bar's end."""
        return reader.rgb(page_rect(page, PERCENT_RECT)), bar_end(reader.rgb(page_rect(page, BAR_ROW)))

    def watch_until(self, reader, proc, page, done, what):
        """Samples the display until done(sample) holds; returns that sample."""
        deadline = time.monotonic() + INSTALL_TIMEOUT
        while True:
            sample = self.sample(reader, page)
            if done(sample):
                return sample
            if time.monotonic() > deadline or not proc.running():
                self.fail("%s never came (exit %s); last bar end %s" % (what, proc.returncode, sample[1]))
            time.sleep(0.02)

    def watch_hold(self, box, proc, page, trace):
        """With the worker held inside its last wait: the display reaches the hold position and stays there,
        percentage and bar unchanged, with Escape and Alt+F4 pressed on it; released, it completes."""
        reader = XReader(box.display.name)
        try:
            box.wait_for(lambda: [e for e in box.standin_log(complete_only=True) if e[0] == "ZEDurir64.exe"],
                         timeout=INSTALL_TIMEOUT, what="the icon tool, the worker's last program")
            with box.hold_worker("velora_setup.exe"):
                held = self.watch_until(reader, proc, page, at_hold, "the hold position")
                # From here the display has a few percent left to 94, where it must stop; it must never pass
                # on to the end. It is watched until its percentage has stood still for a long stretch.
                changes, keys_pressed, still_since = 0, False, time.monotonic()
                while time.monotonic() - still_since < SETTLE_S + HOLD_WATCH_S:
                    sample = self.sample(reader, page)
                    self.assertTrue(at_hold(sample), "the bar left the hold position while the worker was held "
                                    "(bar end %s)" % sample[1])
                    self.assertTrue(proc.running(), "the program ended while the worker was held")
                    if sample[0] != held[0]:
                        changes += 1
                        self.assertLessEqual(changes, MAX_CHANGES_TO_HOLD,
                                             "the percentage went on past 94 while the worker was held")
                        held, still_since = sample, time.monotonic()
                    elif not keys_pressed and time.monotonic() - still_since >= SETTLE_S:
                        # Escape and Alt+F4 while the page waits: neither may close it.
                        self.press_keys_on(box, reader, trace, page, ("Escape", "alt+F4"))
                        box.screenshot("wizard-flow-progress-holding")
                        keys_pressed = True
                    time.sleep(0.02)
                self.assertTrue(keys_pressed)
            # Released: the worker sets its flag and the display completes.
            final = self.watch_until(reader, proc, page, lambda s: s[1] is not None and s[1] >= BAR_FULL_X,
                                     "the complete bar")
            self.assertNotEqual(final[0], held[0], "the percentage at the end equals the held one")
        finally:
            reader.close()

    def test_one_click_install_from_start_to_finish(self):
        launch_dir = "C:\\Setup Files"
        with new_box("oneclick") as box, XTrace(box.display.name) as trace:
            os.makedirs(box.winpath_to_unix(launch_dir))
            proc = box.start(setup_exe(), env=SLOW_ICON_TOOL, cwd=launch_dir)
            welcome = wait_page(box, proc, timeout=90)
            screenshot_window(box, "wizard-flow-welcome", welcome)

            click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
            progress = wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
            self.watch_hold(box, proc, progress, trace)

            finish = wait_finish_notice(box, proc, STEP_TIMEOUT)
            self.assertTrue(finish["topmost"], finish)
            box.screenshot("wizard-flow-finish-notice")
            self.assertEqual(proc.wait(STEP_TIMEOUT), 0)
            # The welcome page never came back: the keys did not end the progress page's dialog.
            self.assertEqual([w for w in box.windows(title=WINDOW_TITLE, visible=True, depth=0)], [])

            # The client, started last, in the setup program's current directory.
            client = box.wait_for(lambda: [e for e in box.standin_log() if e[0] == "velora.exe"],
                                  timeout=STEP_TIMEOUT, what="the client's start line",
                                  state=lambda: "log %r; processes %r" % (
                                      box.standin_log(), [p["exe"] for p in box.processes()]))
            self.assertEqual(len(client), 1, box.standin_log())
            self.assertEqual(client[0][1].strip('"'), DEFAULT_DIR + "\\velora.exe", client)
            self.assertEqual(client[0][2], launch_dir, client)

            # What a silent installation leaves, except the start-up value (the one-click install clears it)
            # and the wizard's reports: start, one-click, then the worker's programs and the client.
            log = box.standin_log()
            self.assertEqual([e[0] for e in log[2:]], ["StatAgent.exe", "ZEDurir64.exe", "velora.exe"], log)
            check_payload(self, box, DEFAULT_DIR, exact_tree=True)
            check_record_and_log(self, box, DEFAULT_DIR)
            check_registry(self, box, DEFAULT_DIR)
            check_shortcuts(self, box, DEFAULT_DIR)
            start = check_run_log(self, box, [log[0], log[2], log[3]], DEFAULT_DIR, 0)
            check_report_copy(self, box, start)
            quick = report_pattern(box, 4, "quickinstall").fullmatch(log[1][1])
            self.assertIsNotNone(quick, "one-click report %r" % (log[1],))
            self.assertEqual(log[1][0], quick.group("name"))
            self.assertNotEqual(quick.group("folder"), start.group("folder"), "two reports shared one folder")
            check_report_copy(self, box, quick)
            self.assertEqual((len(reports(box, REPORT_START)), len(reports(box, REPORT_QUICK))), (1, 1))


class FreeSpaceTest(unittest.TestCase):
    def test_earlier_location_and_free_space_of_each_sequence(self):
        target = "Q:\\velora_ds"
        with SmallDrive(24 * MIB) as drive, new_box("space") as box:
            drive.link(box, "q")
            # An earlier installation's location, on the small drive; the folder is still there.
            box.reg_set_sz(UNINSTALL_KEY, "InstallLocation", target)
            os.mkdir(os.path.join(drive.path, "velora_ds"))

            drive.set_free(JUST_BELOW_BYTES)
            proc, welcome = start_wizard(box)
            self.assertEqual(drive.free_bytes(), JUST_BELOW_BYTES)
            # The one-click install looks at the earlier location: its drive is too small by 4 KiB.
            click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
            answer_message(box, proc, MSG_SPACE["one-click"], ID_FIRST_BUTTON, "wizard-flow-space-20M")
            self.assertEqual(reports(box, REPORT_QUICK), [])

            # The custom page shows the same location; both commits refuse it with their own text.
            click_control(box, welcome, ID_CUSTOM_INSTALL, "customInstall")
            custom = wait_page(box, proc, predicate=lambda w: w["hwnd"] != welcome["hwnd"])
            self.assertEqual(control(custom, ID_PATH_EDIT)["text"], target)
            click_control(box, custom, ID_NEXT, "installButton")
            answer_message(box, proc, MSG_SPACE["button"], ID_FIRST_BUTTON, "wizard-flow-space-42M")
            press_enter(box, custom)
            answer_message(box, proc, MSG_SPACE["enter"], ID_FIRST_BUTTON, "wizard-flow-space-22M")

            # Exactly 22 MiB: both commits pass the space check and reach the folder question.
            drive.set_free(MIN_FREE_BYTES)
            for commit in ("button", "enter"):
                with self.subTest(commit=commit):
                    self.assertEqual(drive.free_bytes(), MIN_FREE_BYTES)
                    if commit == "button":
                        click_control(box, custom, ID_NEXT, "installButton")
                    else:
                        press_enter(box, custom)
                    answer_message(box, proc, MSG_FOLDER_EXISTS, ID_SECOND_BUTTON)
            self.assertEqual(control(box.window(custom), ID_PATH_EDIT)["text"], target)

            # Back on the welcome page, the one-click install passes and installs there.
            click_control(box, custom, ID_BACK, "backButton")
            welcome = wait_page(box, proc, predicate=lambda w: w["hwnd"] == welcome["hwnd"])
            self.assertEqual(drive.free_bytes(), MIN_FREE_BYTES)
            click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
            wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "")
            self.assertEqual(small_dialogs(box, proc, visible=None), [])
            self.assertEqual(proc.wait(INSTALL_TIMEOUT), 0)
            check_payload(self, box, target)
            self.assertEqual(box.reg(UNINSTALL_KEY)["values"]["InstallLocation"]["text"], target)
            self.assertEqual(len(reports(box, REPORT_QUICK)), 1, box.standin_log())


if __name__ == "__main__":
    unittest.main()
