// The short progress of the windowed uninstall: a 300x150 message in the look of the setup program's small dialogs,
// with a caption and a bar. It starts the removal worker when it opens and closes itself when the worker is done;
// it has no button, so the removal cannot be left half done from here.
#pragma once

#include "kit/dialog.h"
#include "kit/handles.h"
#include "skin/surface.h"
#include "uninstall/removal.h"

class CUninstallDlg : public kit::CDialogImpl<CUninstallDlg> {
 public:
  enum { IDD = 133 };
  enum Result { kWorkerDone = 1, kNoWorker = 2 };

  explicit CUninstallDlg(UninstallJob& job) : m_job(job) {}

  BEGIN_MSG_MAP(CUninstallDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  void BuildBackground();
  void DrawBar(int filled);

  UninstallJob& m_job;
  UniqueHandle m_worker;
  MemorySurface m_background;
  int m_nFilled = -1;
};
