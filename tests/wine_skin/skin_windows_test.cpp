// The skinned controls as the accessibility services see them, in their own process, against Wine's real oleacc:
// each names itself in the words it shows, with its role, state and default action; the default action does what a
// click does; an object that an assistive program still holds after its control is gone answers with an error. And
// what Wine's own annotation service (IAccPropServices), the alternative to our objects, does: it is measured and
// printed, not required. Needs a display (run_program.py --display).
#include <windows.h>

#include <initguid.h>
#include <oleacc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "kit/handles.h"
#include "resources/resource.h"
#include "setup/interface_texts.h"
#include "skin/buttons.h"
#include "skin/frame.h"
#include "skin/statics.h"
#include "tests/wine_common/check.h"

namespace {

// A length of -1 makes both calls count the closing null: "42%" measures as 4 bytes, is converted
// with its null and is cut back to 3. If measuring fails, n is 0 and the one-byte string is cut to
// an empty one.
std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

// MSAA calls take a child id beside the object; CHILDID_SELF asks about the object itself. The
// VARIANT holds a plain integer, so nobody has to clear it.
VARIANT Self() {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = CHILDID_SELF;
  return child;
}

// What an assistive program reads about one window.
struct Answers {
  // Stays a failure until the object is fetched. The other fields keep their empty or zero
  // defaults when their own call fails, so a refused property looks the same as an empty one.
  HRESULT object = E_FAIL;
  std::wstring name, value, action;
  long role = 0;
  long state = 0;
};

// Takes over the string and frees it, so the caller must not use the BSTR again. Null and empty
// both come back as an empty string.
std::wstring TakeBstr(BSTR text) {
  std::wstring out = text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

// Reads through the system's accessibility entry point instead of the control's class, so the same
// function serves skinned controls and a standard STATIC.
Answers Read(HWND window) {
  Answers answers;
  ComPtr<IAccessible> acc;
  answers.object =
      AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, acc.put_void());
  if (FAILED(answers.object) || !acc) return answers;
  BSTR text = nullptr;
  if (SUCCEEDED(acc->get_accName(Self(), &text))) answers.name = TakeBstr(text);
  // The old pointer was freed by TakeBstr but is still in the variable. Without the reset, a call
  // that succeeds without writing a string would have it freed a second time.
  text = nullptr;
  if (SUCCEEDED(acc->get_accValue(Self(), &text))) answers.value = TakeBstr(text);
  text = nullptr;
  if (SUCCEEDED(acc->get_accDefaultAction(Self(), &text))) answers.action = TakeBstr(text);
  VARIANT number;
  VariantInit(&number);
  // A role may legally come back as a string; lVal means something only when the type is VT_I4,
  // otherwise the role stays 0.
  if (SUCCEEDED(acc->get_accRole(Self(), &number)) && number.vt == VT_I4) answers.role = number.lVal;
  VariantInit(&number);
  if (SUCCEEDED(acc->get_accState(Self(), &number)) && number.vt == VT_I4) answers.state = number.lVal;
  return answers;
}

// A plain top-level window for the controls, as a page would be.
HWND CreateHost() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VeloraSkinHost";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"VeloraSkinHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 550, 400, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// The click notification the control posted to the host, if any: its control id, or 0.
int TakeClickNotification(HWND host) {
  MSG msg;
  int id = 0;
  // Nothing dispatches messages during these tests, so a posted notification waits in the queue
  // until this loop removes it. The loop empties the queue of button-up messages: with several
  // notifications the last id wins, and one with a nonzero wParam is dropped.
  while (PeekMessageW(&msg, host, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)) {
    if (msg.wParam == 0) id = static_cast<int>(msg.lParam);
  }
  return id;
}

void ControlsNameThemselves(HWND host) {
  check::Group("ControlsNameThemselves");
  CPngButton button;
  button.Create(host, RECT{300, 170, 504, 236}, L"PngButton", kButtonStyle, 0, 2000, IDB_QUICK_INSTALL_BUTTON);
  button.SetDefault(true);
  CPngButton hidden;
  hidden.Create(host, RECT{480, 13, 510, 33}, L"minisizeButton", WS_CHILD | SS_NOTIFY, 0, 2001, IDB_MINIMISE_BUTTON);
  CCheckButton box;
  box.Create(host, RECT{300, 250, 390, 265}, L"checkButton", kButtonStyle, 0, 2004, L"已阅读并同意");
  CTextButton link;
  link.Create(host, RECT{395, 249, 450, 265}, L"protocol", kButtonStyle, 0, 2005, L"许可协议");
  CAlphaImage logo;
  logo.Create(host, RECT{13, 13, 233, 48}, L"LOGO", kControlStyle, 0, kPictureId, IDB_LOGO);
  CNormalImage cap;
  cap.Create(host, RECT{519, 341, 524, 354}, L"progress", WS_CHILD, 0, kPictureId, IDB_BAR_END);
  CPercentStatic percent;
  percent.Create(host, RECT{25, 270, 82, 310}, L"percentStatic", kControlStyle, 0, 0);
  percent.SetAccessibleName(kInstallingCaption);
  percent.SetPercent(42);

  const struct {
    const char* what;
    HWND window;
    const wchar_t* name;
    long role;
    long state;
    const wchar_t* value;
    const wchar_t* action;
  } cases[] = {
      {"button", button, L"一键安装", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_DEFAULT, L"",
       L"按下"},
      {"hidden button", hidden, L"最小化", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_INVISIBLE, L"",
       L"按下"},
      {"check box", box, L"已阅读并同意", ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_CHECKED, L"",
       L"取消勾选"},
      {"link", link, L"许可协议", ROLE_SYSTEM_LINK, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_LINKED, L"", L"跳转"},
      {"logo", logo, L"Velora 网游加速器", ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY, L"", L""},
      {"bar end", cap, L"", ROLE_SYSTEM_GRAPHIC, STATE_SYSTEM_READONLY | STATE_SYSTEM_INVISIBLE, L"", L""},
      {"percentage", percent, L"正在为您安装Velora", ROLE_SYSTEM_PROGRESSBAR, STATE_SYSTEM_READONLY, L"42%", L""},
  };
  for (const auto& c : cases) {
    const Answers got = Read(c.window);
    const std::string detail = std::string(c.what) + ": hr " + std::to_string(got.object) + ", name " + Utf8(got.name) +
                               ", role " + std::to_string(got.role) + ", state " + std::to_string(got.state) +
                               ", value " + Utf8(got.value) + ", action " + Utf8(got.action);
    CHECK_THAT(SUCCEEDED(got.object), detail);
    CHECK_THAT(got.name == c.name, detail);
    CHECK_THAT(got.role == c.role, detail);
    CHECK_THAT(got.state == c.state, detail);
    CHECK_THAT(got.value == c.value, detail);
    CHECK_THAT(got.action == c.action, detail);
  }
  // The window names the program and its tests rely on stay as they were.
  wchar_t text[64] = L"";
  GetWindowTextW(button, text, 64);
  CHECK(std::wstring(text) == L"PngButton");
}

void DefaultActionsDoWhatAClickDoes(HWND host) {
  check::Group("DefaultActionsDoWhatAClickDoes");
  CPngButton button;
  button.Create(host, RECT{300, 170, 504, 236}, L"PngButton", kButtonStyle, 0, 2000, IDB_QUICK_INSTALL_BUTTON);
  CCheckButton box;
  box.Create(host, RECT{300, 250, 390, 265}, L"checkButton", kButtonStyle, 0, 2004, L"已阅读并同意");
  // Clears out anything posted while the controls were created, so that the ids taken below can
  // come only from the default actions.
  TakeClickNotification(host);

  ComPtr<IAccessible> acc;
  CHECK(SUCCEEDED(AccessibleObjectFromWindow(box, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, acc.put_void())));
  if (acc) {
    CHECK(acc->accDoDefaultAction(Self()) == S_OK);
    // The box started checked, so one action must clear it, post its id 2004 and turn the offered
    // action round to ticking, with the checked flag gone from the state.
    CHECK(!box.IsChecked());
    CHECK(TakeClickNotification(host) == 2004);
    const Answers cleared = Read(box);
    CHECK(cleared.state == STATE_SYSTEM_FOCUSABLE && cleared.action == L"勾选");
  }
  ComPtr<IAccessible> pressed;
  CHECK(SUCCEEDED(
      AccessibleObjectFromWindow(button, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, pressed.put_void())));
  if (pressed) {
    CHECK(pressed->accDoDefaultAction(Self()) == S_OK);
    // The box's notification was already taken above, so 2000 here can come only from this button.
    CHECK(TakeClickNotification(host) == 2000);
  }
}

void ObjectsOutliveTheirControlsSafely(HWND host) {
  check::Group("ObjectsOutliveTheirControlsSafely");
  ComPtr<IAccessible> held;
  {
    // Owned by the inner block, while the accessible object is held outside it: the button is
    // destroyed at the closing brace and the reference lives on.
    auto button = std::make_unique<CPngButton>();
    button->Create(host, RECT{0, 0, 30, 20}, L"closeButton", kButtonStyle, 0, 2002, IDB_CLOSE_BUTTON);
    CHECK(SUCCEEDED(
        AccessibleObjectFromWindow(*button, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, held.put_void())));
  }
  // The failed check above has already been counted; going on would call through a null pointer.
  if (!held) return;
  BSTR name = nullptr;
  const HRESULT hr = held->get_accName(Self(), &name);
  // Failing is not enough: the call must also leave the string null, so that a caller gets nothing
  // to free.
  CHECK_THAT(FAILED(hr) && name == nullptr, "hr " + std::to_string(hr));
  CHECK(FAILED(held->accDoDefaultAction(Self())));
}

// The annotation service's class (oleacc.h declares it without defining it).
const CLSID kAccPropServices = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};

// Wine's IAccPropServices: whether it can name a window at all. Printed for the record; the program does not use it.
void MeasureTheAnnotationService(HWND host) {
  check::Group("MeasureTheAnnotationService");
  HWND plain = CreateWindowExW(0, L"STATIC", L"PngButton", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, host, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  // Read before the service is asked, so that the printed line shows the name before and after the
  // attempt.
  const Answers before = Read(plain);
  ComPtr<IAccPropServices> service;
  const HRESULT created =
      CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices, service.put_void());
  // Keeps this value when the service could not be created, so the printed code has to be read
  // together with the creation result.
  HRESULT named = E_FAIL;
  if (service) {
    wchar_t name[] = L"一键安装";
    named = service->SetHwndPropStr(plain, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME, name);
  }
  const Answers after = Read(plain);
  std::printf(
      "MEASURED standard object of a STATIC: name \"%s\", role %ld; IAccPropServices: created 0x%08lx, "
      "SetHwndPropStr 0x%08lx, name afterwards \"%s\"\n",
      Utf8(before.name).c_str(), before.role, static_cast<unsigned long>(created), static_cast<unsigned long>(named),
      Utf8(after.name).c_str());
  std::fflush(stdout);
  // What the service did is only printed; the test requires just that the standard object could be
  // fetched.
  CHECK(SUCCEEDED(before.object));
  DestroyWindow(plain);
}

}  // namespace

int wmain() {
  // Declared first so that COM is ready before the first object is requested and ends after the
  // tests have released their pointers.
  ComScope com;
  HWND host = CreateHost();
  // Every test needs this parent window. Without it the run stops here, and the failed check makes
  // the exit code 1.
  if (!CHECK(host != nullptr)) return check::Summary();
  ControlsNameThemselves(host);
  DefaultActionsDoWhatAClickDoes(host);
  ObjectsOutliveTheirControlsSafely(host);
  MeasureTheAnnotationService(host);
  DestroyWindow(host);
  return check::Summary();
}
