// A few threads for one batch of independent work items. It knows nothing of what the items are: the caller says
// how many there are and what to do with item i.
#pragma once

#include "kit/function_ref.h"

namespace kit {

// Runs work(0) .. work(items - 1), each exactly once, on up to `threads` threads, the calling thread being one of
// them, and returns once every item has run. Items are handed out in index order, one at a time, to whichever thread
// is free; the order in which they end is not fixed. Where a thread cannot be started, the others do its share.
// work must be safe to call from several threads at once.
void RunOnThreads(int threads, int items, FunctionRef<void(int)> work);

}  // namespace kit
