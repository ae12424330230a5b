"""What bench.py measures against and report.py judges by: the program's prescribed waits, the goals, and the keys
of the wizard's contenders. Both import this module; neither imports the other."""

# The setup program's own waits, which no faster code can remove.
PAUSE_MS = 1000          # the prescribed pause before extraction
RECORD_PAUSE_MS = 200    # the prescribed pause of the record writer
POLL_MS = 1000           # the silent mode's main thread looks at the completion flag once a second
# The welcome page fades in over 18 ticks of a 1 ms timer. Windows raises a timer interval below
# USER_TIMER_MINIMUM to 10 ms (and Wine does the same), so the prescribed fade takes 18 × 10 ms.
FADE_TICKS = 18
USER_TIMER_MINIMUM_MS = 10
FADE_MS = FADE_TICKS * USER_TIMER_MINIMUM_MS

# (our wall − PAUSE_MS − RECORD_PAUSE_MS) / the uncompressed NSIS peer's wall, at 20 and at 200 MB.
GOAL_INSTALL_RATIO = 0.8
# Our extraction throughput / cp -r's, per payload size (MB).
GOAL_THROUGHPUT_RATIO = {20: 0.7, 200: 0.9}
GOAL_MEMORY_GROWTH = 0.05
# velora_setup.exe − payload − report program.
GOAL_OVERHEAD_BYTES = 256 * 1024
# (process start until our welcome page is opaque − FADE_MS) / (process start until the Modern UI peer's first page).
GOAL_WIZARD_RATIO = 0.8

# The two contenders of the wizard's start, as raw.json names them.
WIZARD_OURS, WIZARD_PEER = "wizard-ours", "wizard-nsis-mui"
