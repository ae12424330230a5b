"""Silent installation with a program that hangs: each wait is bounded."""

import sys
import unittest

from install_checks import DEFAULT_DIR, WineBox, check_exit, check_installation, run_setup

# A hang far longer than any bound, so that waiting for it and waiting for the bound cannot be confused.
HANG_S = 30
# What a user would notice is a wait that is skipped or one that runs far too long; the margins are wide enough
# for a loaded machine (a stand-in that takes a while to start and log its line, the main thread's one-second
# polling of the completion flag) and still far from both faults.
SKIPPED_S = 0.5      # a kept wait lasts at least half its bound (a skipped one lasts about nothing)
OVERRUN_S = 5.0      # a kept wait ends within its bound plus this (waiting for the hang adds about 30 s)


def window(result, first, last):
    """Seconds from the start of stand-in line `first` to line `last` (None: the program's exit)."""
    times = [t for t, _entry in result.log_times]
    return (times[last] if last is not None else result.elapsed) - times[first]


class BoundedWaitTest(unittest.TestCase):
    def test_hanging_program_costs_only_its_bound(self):
        # (name prefix of the stand-in that hangs, the program's wait for it in seconds,
        #  its line in the stand-in log, the next line (None: the program's exit),
        #  fixed pauses of the program between the two: the worker's 1 s before extraction)
        cases = [("Ver", 1.0, 0, 1, 1.0), ("StatAgent", 3.0, 1, 2, 0.0), ("ZEDurir64", 3.0, 2, None, 0.0)]
        for prefix, bound, first, last, pause in cases:
            with self.subTest(prefix):
                with WineBox("baseline") as box:
                    baseline = run_setup(box, "/verysilent", watch_log=True)
                    check_exit(self, baseline, 1)
                    self.assertEqual(len(baseline.log_times), 3, "baseline log %r" % (baseline.log_times,))
                with WineBox("hang") as box:
                    hung = run_setup(box, "/verysilent", watch_log=True,
                                     env={"VELORA_STANDIN_SLEEP_MS": str(HANG_S * 1000),
                                          "VELORA_STANDIN_SLEEP_FOR": prefix})
                    check_exit(self, hung, 1)
                    # The installation went on after the wait ran out.
                    check_installation(self, box, DEFAULT_DIR)
                    self.assertTrue(box.standin_log()[first][0].startswith(prefix))
                waited = window(hung, first, last)
                extra = waited - window(baseline, first, last)
                facts = ("hanging %s: %.2f s from its start to the next step (baseline %.2f s); whole run %.2f s "
                         "(baseline %.2f s)" % (prefix, waited, waited - extra, hung.elapsed, baseline.elapsed))
                sys.stderr.write(facts + "\n")
                self.assertGreaterEqual(waited, bound * SKIPPED_S + pause, "did not wait %.1f s: %s" % (bound, facts))
                self.assertLessEqual(extra, bound + OVERRUN_S, "waited longer than %.1f s: %s" % (bound, facts))
                self.assertLess(hung.elapsed - baseline.elapsed, HANG_S / 2, "waited for the hang: %s" % facts)


if __name__ == "__main__":
    unittest.main()
