#include "kit/thread_pool.h"

#include <windows.h>

#include "kit/handles.h"

namespace kit {

namespace {

constexpr int kMostThreads = 8;

struct Batch {
  FunctionRef<void(int)>* work;
  LONG items;
  volatile LONG next;
};

void TakeItems(Batch& batch) {
  for (;;) {
    const LONG item = InterlockedIncrement(&batch.next) - 1;
    if (item >= batch.items) return;
    (*batch.work)(static_cast<int>(item));
  }
}

DWORD WINAPI HelperThread(LPVOID parameter) {
  TakeItems(*static_cast<Batch*>(parameter));
  return 0;
}

}  // namespace

void RunOnThreads(int threads, int items, FunctionRef<void(int)> work) {
  if (items <= 0) return;
  Batch batch = {&work, items, 0};
  if (threads > kMostThreads) threads = kMostThreads;
  if (threads > items) threads = items;
  UniqueHandle helpers[kMostThreads];
  HANDLE waits[kMostThreads];
  int started = 0;
  for (int i = 1; i < threads; ++i) {
    DWORD threadId = 0;
    helpers[started].reset(CreateThread(nullptr, 0, HelperThread, &batch, 0, &threadId));
    if (helpers[started]) {
      waits[started] = helpers[started].get();
      ++started;
    }
  }
  TakeItems(batch);
  if (started > 0) WaitForMultipleObjects(static_cast<DWORD>(started), waits, TRUE, INFINITE);
}

}  // namespace kit
