#include "kit/message_loop.h"

namespace kit {

CAppModule _Module;

namespace {

template <class P>
BOOL Remove(kit::List<P*>& list, P* item) {
  for (P*& entry : list) {
    if (entry != item) continue;
    list.erase(&entry);
    return TRUE;
  }
  return FALSE;
}

bool IsIdleMessage(const MSG& msg) {
  // Mouse moves and caret blinks would keep the idle handlers running for nothing.
  return msg.message != WM_MOUSEMOVE && msg.message != WM_NCMOUSEMOVE && msg.message != WM_PAINT &&
         msg.message != 0x0118 /* WM_SYSTIMER */;
}

}  // namespace

BOOL CMessageLoop::AddMessageFilter(CMessageFilter* filter) {
  m_filters.push_back(filter);
  return TRUE;
}
BOOL CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) { return Remove(m_filters, filter); }
BOOL CMessageLoop::AddIdleHandler(CIdleHandler* handler) {
  m_idleHandlers.push_back(handler);
  return TRUE;
}
BOOL CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) { return Remove(m_idleHandlers, handler); }

BOOL CMessageLoop::PreTranslateMessage(MSG* msg) {
  // Newest filter first; a copy, since a filter may remove itself.
  const kit::List<CMessageFilter*> filters = m_filters;
  for (std::size_t i = filters.size(); i-- > 0;) {
    if (filters[i]->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

void CMessageLoop::RunIdleHandlers() {
  const kit::List<CIdleHandler*> handlers = m_idleHandlers;
  for (CIdleHandler* handler : handlers) handler->OnIdle();
}

int CMessageLoop::Run() {
  MSG msg = {};
  bool idle = true;
  for (;;) {
    while (idle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      RunIdleHandlers();
      idle = false;
    }
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) continue;  // an invalid window handle in a filter: keep the loop alive
    if (!got) break;          // WM_QUIT
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (IsIdleMessage(msg)) idle = true;
  }
  return static_cast<int>(msg.wParam);
}

HRESULT CAppModule::Init(HINSTANCE instance) {
  m_hInstance = instance;
  if (!m_bInitialized) {
    InitializeCriticalSection(&m_lock);
    m_bInitialized = true;
  }
  return S_OK;
}

void CAppModule::Term() {
  if (!m_bInitialized) return;
  EnterCriticalSection(&m_lock);
  m_loops.clear();
  LeaveCriticalSection(&m_lock);
  DeleteCriticalSection(&m_lock);
  m_bInitialized = false;
}

BOOL CAppModule::AddMessageLoop(CMessageLoop* loop) {
  if (!m_bInitialized) return FALSE;
  EnterCriticalSection(&m_lock);
  const bool added = FindLoop(GetCurrentThreadId()) == nullptr;
  if (added) m_loops.push_back({GetCurrentThreadId(), loop});
  LeaveCriticalSection(&m_lock);
  return added;
}

BOOL CAppModule::RemoveMessageLoop() {
  if (!m_bInitialized) return FALSE;
  EnterCriticalSection(&m_lock);
  ThreadLoop* entry = FindLoop(GetCurrentThreadId());
  const bool removed = entry != nullptr;
  if (removed) m_loops.erase(entry);
  LeaveCriticalSection(&m_lock);
  return removed;
}

CAppModule::ThreadLoop* CAppModule::FindLoop(DWORD threadId) {
  for (ThreadLoop& entry : m_loops) {
    if (entry.thread == threadId) return &entry;
  }
  return nullptr;
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) {
  if (!m_bInitialized) return nullptr;
  EnterCriticalSection(&m_lock);
  const ThreadLoop* entry = FindLoop(threadId);
  CMessageLoop* loop = entry != nullptr ? entry->loop : nullptr;
  LeaveCriticalSection(&m_lock);
  return loop;
}

}  // namespace kit
