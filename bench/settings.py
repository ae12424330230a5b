"""What bench.py measures against and report.py judges by: the program's prescribed waits, the goals, and the keys
of the wizard's contenders. Both import this module; neither imports the other's figures."""

# The setup program's own waits, which no faster code can remove.
PAUSE_MS = 1000          # the prescribed pause before extraction
RECORD_PAUSE_MS = 200    # the prescribed pause of the record writer
POLL_MS = 1000           # the silent mode's main thread looks at the completion flag once a second

GOAL_INSTALL_RATIO = 0.8
GOAL_THROUGHPUT_RATIO = 0.9
GOAL_MEMORY_GROWTH = 0.05
GOAL_OVERHEAD_BYTES = 256 * 1024

# The two contenders of the wizard's start, as raw.json names them.
WIZARD_OURS, WIZARD_PEER = "wizard-ours", "wizard-nsis-mui"
