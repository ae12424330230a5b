#!/usr/bin/env python3
"""Tests of the GUI harness itself, against real Windows programs under wine64.

Inputs come from the environment:
  VELORA_WINE_TEMPLATE   template prefix (built here when missing)
  VELORA_INSPECT         velora_inspect.exe
  VELORA_GUI_FIXTURE     velora_gui_fixture.exe (tests/tools/gui_fixture.cpp)
  VELORA_CLIENT_STANDIN  velora.exe, the client stand-in
  VELORA_ARTIFACTS       optional: screenshots are kept under screens/ there

The programs draw on one private Xvfb for the whole module; every test has
its own box (prefix and wineserver).
"""

import os
import re
import subprocess
import threading
import time
import unittest

from velora_gui import Display, GuiError, GuiTimeout, center, effective_alpha, find_child, rect_tuple
from suite import GuiModule

FIXTURE_LOG = "C:\\fixture.log"
FIXTURE_CLASS = "VeloraGuiFixture"
CHURN_WAIT_S = 120
FIXTURE_TITLE = "安装程序 Velora"
FIXTURE_RECT = (200, 150, 560, 390)
FIXTURE_ALPHA = 200
LWA_ALPHA = 2
COMPLEXREGION = 3
FIXTURE_REGION_RECTS = [[0, 0, 360, 200], [20, 200, 340, 240]]
DRAG_STRIP_HEIGHT = 50
STRIP_COLOR = (30, 90, 200)
BACKGROUND_COLOR = (240, 248, 255)
STATIC_ID, BUTTON_ID, EDIT_ID = 101, 102, 103

CLIENT_CLASS = "VeloraClientStandin"
CLIENT_RECT = (100, 100, 400, 300)
ERROR_INVALID_WINDOW_HANDLE = 1400

MODULE = GuiModule("harness")
tearDownModule, new_box = MODULE.tear_down, MODULE.new_box


def _required(name):
    value = os.environ.get(name)
    if not value:
        raise AssertionError("%s is not set" % name)
    return value


def setUpModule():
    for name in ("VELORA_INSPECT", "VELORA_GUI_FIXTURE", "VELORA_CLIENT_STANDIN", "VELORA_WINE_TEMPLATE"):
        _required(name)
    for name in ("VELORA_INSPECT", "VELORA_GUI_FIXTURE", "VELORA_CLIENT_STANDIN"):
        if not os.path.isfile(os.environ[name]):
            raise AssertionError("%s names a missing file: %s" % (name, os.environ[name]))
    MODULE.set_up()


def fixture_exe():
    return os.environ["VELORA_GUI_FIXTURE"]


def client_exe():
    return os.environ["VELORA_CLIENT_STANDIN"]


def fixture_log(box):
    path = box.winpath_to_unix(FIXTURE_LOG)
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("utf-8").splitlines()


def wait_log(box, pattern, what):
    """The first fixture log line matching pattern, once it is there."""
    regex = re.compile(pattern)

    def probe():
        return next((m for m in map(regex.fullmatch, fixture_log(box)) if m), None)

    return box.wait_for(probe, timeout=30, what=what, state=lambda: "\n".join(fixture_log(box)))


def start_fixture(box, *args):
    proc = box.start(fixture_exe(), args, env={"VELORA_FIXTURE_LOG": FIXTURE_LOG})
    win = box.wait_window(cls=FIXTURE_CLASS, pid=proc)
    wait_log(box, r"ready %d" % win["hwnd"], "the fixture to be ready")
    return proc, win


class DisplayTest(unittest.TestCase):
    def test_two_displays_are_separate_servers_and_stop(self):
        with Display() as first, Display() as second:
            self.assertNotEqual(first.number, second.number)
            for display in (first, second):
                with open("/tmp/.X%d-lock" % display.number) as f:
                    self.assertEqual(int(f.read().strip()), display._proc.pid)
                info = subprocess.run(["xdpyinfo", "-display", display.name], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(info.returncode, 0)
                self.assertIn(b"1024x768 pixels", info.stdout)
            procs = (first._proc, second._proc)
        for proc in procs:
            self.assertIsNotNone(proc.poll(), "Xvfb still runs after the display was closed")

    def test_displays_started_at_once_each_get_a_server_of_their_own(self):
        # Suites run side by side (./test.sh): servers started at the same moment race for the same free number,
        # and each display must still end up on a number of its own whose lock names its own server.
        displays = [Display() for _ in range(6)]
        errors = []

        def start(display):
            try:
                display.__enter__()
            except Exception as error:  # noqa: BLE001 - reported below with the others
                errors.append(error)

        threads = [threading.Thread(target=start, args=(display,)) for display in displays]
        try:
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            self.assertEqual(errors, [])
            numbers = [display.number for display in displays]
            self.assertEqual(len(set(numbers)), len(numbers), numbers)
            for display in displays:
                with open("/tmp/.X%d-lock" % display.number) as f:
                    self.assertEqual(int(f.read().strip()), display._proc.pid)
        finally:
            for display in displays:
                display.__exit__(None, None, None)

    def test_number_with_a_foreign_lock_is_skipped(self):
        # A stale lock file (a crashed server) must not be taken over.
        for number in range(90, 141):
            lock = "/tmp/.X%d-lock" % number
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL)
            except FileExistsError:
                continue
            break
        else:
            self.fail("no free display number to plant a lock on")
        try:
            os.write(fd, b"%10d\n" % 999999)
            os.close(fd)
            with Display(numbers=range(number, 141)) as display:
                self.assertGreater(display.number, number)
        finally:
            os.unlink(lock)


class InspectorTest(unittest.TestCase):
    def test_client_standin_window_tree_and_geometry(self):
        with new_box("inspect-client") as box:
            proc = box.start(client_exe())
            win = box.wait_window(cls=CLIENT_CLASS, pid=proc)
            self.assertEqual(win["title"], "Velora")
            self.assertEqual(win["exe"], "velora.exe")
            self.assertEqual(win["pid"], proc.win_pid())
            self.assertEqual(rect_tuple(win["rect"]), CLIENT_RECT)
            self.assertEqual(win["owner"], None)
            self.assertFalse(win["layered"]["has"])
            self.assertEqual(effective_alpha(win), 255)
            self.assertIsNone(win["region"])
            child = find_child(win, cls="VeloraClientStandinChild")
            self.assertEqual(child["text"], "VeloraChild")
            self.assertTrue(child["visible"])
            self.assertEqual(rect_tuple(child["rect_in_parent"]), (10, 10, 130, 70))
            origin = (win["client"]["x"], win["client"]["y"])
            self.assertEqual(rect_tuple(child["rect"]),
                             (origin[0] + 10, origin[1] + 10, origin[0] + 130, origin[1] + 70))
            # Without a window manager (Managed=N) Wine puts the X window
            # exactly where the Windows rectangle says.
            def mapped():
                try:
                    return box.xdotool("search", "--onlyvisible", "--name", "^Velora$").split()
                except GuiError:  # xdotool fails while nothing matches
                    return None

            geometry = box.wait_for(mapped, what="the X window of the client stand-in")
            self.assertEqual(len(geometry), 1, geometry)
            shell = dict(line.split("=", 1) for line in
                         box.xdotool("getwindowgeometry", "--shell", geometry[0]).split())
            left, top, right, bottom = CLIENT_RECT
            self.assertEqual((int(shell["X"]), int(shell["Y"]), int(shell["WIDTH"]), int(shell["HEIGHT"])),
                             (left, top, right - left, bottom - top))
            # The filters of the inspector.
            self.assertEqual([w["hwnd"] for w in box.windows(title="Velora")], [win["hwnd"]])
            self.assertEqual(box.windows(cls=CLIENT_CLASS, title="velora"), [])
            self.assertEqual([w["hwnd"] for w in box.windows(exe="VELORA.EXE", visible=True)], [win["hwnd"]])
            self.assertEqual(box.windows(pid=proc, depth=0)[0]["children"], [])

            reply = box.send_close(win)
            self.assertTrue(reply["sent"], reply)
            self.assertEqual(proc.wait(30), 0)
            self.assertIn(("velora.exe", "WM_CLOSE 0 0 main", "C:\\"), box.standin_log())
            box.wait_gone(hwnd=win)
            reply = box.send_close(win)
            self.assertEqual((reply["sent"], reply["error"]), (False, ERROR_INVALID_WINDOW_HANDLE))

    def test_two_instances_are_told_apart(self):
        with new_box("inspect-two") as box:
            first = box.start(client_exe())
            first_win = box.wait_window(cls=CLIENT_CLASS, pid=first)
            second = box.start(client_exe())
            second_win = box.wait_window(cls=CLIENT_CLASS, pid=second)
            self.assertNotEqual(first.win_pid(), second.win_pid())
            self.assertNotEqual(first_win["hwnd"], second_win["hwnd"])
            self.assertEqual([w["hwnd"] for w in box.windows(pid=second, cls=CLIENT_CLASS)], [second_win["hwnd"]])
            with self.assertRaises(GuiError):
                box.wait_window(cls=CLIENT_CLASS, timeout=5)  # two match: ambiguous

    def test_fixture_layered_alpha_region_and_children(self):
        with new_box("inspect-fixture") as box:
            _, win = start_fixture(box)
            self.assertEqual(win["title"], FIXTURE_TITLE)
            self.assertEqual(rect_tuple(win["rect"]), FIXTURE_RECT)
            self.assertEqual(win["layered"], {"has": True, "attributes": True, "alpha": FIXTURE_ALPHA,
                                              "key": None, "flags": LWA_ALPHA})
            self.assertEqual(effective_alpha(win), FIXTURE_ALPHA)
            region = win["region"]
            self.assertEqual(region["type"], COMPLEXREGION)
            self.assertEqual(region["box"], [0, 0, 360, 240])
            self.assertEqual(region["rects"], FIXTURE_REGION_RECTS)
            self.assertEqual(region["count"], 2)
            self.assertEqual([(c["class"], c["id"], c["text"]) for c in win["children"]],
                             [("Static", STATIC_ID, "Fixture Static"), ("Button", BUTTON_ID, "OK"),
                              ("Edit", EDIT_ID, "")])
            # Chinese titles go both ways: as a filter argument and in the reply.
            self.assertEqual([w["hwnd"] for w in box.windows(title=FIXTURE_TITLE)], [win["hwnd"]])
            # A wait for an opacity the window has reached returns at once;
            # one it never reaches times out with what was seen.
            self.assertEqual(box.wait_window(cls=FIXTURE_CLASS, alpha=FIXTURE_ALPHA)["hwnd"], win["hwnd"])
            with self.assertRaises(GuiTimeout) as caught:
                box.wait_window(cls=FIXTURE_CLASS, alpha=255, timeout=1)
            self.assertIn("alpha=200", str(caught.exception))

            static = find_child(win, id=STATIC_ID)
            hit = box.point(*center(static))
            self.assertEqual((hit["window"]["hwnd"], hit["window"]["id"]), (static["hwnd"], STATIC_ID))
            self.assertEqual(hit["root"]["hwnd"], win["hwnd"])
            # Inside the window rectangle but outside its region: not the fixture.
            left, top = FIXTURE_RECT[:2]
            outside = box.point(left + 5, top + 230)
            self.assertTrue(outside["root"] is None or outside["root"]["hwnd"] != win["hwnd"], outside)

    def test_windows_survive_churn(self):
        # Windows vanish between enumeration and every later query; each
        # report must still be complete JSON with only whole entries.
        with new_box("inspect-churn") as box:
            proc, _ = start_fixture(box, "--churn")
            # At least fifteen reports, and as many more as it takes to catch the churn window alive: on a busy
            # machine the inspector can keep landing in its gaps.
            seen_churn, reports, deadline = 0, 0, time.monotonic() + CHURN_WAIT_S
            while reports < 15 or (seen_churn == 0 and time.monotonic() < deadline):
                reports += 1
                for w in box.windows():
                    for key in ("hwnd", "class", "title", "rect", "layered", "region", "children"):
                        self.assertIn(key, w)
                    self.assertTrue(w["class"], w)
                    if w["class"] == "VeloraGuiChurn":
                        seen_churn += 1
                        self.assertEqual(w["title"], "churn")
                        for child in w["children"]:
                            self.assertEqual((child["class"], child["text"]), ("Static", "churn child"), w)
                            self.assertIn(child["id"], range(1000, 1012))
            self.assertGreater(seen_churn, 0, "the churn window was never seen")
            self.assertTrue(proc.running())

    def test_bad_usage_is_refused(self):
        with new_box("inspect-usage") as box:
            for args in (["nonsense"], ["point", "1"], ["point", "x", "2"], ["post", "0", "WM_CLOSE", "0", "0"],
                         ["windows", "--pid"], ["send", "1", "WM_SETTEXT", "0", "0"],
                         ["send-close", "12", "0"]):
                with self.subTest(args=args):
                    res = box.run(box.inspector, args)
                    self.assertEqual(res.returncode, 2, res)
                    self.assertIn("error", res.stdout)


class InputTest(unittest.TestCase):
    def test_click_lands_on_the_intended_window(self):
        with new_box("input-click") as box:
            _, win = start_fixture(box)
            origin = (win["client"]["x"], win["client"]["y"])
            # (what is aimed at, its id in the log, the notification it sends)
            cases = [
                (find_child(win, id=STATIC_ID), STATIC_ID, "STN_CLICKED %d" % STATIC_ID),
                (find_child(win, id=BUTTON_ID), BUTTON_ID, "BN_CLICKED %d" % BUTTON_ID),
                ({"rect": (origin[0] + 100, origin[1] + 170, origin[0] + 120, origin[1] + 190)}, 0, None),
            ]
            for target, target_id, note in cases:
                with self.subTest(target=target_id):
                    before = len(fixture_log(box))
                    x, y = center(target)
                    box.click(x, y)
                    wait_log(box, r"WM_LBUTTONUP %d %d %d" % (target_id, x - origin[0], y - origin[1]),
                             "the button release at (%d, %d)" % (x, y))
                    new_lines = fixture_log(box)[before:]
                    self.assertEqual(new_lines[0], "WM_LBUTTONDOWN %d %d %d" % (
                        target_id, x - origin[0], y - origin[1]))
                    if note is not None:
                        wait_log(box, note, note)
                    self.assertEqual(box.cursor(), (x, y))

    def test_drag_by_the_strip_moves_the_window(self):
        with new_box("input-drag") as box:
            _, win = start_fixture(box)
            left, top, right, bottom = rect_tuple(win)
            x, y = left + 60, top + DRAG_STRIP_HEIGHT // 2
            dx, dy = 150, 90
            box.drag(x, y, x + dx, y + dy, steps=12, after_press=box.wait_move_loop)
            moved = box.wait_window(cls=FIXTURE_CLASS,
                                    predicate=lambda w: rect_tuple(w) == (left + dx, top + dy,
                                                                          right + dx, bottom + dy))
            wait_log(box, r"moved %d %d %d %d" % rect_tuple(moved), "the end of the move loop")
            self.assertFalse(box.foreground()["in_move_size"])
            # A drag that starts outside the strip moves nothing.
            static = find_child(moved, id=STATIC_ID)
            sx, sy = center(static)
            box.drag(sx, sy, sx + 100, sy + 100, steps=5)
            # Nothing captured the pointer, so the release goes to the window
            # under it: the fixture's own client area.
            wait_log(box, r"WM_LBUTTONUP 0 %d %d" % (sx + 100 - moved["client"]["x"], sy + 100 - moved["client"]["y"]),
                     "the release after the drag")
            self.assertEqual(rect_tuple(box.window(win)), rect_tuple(moved))

    def test_alt_f4_delivers_wm_close(self):
        with new_box("input-altf4") as box:
            proc = box.start(client_exe())
            win = box.wait_window(cls=CLIENT_CLASS, pid=proc)
            box.key("alt+F4", window=win)
            self.assertEqual(proc.wait(30), 0)
            closes = [entry for entry in box.standin_log() if entry[1].startswith("WM_CLOSE")]
            self.assertEqual(closes, [("velora.exe", "WM_CLOSE 0 0 main", "C:\\")])

    def test_keys_go_to_the_activated_window(self):
        # Two programs: keys follow the window named, not the last one started.
        with new_box("input-focus") as box:
            _, fixture = start_fixture(box)
            client = box.start(client_exe())
            client_win = box.wait_window(cls=CLIENT_CLASS, pid=client)
            box.key("alt+F4", window=fixture)
            wait_log(box, "WM_CLOSE", "WM_CLOSE at the fixture")
            box.wait_gone(hwnd=fixture)
            self.assertTrue(client.running())
            self.assertEqual([e for e in box.standin_log() if e[1].startswith("WM_CLOSE")], [])
            box.key("alt+F4", window=client_win)
            self.assertEqual(client.wait(30), 0)

    def test_typing_and_setting_text(self):
        with new_box("input-type") as box:
            _, win = start_fixture(box)
            edit = find_child(win, id=EDIT_ID)
            box.click(*center(edit))
            wait_log(box, r"WM_LBUTTONUP %d .*" % EDIT_ID, "the click into the field")
            box.type_text("Velora 2.48")
            wait_log(box, r"EN_CHANGE %d Velora 2\.48" % EDIT_ID, "the typed text")
            box.key("BackSpace", "BackSpace", "BackSpace")
            wait_log(box, r"EN_CHANGE %d Velora 2" % EDIT_ID, "three characters deleted")
            with self.assertRaises(ValueError):
                box.type_text("安装")
            text = "D:\\游戏\\Velora_Orvan专版"
            box.set_text(edit, text)
            wait_log(box, r"EN_CHANGE %d %s" % (EDIT_ID, re.escape(text)), "the text set from outside")
            self.assertEqual(find_child(box.window(win), id=EDIT_ID)["text"], text)


class ScreenshotTest(unittest.TestCase):
    def test_screenshot_shows_the_window(self):
        with new_box("screens") as box:
            _, win = start_fixture(box)
            left, top, right, bottom = FIXTURE_RECT
            path = box.wait_screenshot("harness-fixture",
                                       lambda p: box.pixel(p, left + 5, top + 5) == STRIP_COLOR)
            with open(path, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
            width, height, _ = box.pixels(path)
            self.assertEqual((width, height), (1024, 768))
            # (point, expected colour): the client background, the corner cut
            # off by the region (the black root window shows through).
            cases = [
                ((left + 5, top + 120), BACKGROUND_COLOR),
                ((right - 5, bottom - 5), (0, 0, 0)),
            ]
            for point, colour in cases:
                with self.subTest(point=point):
                    self.assertEqual(box.pixel(path, *point), colour)
            strip = box.crop(path, (left, top, right, top + DRAG_STRIP_HEIGHT))
            strip_width, strip_height, data = box.pixels(strip)
            self.assertEqual((strip_width, strip_height), (right - left, DRAG_STRIP_HEIGHT))
            # The title is drawn in white across the middle of the strip: the
            # Chinese part needs the font the template maps the face to.
            white_columns = {i // 3 % strip_width for i in range(0, len(data), 3)
                             if data[i] > 200 and data[i + 1] > 200 and data[i + 2] > 200}
            self.assertTrue(white_columns, "no text drawn in the strip")
            self.assertLess(min(white_columns), strip_width // 2 - 60)
            self.assertGreater(max(white_columns), strip_width // 2 + 40)
            box.crop(path, win, out=os.path.join(os.path.dirname(path), "harness-fixture-window.png"))


if __name__ == "__main__":
    unittest.main()
