// The small topmost notice that the installation is complete: fades in to 153 of 255, waits, fades out, starts
// the installed client and ends the process with exit code 0.
#pragma once

#include "engine/install_job.h"
#include "kit/dialog.h"
#include "resources/resource.h"
#include "skin/accessible.h"
#include "skin/frame.h"

class CFinishDlg : public kit::CDialogImpl<CFinishDlg>,
                   public CFrameBackground<CFinishDlg>,
                   public CFrameFade<CFinishDlg, FadeKind::FinishIn, FadeKind::FinishOut>,
                   public CAccessibleWindow<CFinishDlg> {
 public:
  // Its background: the skin images it stands on and the words it draws on them (CFrameBackground).
  void ComposeBackground(HDC dc);
  enum { IDD = IDD_FINISH_DLG };
  using Fade = CFrameFade<CFinishDlg, FadeKind::FinishIn, FadeKind::FinishOut>;

  // The client it starts is the one job installed; the job stays until the process ends.
  explicit CFinishDlg(const InstallJob& job) : m_job(job) {}

  AccessibleDescription DescribeForAccessibility();
  bool DoAccessibleAction() { return false; }

  BEGIN_MSG_MAP(CFinishDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    CHAIN_MSG_MAP(CFrameBackground<CFinishDlg>)
    CHAIN_MSG_MAP(Fade)
    CHAIN_MSG_MAP(CAccessibleWindow<CFinishDlg>)
  END_MSG_MAP()

 private:
  friend Fade;

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
  void OnFadeEnd(UINT_PTR timer);

  const InstallJob& m_job;
};
