// How work is shared out among a few threads: how many there are, and which item goes first. Plain C++, without
// <windows.h>, so that the decisions are tested natively; kit/thread_pool.h runs them.
#pragma once

#include <cstdint>

namespace kit {

// The threads that write many files at once on a machine with this many processors: at least 2, because creating
// and closing a file is mostly waiting for the system, which a second thread fills even on one processor; at most 4,
// beyond which the system's own bookkeeping, not the writers, sets the pace.
int WriterThreadCount(unsigned processors);

// order[0..count) = the indices of sizes, largest first; items of equal size keep their order. Handing out the large
// items first keeps one late large item from running alone at the end. Nothing is done for a count below 1.
void LargestFirst(const std::uint64_t* sizes, int count, int* order);

}  // namespace kit
