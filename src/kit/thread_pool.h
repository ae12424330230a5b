// A few threads for one batch of independent work items. It knows nothing of what the items are: the caller says
// how many there are and what to do with item i.
#pragma once

#include "kit/function_ref.h"
#include "kit/handles.h"

namespace kit {

// Threads started ahead of their one batch: made while the caller still has other things to do (or waits), so that
// they are running, parked, when the work comes. Where a thread cannot be started, the others do its share.
class ThreadPool {
 public:
  static constexpr int kMostThreads = 8;

  // Up to `threads` threads in all, the calling thread of Run being one of them (so threads - 1 are started here).
  explicit ThreadPool(int threads);
  // Waits for the helpers' threads to end: they end after the batch, or at once when Run was never called.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Runs work(0) .. work(items - 1), each exactly once, on the calling thread and the helpers, and returns once every
  // item has run. Items are handed out in index order, one at a time, to whichever thread is free; the order in which
  // they end is not fixed. work must be safe to call from several threads at once. Once per pool: a second call
  // runs everything on the calling thread.
  void Run(int items, FunctionRef<void(int)> work);

  // What the helpers share: the batch, once there (no work: there is none), the event that tells them, and the
  // count of helpers still at it, the last of which tells the caller (waiting for the threads to end would also wait
  // for every library's farewell to each of them).
  struct Batch {
    FunctionRef<void(int)>* work;
    long items;
    volatile long next;
    HANDLE ready;  // the pool's two events, while it has both
    HANDLE done;
    volatile long busy;
  };

 private:
  void Release();

  UniqueHandle m_ready;  // manual-reset events
  UniqueHandle m_done;
  UniqueHandle m_helpers[kMostThreads];
  Batch m_batch = {nullptr, 0, 0, nullptr, nullptr, 0};
  int m_nHelpers = 0;
  bool m_bReleased = false;
};

// One batch on up to `threads` threads started for it: ThreadPool(threads).Run(items, work), with no more threads than
// items.
void RunOnThreads(int threads, int items, FunctionRef<void(int)> work);

}  // namespace kit
