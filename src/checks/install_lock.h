// One installation at a time on this machine, whatever the mode: a silent run holds the lock from before its start
// report to its end, the wizard from its commit to its end. Two installations at once would both send their
// install report, interleave the log and write the same files.
#pragma once

// True when this process holds the lock, taken now or before; false when another process holds it. A lock that
// cannot be made at all counts as taken: the guard's own failure never refuses an installation.
bool TakeInstallLock();
