// The short progress of the windowed uninstall: a 300x150 message in the look of the setup program's small dialogs,
// with a caption and a bar. It starts the removal worker when it opens and closes itself when the worker is done;
// it has no button, so the removal cannot be left half done from here.
#pragma once

#include "kit/dialog.h"
#include "kit/handles.h"
#include "resources/resource.h"
#include "skin/frame.h"
#include "uninstall/removal.h"

class CUninstallDlg : public kit::CDialogImpl<CUninstallDlg>,
                      public CFrameBackground<CUninstallDlg>,
                      public CFrameDrag<CUninstallDlg> {
 public:
  enum { IDD = IDD_UNINSTALL_DLG };
  enum Result { kWorkerDone = 1, kNoWorker = 2 };

  explicit CUninstallDlg(UninstallJob& job) : m_job(job) {}

  // The uninstaller's titled background with the caption; the bar is drawn onto it as the worker goes on.
  void ComposeBackground(HDC reference);

  BEGIN_MSG_MAP(CUninstallDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    CHAIN_MSG_MAP(CFrameBackground<CUninstallDlg>)
    CHAIN_MSG_MAP(CFrameDrag<CUninstallDlg>)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  void DrawBar(int filled);

  UninstallJob& m_job;
  UniqueHandle m_worker;
  int m_nFilled = -1;
};
