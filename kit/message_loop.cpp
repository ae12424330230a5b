#include "kit/message_loop.h"

#include <algorithm>

namespace kit {

CAppModule _Module;

namespace {

template <class P>
BOOL Remove(std::vector<P*>& list, P* item) {
  const auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return FALSE;
  list.erase(it);
  return TRUE;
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
  const std::vector<CMessageFilter*> filters = m_filters;
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    if ((*it)->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

void CMessageLoop::RunIdleHandlers() {
  const std::vector<CIdleHandler*> handlers = m_idleHandlers;
  for (CIdleHandler* handler : handlers) handler->OnIdle();
}

int CMessageLoop::Run() {
  MSG msg = {};
  bool idle = true;
  for (;;) {
    // Peeking leaves the message queued. After one idle pass the flag drops, and GetMessageW
    // blocks until something arrives.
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
  const bool added = m_loops.emplace(GetCurrentThreadId(), loop).second;
  LeaveCriticalSection(&m_lock);
  return added;
}

BOOL CAppModule::RemoveMessageLoop() {
  if (!m_bInitialized) return FALSE;
  EnterCriticalSection(&m_lock);
  const bool removed = m_loops.erase(GetCurrentThreadId()) != 0;
  LeaveCriticalSection(&m_lock);
  return removed;
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) {
  if (!m_bInitialized) return nullptr;
  EnterCriticalSection(&m_lock);
  const auto it = m_loops.find(threadId);
  CMessageLoop* loop = it == m_loops.end() ? nullptr : it->second;
  LeaveCriticalSection(&m_lock);
  return loop;
}

}  // namespace kit
