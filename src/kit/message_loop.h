// The message loop of a UI thread with pre-translation filters and idle handlers, and the module object that
// keeps one loop per thread.
#pragma once

#include <windows.h>

#include "kit/list.h"

namespace kit {

class CMessageFilter {
 public:
  virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;

 protected:
  ~CMessageFilter() = default;
};

class CIdleHandler {
 public:
  virtual BOOL OnIdle() = 0;

 protected:
  ~CIdleHandler() = default;
};

class CMessageLoop {
 public:
  BOOL AddMessageFilter(CMessageFilter* filter);
  BOOL RemoveMessageFilter(CMessageFilter* filter);
  BOOL AddIdleHandler(CIdleHandler* handler);
  BOOL RemoveIdleHandler(CIdleHandler* handler);

  // Runs until WM_QUIT; returns its wParam.
  int Run();

 private:
  BOOL PreTranslateMessage(MSG* msg);
  void RunIdleHandlers();

  kit::List<CMessageFilter*> m_filters;
  kit::List<CIdleHandler*> m_idleHandlers;
};

class CAppModule {
 public:
  HRESULT Init(HINSTANCE instance);
  void Term();
  HINSTANCE GetModuleInstance() const { return m_hInstance; }

  BOOL AddMessageLoop(CMessageLoop* loop);  // for the calling thread
  BOOL RemoveMessageLoop();
  CMessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId());

 private:
  HINSTANCE m_hInstance = nullptr;
  CRITICAL_SECTION m_lock;
  bool m_bInitialized = false;
  // One loop per thread; a program has at most a few user-interface threads.
  struct ThreadLoop {
    DWORD thread;
    CMessageLoop* loop;
  };
  ThreadLoop* FindLoop(DWORD threadId);  // under m_lock

  kit::List<ThreadLoop> m_loops;
};

// The program's module object.
extern CAppModule _Module;

// The least of the update-UI helper that the welcome page needs: it registers its window as a child-window
// container and declares no update entries.
template <class T>
class CUpdateUI {
 public:
  BOOL UIAddChildWindowContainer(HWND hWnd) {
    m_hContainer = hWnd;
    return TRUE;
  }
  BOOL UIUpdateChildWindows() { return TRUE; }

 protected:
  HWND m_hContainer = nullptr;
};

}  // namespace kit
