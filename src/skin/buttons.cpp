/*
 * Draws the clickable elements into memory surfaces when they are created and turns their presses
 * into a message posted to the parent. Each Create stores size and id, makes the window and then
 * calls BuildFrames, which needs the window; after that Paint only copies a finished surface and
 * adds the focus mark. Mouse, keyboard and accessibility presses all end in PostClickNotification,
 * and the check box toggles before it posts, so the parent finds the new state.
 */
#include "skin/buttons.h"

#include <cwchar>

#include "resources/resource.h"

namespace {

void SetHandCursor() { SetCursor(LoadCursorW(nullptr, IDC_HAND)); }

}  // namespace

void PostClickNotification(HWND control, int id) {
  // Posted and not sent, so the control's own handler has returned before the parent reacts.
  // lParam holds the id where a real WM_LBUTTONUP holds the mouse position: id 7 arrives as lParam
  // 7.
  PostMessageA(GetParent(control), WM_LBUTTONUP, 0, static_cast<LPARAM>(id));
}

// ---- CPngButton ---------------------------------------------------------------------------------------------

HWND CPngButton::Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id,
                        int pngId) {
  m_nPngId = pngId;
  m_nId = id;
  m_nWidth = rect.right - rect.left;
  m_nHeight = rect.bottom - rect.top;
  HWND hWnd = CStaticWindowImpl::Create(parent, rect, name, style, exStyle, static_cast<UINT>(id),
                                        reinterpret_cast<LPVOID>(static_cast<INT_PTR>(pngId)));
  // Without a window there is nothing to build; the caller gets null.
  if (hWnd == nullptr) return nullptr;
  BuildFrames();
  m_track.cbSize = sizeof m_track;
  m_track.dwFlags = TME_HOVER | TME_LEAVE;
  m_track.hwndTrack = hWnd;
  // One millisecond, so that the hover look appears practically as soon as the mouse rests on the
  // button.
  m_track.dwHoverTime = 1;
  m_nFrame = 0;
  return hWnd;
}

// Frame 0 is the normal look, frame 1 the look under the mouse. White pixels are left out when
// painting, so what the image does not cover stays transparent.
void CPngButton::BuildFrames() {
  for (MemorySurface& frame : m_frames) {
    frame.CreateFor(m_hWnd, m_nWidth, m_nHeight);
    frame.Fill(kSkinWhite);
  }
  kit::CImage strip;
  LoadPngResource(&strip, m_nPngId);
  if (strip.IsNull()) return;  // an invisible, still clickable button
  // Blending with per-pixel alpha expects colours already multiplied by their alpha.
  PremultiplyAlpha(strip);
  strip.AlphaBlend(m_frames[0].DC(), 0, 0, m_nWidth, m_nHeight, 0, 0, m_nWidth, m_nHeight);
  // The strip holds both looks side by side, each as wide as the button: at width 80, frame 0
  // takes columns 0 to 79 and frame 1 columns 80 to 159.
  strip.AlphaBlend(m_frames[1].DC(), 0, 0, m_nWidth, m_nHeight, m_nWidth, 0, m_nWidth, m_nHeight);
}

void CPngButton::ShowFrame(int frame) {
  m_nFrame = frame;
  // Paints at once instead of waiting for a WM_PAINT.
  Paint(false);
}

void CPngButton::Paint(bool inPaint) {
  const RECT mark = {0, 0, m_nWidth, m_nHeight};
  PaintSurfaceToWindow(m_hWnd, m_frames[m_nFrame], true, inPaint, ShowsFocusMark() ? &mark : nullptr);
}

void CPngButton::Press() { PostClickNotification(m_hWnd, m_nId); }

bool PressOnEnter(WPARAM wParam, CPngButton& answer) {
  // The low word is the command id, the high word the notification code. BN_CLICKED is 0, so plain
  // IDOK passes, while an accelerator, with 1 in the high word, does not.
  if (LOWORD(wParam) != IDOK || HIWORD(wParam) != BN_CLICKED) return false;
  answer.Press();
  return true;
}

AccessibleDescription CPngButton::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::Button);
  description.facts.isDefault = IsDefault();
  // The words are part of the image, so the name is looked up by the image id.
  description.name = SkinImageWords(m_nPngId);
  return description;
}

bool CPngButton::DoAccessibleAction() {
  Press();
  return true;
}

LRESULT CPngButton::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  Paint(true);
  return 0;
}

LRESULT CPngButton::OnMouseMove(UINT, WPARAM, LPARAM, BOOL&) {
  SetHandCursor();
  // Tracking ends once its message has been generated, so each move has to ask for it again.
  TrackMouseEvent(&m_track);
  return 0;
}

LRESULT CPngButton::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&) {
  // Going back to the normal look while the button is held makes the press visible; the release
  // shows the hover look again.
  ShowFrame(0);
  return 0;
}

LRESULT CPngButton::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
  ShowFrame(1);
  PostClickNotification(m_hWnd, m_nId);
  return 0;
}

LRESULT CPngButton::OnMouseHover(UINT, WPARAM, LPARAM, BOOL&) {
  ShowFrame(1);
  return 0;
}

LRESULT CPngButton::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&) {
  ShowFrame(0);
  return 0;
}

// ---- CCheckButton -------------------------------------------------------------------------------------------

HWND CCheckButton::Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id,
                          const wchar_t* label) {
  m_nId = id;
  m_nWidth = rect.right - rect.left;
  m_nHeight = rect.bottom - rect.top;
  HWND hWnd =
      CStaticWindowImpl::Create(parent, rect, name, style, exStyle, static_cast<UINT>(id), const_cast<wchar_t*>(label));
  if (hWnd == nullptr) return nullptr;
  // A null label becomes an empty text, so BuildFrames can measure and draw it.
  m_strLabel = label != nullptr ? label : L"";
  BuildFrames(m_strLabel.c_str());
  // The box starts out checked.
  m_nState = 1;
  return hWnd;
}

void CCheckButton::BuildFrames(const wchar_t* label) {
  for (MemorySurface& frame : m_frames) {
    frame.CreateFor(m_hWnd, m_nWidth, m_nHeight);
    frame.Fill(kSkinWhite);
  }
  kit::CImage box;
  LoadPngResource(&box, IDB_CHECK_BOX);
  if (!box.IsNull()) {
    box.AlphaBlend(m_frames[0].DC(), 0, 1, 13, 13, 0, 0, 13, 13);
    // The image holds two boxes of 13 by 13 pixels, unchecked at column 0 and checked at column
    // 13. The label starts at 17, which leaves a gap of 4.
    box.AlphaBlend(m_frames[1].DC(), 0, 1, 13, 13, 13, 0, 13, 13);
  }
  const UniqueFont font = CreateSkinFont(12);
  const int length = static_cast<int>(std::wcslen(label));
  for (MemorySurface& frame : m_frames) {
    const SelectionScope selected(frame.DC(), font.get());
    TextOutW(frame.DC(), 17, 0, label, length);
  }
  SIZE extent = {};
  // Both frames carry the same label, so measuring one is enough. Without a valid surface the
  // extent stays zero and the mark shrinks to a narrow strip.
  if (m_frames[0].IsValid()) {
    const SelectionScope selected(m_frames[0].DC(), font.get());
    GetTextExtentPoint32W(m_frames[0].DC(), label, length, &extent);
  }
  // The mark leaves 2 pixels on each side of the label and stops at the window's edge: a label 100
  // wide gives 15 to 119, or 15 to 110 in a window 110 wide.
  const int right = 17 + extent.cx + 2;
  m_rcFocusMark = RECT{15, 0, right < m_nWidth ? right : m_nWidth, m_nHeight};
}

void CCheckButton::Paint(bool inPaint) {
  PaintSurfaceToWindow(m_hWnd, m_frames[m_nState], true, inPaint, ShowsFocusMark() ? &m_rcFocusMark : nullptr);
}

void CCheckButton::Press() {
  // Swaps 1 and 0. The state changes before the three calls below, since the picture, a listening
  // program and the parent all go by it.
  m_nState = 1 - (m_nState % 2);
  Paint(false);
  NotifyAccessibleState(m_hWnd);
  PostClickNotification(m_hWnd, m_nId);
}

AccessibleDescription CCheckButton::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::CheckBox);
  // Read at the moment of the question, so a program that asks after the state notification gets
  // the new value.
  description.facts.checked = IsChecked();
  description.name = m_strLabel;
  return description;
}

bool CCheckButton::DoAccessibleAction() {
  Press();
  return true;
}

LRESULT CCheckButton::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  Paint(true);
  return 0;
}

LRESULT CCheckButton::OnMouseMove(UINT, WPARAM, LPARAM, BOOL&) {
  SetHandCursor();
  return 0;
}

LRESULT CCheckButton::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
  Press();
  return 0;
}

// ---- CTextButton --------------------------------------------------------------------------------------------

HWND CTextButton::Create(HWND parent, const RECT& rect, const wchar_t* name, DWORD style, DWORD exStyle, int id,
                         const wchar_t* words, LPVOID createParam) {
  m_nId = id;
  // Stored before BuildFrames draws them; null becomes an empty text.
  m_strWords = words != nullptr ? words : L"";
  m_nWidth = rect.right - rect.left;
  m_nHeight = rect.bottom - rect.top;
  HWND hWnd = CStaticWindowImpl::Create(parent, rect, name, style, exStyle, static_cast<UINT>(id), createParam);
  if (hWnd == nullptr) return nullptr;
  BuildFrames();
  return hWnd;
}

void CTextButton::BuildFrames() {
  m_surface.CreateFor(m_hWnd, m_nWidth, m_nHeight);
  m_surface.Fill(kSkinWhite);
  const UniqueFont font = CreateSkinFont(12, true);
  // Declared after the font, so it ends first and the font is not released while this scope still
  // uses it.
  const SelectionScope selected(m_surface.DC(), font.get());
  SetTextColor(m_surface.DC(), RGB(30, 150, 255));
  // The link reads its words, whatever its window name.
  const int length = static_cast<int>(m_strWords.size());
  TextOutW(m_surface.DC(), 0, 0, m_strWords.c_str(), length);
  SIZE extent = {};
  // Measured while the same font is selected, so that the width matches the words as drawn.
  GetTextExtentPoint32W(m_surface.DC(), m_strWords.c_str(), length, &extent);
  // Words 60 wide give a mark that ends at 62; in a window only 50 wide it ends at 50.
  const int right = extent.cx + 2;
  m_rcFocusMark = RECT{0, 0, right < m_nWidth ? right : m_nWidth, m_nHeight};
}

void CTextButton::Paint(bool inPaint) {
  PaintSurfaceToWindow(m_hWnd, m_surface, true, inPaint, ShowsFocusMark() ? &m_rcFocusMark : nullptr);
}

void CTextButton::Press() { PostClickNotification(m_hWnd, m_nId); }

AccessibleDescription CTextButton::DescribeForAccessibility() {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, AccessibleKind::Link);
  description.name = m_strWords;
  return description;
}

bool CTextButton::DoAccessibleAction() {
  Press();
  return true;
}

LRESULT CTextButton::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  Paint(true);
  return 0;
}

LRESULT CTextButton::OnMouseMove(UINT, WPARAM, LPARAM, BOOL&) {
  SetHandCursor();
  return 0;
}

LRESULT CTextButton::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&) {
  // The link has a single look, so a press only repaints it.
  Paint(false);
  return 0;
}

LRESULT CTextButton::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
  Paint(false);
  Press();
  return 0;
}
