#!/usr/bin/env python3
"""The wizard's window frame and skinned controls, driven with real mouse moves and clicks.

Fades are read from the X server (XTrace: Wine maps a layered window at its
first alpha and mirrors every alpha there) and from the inspector; button
looks from screenshots, compared with the frames of the buttons' strip
images; dragging from the window rectangles. Screenshots of the welcome
page, the progress page and the finish notice go to $VELORA_ARTIFACTS/screens.

Inputs (environment): VELORA_SETUP_EXE, VELORA_WINE_TEMPLATE, VELORA_INSPECT,
VELORA_PROBE, VELORA_ARTIFACTS (optional).
"""

import threading
import unittest

from install_checks import DEFAULT_DIR
from velora_gui import GuiError, center, effective_alpha, rect_tuple
from wizard_ui import (FINISH_FADE_STEP, FINISH_PEAK_ALPHA, PAGE_FADE_STEP, FINISH_SIZE, ID_CLOSE, ID_CONSENT, ID_FIRST_BUTTON,
                       ID_QUICK_INSTALL, OCTAGON_FINISH, PAGE_SIZE, REPORT_QUICK, STEP_TIMEOUT, WINDOW_TITLE,
                       WIZARD_EXE, click_control, control, expect_region, image_pixels, reports,
                       screenshot_window, setup_exe, shows_image, small_dialogs, start_wizard, wait_frame,
                       wait_page, wait_small_dialog)
from suite import GuiModule
from x11 import XTrace, faded_out

FINISH_IMAGE = 225
# Pictures of the progress page that never change: (image, place in the page).
PROGRESS_PICTURES = [(202, (13, 13)), (226, (30, 100))]
# Strip images of the buttons used here, and where the check box draws its box.
QUICK_INSTALL_STRIP, CLOSE_STRIP, CHECK_BOX_STRIP, CONTINUE_STRIP = 206, 205, 208, 217
CHECK_BOX_OFFSET = (0, 1)
# Empty spots of the welcome page (client pixels): no control, only background.
EMPTY_SPOTS = [(150, 110), (120, 330)]

MODULE = GuiModule("wizframe")
setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box


def size(window):
    left, top, right, bottom = rect_tuple(window)
    return (right - left, bottom - top)


def page_point(page, spot):
    left, top = rect_tuple(page)[:2]
    return (left + spot[0], top + spot[1])


class FadeTest(unittest.TestCase):
    def check_gradual(self, values, step, what):
        """Fade values are whole steps, change monotonically and pass through the middle."""
        self.assertTrue(all(v % step == 0 for v in values),
                        "%s: values off the %d-steps: %r" % (what, step, values))
        self.assertGreaterEqual(len(set(values)), 5, "%s: no gradual fade: %r" % (what, values))

    def test_page_and_finish_notice_fades_through_a_one_click_install(self):
        with new_box("fades") as box, XTrace(box.display.name) as trace:
            proc = box.start(setup_exe())
            # The inspector's view while the welcome page appears: no alpha, or a rising one, until 255.
            samples = []

            def welcome_opaque():
                pages = [w for w in box.windows(pid=proc, title=WINDOW_TITLE, depth=0) if w["visible"]]
                if pages:
                    layered = pages[0]["layered"]
                    self.assertTrue(layered["has"], "the welcome page is not layered")
                    samples.append(layered["alpha"] if layered["attributes"] else None)
                return samples and samples[-1] == 255

            box.wait_for(welcome_opaque, timeout=90, what="the welcome page at alpha 255",
                         state=lambda: samples)
            seen = [a for a in samples if a is not None]
            self.assertEqual(seen, sorted(seen), "the inspector saw the alpha fall: %r" % samples)
            self.assertTrue(all(a % PAGE_FADE_STEP == 0 for a in seen), samples)

            # The X server's view: nothing mapped before the first alpha, which is low; then a rising
            # fade that ends opaque.
            welcome = wait_page(box, proc)
            xid = trace.wait_window(lambda w: w["name"] == WINDOW_TITLE and w["mapped"],
                                    what="the welcome page's X window")
            history = [(kind, value) for _, kind, value in trace.history(xid) if kind in ("map", "alpha")]
            self.assertEqual(history[0][0], "alpha", "mapped before its first alpha: %r" % history)
            self.assertLessEqual(history[0][1], 2 * PAGE_FADE_STEP, history)
            self.assertEqual(history[1][0], "map", history)
            alphas = trace.alphas(xid)
            self.assertEqual(alphas, sorted(alphas), alphas)
            self.assertEqual(alphas[-1], 255, alphas)
            self.check_gradual(alphas, PAGE_FADE_STEP, "welcome fade-in")
            self.assertEqual(effective_alpha(box.window(welcome, depth=0)), 255)
            screenshot_window(box, "wizard-welcome-page", welcome)

            # A one-click install: the progress page, then the finish notice that never passes 153.
            click_control(box, welcome, ID_QUICK_INSTALL, "PngButton")
            progress = wait_page(box, proc, title=None, predicate=lambda w: w["title"] == "",
                                 timeout=STEP_TIMEOUT)
            self.assertEqual(rect_tuple(progress), rect_tuple(welcome))
            origin = rect_tuple(progress)[:2]
            pictures = [((origin[0] + x, origin[1] + y), image_pixels(png, skip_white=False))
                        for png, (x, y) in PROGRESS_PICTURES]
            screenshot_window(box, "wizard-progress-page", progress, stable=False,
                              check=lambda p: all(shows_image(box, p, at, pixels) for at, pixels in pictures))

            # The notice lives about two seconds: two samplers keep asking the inspector meanwhile, the
            # X trace says when to take its screenshot.
            samples = []
            stop = threading.Event()

            def sample():
                while not stop.is_set() and proc.running():
                    try:
                        samples.extend(w for w in box.windows(pid=proc, visible=True, depth=0)
                                       if size(w) == FINISH_SIZE)
                    except GuiError:
                        pass  # the program may end between two questions

            samplers = [threading.Thread(target=sample, daemon=True) for _ in range(2)]
            for thread in samplers:
                thread.start()
            try:
                finish_xid = trace.wait_window(
                    lambda w: size(w["rect"]) == FINISH_SIZE and any(k == "map" for _, k, _ in w["history"]),
                    timeout=120, what="the finish notice's X window")
                corner = trace.windows()[finish_xid]["rect"][:2]
                notice = image_pixels(FINISH_IMAGE, skip_white=False)
                box.wait_screenshot("wizard-finish-notice", lambda p: shows_image(box, p, corner, notice),
                                    timeout=5, what="the finish notice on the screen")
                self.assertEqual(proc.wait(STEP_TIMEOUT), 0)
            finally:
                stop.set()
                for thread in samplers:
                    thread.join(30)

            self.assertTrue(samples, "the inspector never saw the finish notice")
            for finish in samples[:1]:
                self.assertTrue(finish["topmost"])
                expect_region(self, finish, OCTAGON_FINISH)
                # Centred over the progress page; 93 rows leave an odd pixel, rounded either way.
                (fx, fy), (px, py) = center(finish), center(progress)
                self.assertLessEqual((abs(fx - px), abs(fy - py)), (1, 1),
                                     (rect_tuple(finish), rect_tuple(progress)))
            sampled = [w["layered"]["alpha"] for w in samples if w["layered"]["attributes"]]
            self.assertTrue(all(a <= FINISH_PEAK_ALPHA for a in sampled), sampled)
            history = [(kind, value) for _, kind, value in trace.history(finish_xid) if kind in ("map", "alpha")]
            self.assertEqual(history[0][0], "alpha", "mapped before its first alpha: %r" % history)
            recorded = trace.alphas(finish_xid)
            self.assertTrue(faded_out(recorded, FINISH_FADE_STEP), recorded)
            alphas = [a for a in recorded if a is not None]
            peak = alphas.index(max(alphas))
            self.assertEqual(alphas[peak], FINISH_PEAK_ALPHA, alphas)
            self.assertEqual(alphas[:peak + 1], sorted(alphas[:peak + 1]), alphas)
            self.assertEqual(alphas[peak:], sorted(alphas[peak:], reverse=True), alphas)
            self.check_gradual(alphas, FINISH_FADE_STEP, "finish notice")
            self.assertTrue(any(kind == "unmap" for _, kind, _ in trace.history(finish_xid)),
                            "the finish notice was not hidden")

            self.assertEqual(len(reports(box, REPORT_QUICK)), 1, box.standin_log())
            # The notice started the installed client on its way out (the client logs its start itself).
            clients = box.wait_for(lambda: [e for e in box.standin_log() if e[0].lower() == "velora.exe"],
                                   timeout=STEP_TIMEOUT, what="the client's start", state=box.standin_log)
            self.assertEqual(len(clients), 1, clients)
            self.assertIn(DEFAULT_DIR + "\\velora.exe", clients[0][1])


class ControlTest(unittest.TestCase):
    def test_dragging_and_button_looks(self):
        with new_box("controls") as box:
            proc, welcome = start_wizard(box)

            # Dragging the background moves the page by the pointer's way.
            x, y = page_point(welcome, EMPTY_SPOTS[0])
            box.drag(x, y, x - 120, y - 70, steps=10, after_press=box.wait_move_loop)
            left, top, right, bottom = rect_tuple(welcome)
            page = wait_page(box, proc, predicate=lambda w: rect_tuple(w) == (left - 120, top - 70,
                                                                              right - 120, bottom - 70))
            self.assertFalse(box.foreground()["in_move_size"])
            quick = control(page, ID_QUICK_INSTALL, "PngButton")

            # Quick-install button: normal, lit while the pointer rests on it, normal again when it leaves.
            wait_frame(box, "wizard-button-normal", quick, QUICK_INSTALL_STRIP, 0)
            box.move(*center(quick))
            wait_frame(box, "wizard-button-hover", quick, QUICK_INSTALL_STRIP, 1)
            box.move(*page_point(page, EMPTY_SPOTS[1]))
            wait_frame(box, "wizard-button-left", quick, QUICK_INSTALL_STRIP, 0)

            # Pressed: normal look, no move loop; moved off and released there: no click, no move.
            box.move(*center(quick))
            wait_frame(box, "wizard-button-hover", quick, QUICK_INSTALL_STRIP, 1)
            box.press_at(*center(quick))
            try:
                wait_frame(box, "wizard-button-pressed", quick, QUICK_INSTALL_STRIP, 0)
                self.assertFalse(box.foreground()["in_move_size"], "a press on a button started a move")
                box.move(*page_point(page, EMPTY_SPOTS[1]))
            finally:
                box.xdotool("mouseup", 1)
            # Mouse input reaches the page's thread in order, and a notification posted on the release
            # would be handled before the check box's: once the box has toggled, the release is done.
            consent = control(page, ID_CONSENT, "checkButton")
            wait_frame(box, "wizard-checkbox", consent, CHECK_BOX_STRIP, 1, CHECK_BOX_OFFSET)
            for click, look in ((1, 0), (2, 1)):
                with self.subTest(check_box_click=click):
                    box.click(*center(consent))
                    wait_frame(box, "wizard-checkbox", consent, CHECK_BOX_STRIP, look, CHECK_BOX_OFFSET)
            self.assertEqual(reports(box, REPORT_QUICK), [])
            self.assertEqual(small_dialogs(box, proc, visible=None), [])
            after = wait_page(box, proc)
            self.assertEqual((after["hwnd"], rect_tuple(after)), (page["hwnd"], rect_tuple(page)))
            self.assertEqual([w["hwnd"] for w in box.windows(pid=proc, visible=True, depth=0)
                              if size(w) == PAGE_SIZE], [page["hwnd"]])

            # Close button: lit on hover, normal while pressed, lit after the release that clicks it.
            close = control(page, ID_CLOSE, "closeButton")
            box.move(*center(close))
            wait_frame(box, "wizard-close-hover", close, CLOSE_STRIP, 1)
            box.press_at(*center(close))
            try:
                wait_frame(box, "wizard-close-pressed", close, CLOSE_STRIP, 0)
            finally:
                box.xdotool("mouseup", 1)
            dialog = wait_small_dialog(box, proc, "quit")
            wait_frame(box, "wizard-close-released", close, CLOSE_STRIP, 1)
            self.assertEqual(rect_tuple(box.window(page, depth=0)), rect_tuple(page), "the click moved the page")

            # A click on a dialog's button does not move the dialog either.
            button = control(dialog, ID_FIRST_BUTTON, "continue")
            box.move(*center(button))
            wait_frame(box, "wizard-continue-hover", button, CONTINUE_STRIP, 1)
            box.press_at(*center(button))
            try:
                wait_frame(box, "wizard-continue-pressed", button, CONTINUE_STRIP, 0)
                self.assertEqual(rect_tuple(box.window(dialog, depth=0)), rect_tuple(dialog))
            finally:
                box.xdotool("mouseup", 1)
            box.wait_for(lambda: not small_dialogs(box, proc, visible=None), timeout=STEP_TIMEOUT,
                         what="the confirmation to close")
            self.assertTrue(proc.running())
            self.assertEqual(rect_tuple(wait_page(box, proc)), rect_tuple(page))
            self.assertEqual([e for e in box.standin_log() if not e[1].endswith("/2 startinstall")], [])
            self.assertEqual(len([w for w in box.windows(exe=WIZARD_EXE, visible=True, depth=0)
                                  if w["title"] == WINDOW_TITLE]), 1)


if __name__ == "__main__":
    unittest.main()
