"""What bench.py measures against and report.py judges by: the program's prescribed waits, the goals, and the keys
of the wizard's contenders. Both import this module; neither imports the other."""

# The setup program's own waits, which no faster code can remove.
PAUSE_MS = 1000          # the prescribed pause before extraction
RECORD_PAUSE_MS = 200    # the prescribed pause of the record writer
# The welcome page fades in over 18 ticks of a 1 ms timer. Windows raises a timer interval below
# USER_TIMER_MINIMUM to 10 ms (and Wine does the same), so the prescribed fade takes 18 × 10 ms.
FADE_TICKS = 18
USER_TIMER_MINIMUM_MS = 10
FADE_MS = FADE_TICKS * USER_TIMER_MINIMUM_MS

# (our wall − PAUSE_MS − RECORD_PAUSE_MS) / the uncompressed NSIS peer's wall, per payload size (MB).
GOAL_INSTALL_RATIO = {20: 0.5, 200: 0.8}
# Our extraction throughput / cp -r's, per payload size (MB).
GOAL_THROUGHPUT_RATIO = {20: 0.6, 200: 1.0}
# Our extraction time / the trivial extractor's with as many threads as ours uses.
GOAL_FLOOR_RATIO = 1.15
# Everything but extraction, 20 → 200 MB, and private memory outside the image: at most this much growth.
GOAL_OTHER_GROWTH = 0.05
GOAL_MEMORY_GROWTH = 0.05
# velora_setup.exe − payload − report program.
GOAL_OVERHEAD_BYTES = 256 * 1024
# (process start until our welcome page is opaque − FADE_MS) / (process start until the Modern UI peer's first page),
# with the desktop already running (the headline: on Windows it always is), and from a cold session.
GOAL_WIZARD_RATIO = 0.8
GOAL_WIZARD_COLD_RATIO = 0.9

# A run whose CPU time (the writer's own) is over this many times its contender's median is run again; both are
# reported, the rerun counts.
RERUN_CPU_FACTOR = 1.5

# The payload writers of ours: as many threads as kit::WriterThreadCount gives (2 to 4 by the processor count); the
# trivial extractor runs on 1 and on this many.
def writer_threads(processors):
    return max(2, min(4, processors or 1))


# Xvfb display numbers the wizard's runs may take ("first-last"): several benchmarks and test suites share a machine,
# and each takes its own range. BENCH_DISPLAYS overrides it.
def display_range(text=None):
    import os
    text = text or os.environ.get("BENCH_DISPLAYS", "150-199")
    first, _, last = text.partition("-")
    return range(int(first), int(last or first) + 1)

# The two contenders of the wizard's start, as raw.json names them.
WIZARD_OURS, WIZARD_PEER = "wizard-ours", "wizard-nsis-mui"
# The trivial 32-bit window of bench/floor/floor_window.c.
WIZARD_FLOOR = "wizard-floor"
# An earlier build of ours, when the run is given one (BENCH_BASELINE_20).
WIZARD_BASE = "wizard-base"
FLOOR_CAPTION = "velora floor window"
