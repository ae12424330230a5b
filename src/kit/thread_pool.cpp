#include "kit/thread_pool.h"

#include <windows.h>

namespace kit {

namespace {

void TakeItems(ThreadPool::Batch& batch) {
  for (;;) {
    const LONG item = InterlockedIncrement(&batch.next) - 1;
    if (item >= batch.items) return;
    (*batch.work)(static_cast<int>(item));
  }
}

DWORD WINAPI HelperThread(LPVOID parameter) {
  ThreadPool::Batch& batch = *static_cast<ThreadPool::Batch*>(parameter);
  WaitForSingleObject(batch.ready, INFINITE);
  if (batch.work == nullptr) return 0;
  TakeItems(batch);
  if (InterlockedDecrement(&batch.busy) == 0) SetEvent(batch.done);
  return 0;
}

}  // namespace

ThreadPool::ThreadPool(int threads) {
  if (threads > kMostThreads) threads = kMostThreads;
  if (threads <= 1) return;
  m_ready.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  m_done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // Without the events no helper could be told of the batch: the calling thread does it all.
  if (!m_ready || !m_done) return;
  m_batch.ready = m_ready.get();
  m_batch.done = m_done.get();
  for (int i = 1; i < threads; ++i) {
    DWORD threadId = 0;
    m_helpers[m_nHelpers].reset(CreateThread(nullptr, 0, HelperThread, &m_batch, 0, &threadId));
    if (m_helpers[m_nHelpers]) ++m_nHelpers;
  }
}

ThreadPool::~ThreadPool() {
  Release();
  HANDLE helpers[kMostThreads];
  for (int i = 0; i < m_nHelpers; ++i) helpers[i] = m_helpers[i].get();
  if (m_nHelpers > 0) WaitForMultipleObjects(static_cast<DWORD>(m_nHelpers), helpers, TRUE, INFINITE);
}

void ThreadPool::Release() {
  if (m_bReleased) return;
  m_bReleased = true;
  if (m_batch.ready != nullptr) SetEvent(m_batch.ready);
}

void ThreadPool::Run(int items, FunctionRef<void(int)> work) {
  if (items <= 0) return;
  if (m_bReleased) {
    for (int item = 0; item < items; ++item) work(item);
    return;
  }
  m_batch.work = &work;
  m_batch.items = items;
  m_batch.next = 0;
  m_batch.busy = m_nHelpers;
  Release();
  TakeItems(m_batch);
  if (m_nHelpers > 0) WaitForSingleObject(m_batch.done, INFINITE);
}

void RunOnThreads(int threads, int items, FunctionRef<void(int)> work) {
  if (items <= 0) return;
  ThreadPool pool(threads < items ? threads : items);
  pool.Run(items, work);
}

}  // namespace kit
