/*
 * Answers WM_GETOBJECT for a window's client area with a COM object that speaks for the window
 * itself and forwards the other questions to the object from CreateStdAccessibleObject.
 * AccessibleServer::Answer builds that object on the first request, keeps one reference and hands
 * it out through LresultFromObject. The object stores no answers: each question about the window
 * calls back through its AccessibleSource. Callers may hold references longer than the window
 * lives, so Disconnect first empties the object and only then drops the server's reference.
 * AccessibleSystemControl puts the same server behind a subclass procedure.
 */
#include "skin/accessible.h"

#include <oleacc.h>

#include <utility>

#include "kit/common_controls.h"
#include "kit/system_proc.h"

// The rules of skin/accessibility.h speak the platform's numbers.
static_assert(kRoleLink == ROLE_SYSTEM_LINK && kRoleDialog == ROLE_SYSTEM_DIALOG &&
                  kRoleGraphic == ROLE_SYSTEM_GRAPHIC && kRoleStaticText == ROLE_SYSTEM_STATICTEXT &&
                  kRoleText == ROLE_SYSTEM_TEXT && kRolePushButton == ROLE_SYSTEM_PUSHBUTTON &&
                  kRoleCheckButton == ROLE_SYSTEM_CHECKBUTTON && kRoleProgressBar == ROLE_SYSTEM_PROGRESSBAR,
              "roles");
// get_accState passes these bits out unchanged, so a number that differed would announce a wrong
// state; the build stops instead.
static_assert(kStateUnavailable == STATE_SYSTEM_UNAVAILABLE && kStateFocused == STATE_SYSTEM_FOCUSED &&
                  kStateChecked == STATE_SYSTEM_CHECKED && kStateReadOnly == STATE_SYSTEM_READONLY &&
                  kStateDefault == STATE_SYSTEM_DEFAULT && kStateInvisible == STATE_SYSTEM_INVISIBLE &&
                  kStateFocusable == STATE_SYSTEM_FOCUSABLE && kStateLinked == STATE_SYSTEM_LINKED,
              "states");

namespace {

// The few functions of oleacc.dll and oleaut32.dll the objects need, looked up once, the first time an assistive
// program asks; null when the libraries are missing.
struct AccessibilityLibrary {
  // decltype only takes the types from the platform headers and does not use the functions, so
  // these declarations create no import of either library.
  decltype(&::LresultFromObject) lresultFromObject = nullptr;
  decltype(&::CreateStdAccessibleObject) createStdAccessibleObject = nullptr;
  decltype(&::SysAllocStringLen) sysAllocStringLen = nullptr;
};

// The static is filled once, by the first caller, and a failed lookup is kept as well: it is not
// tried again in this process.
const AccessibilityLibrary* Library() {
  static const AccessibilityLibrary library = [] {
    AccessibilityLibrary found;
    // Leaving here keeps all three pointers null, which the test below turns into a null result.
    if (kit::LoadSystemLibrary(L"oleaut32.dll") == nullptr || kit::LoadSystemLibrary(L"oleacc.dll") == nullptr) {
      return found;
    }
    found.lresultFromObject = VELORA_SYSTEM_PROC(L"oleacc", LresultFromObject);
    found.createStdAccessibleObject = VELORA_SYSTEM_PROC(L"oleacc", CreateStdAccessibleObject);
    found.sysAllocStringLen = VELORA_SYSTEM_PROC(L"oleaut32", SysAllocStringLen);
    return found;
  }();
  // A partial set counts as none, so a caller with a non-null result can use each of the three
  // pointers without testing it.
  const bool complete = library.lresultFromObject != nullptr && library.createStdAccessibleObject != nullptr &&
                        library.sysAllocStringLen != nullptr;
  return complete ? &library : nullptr;
}

// The type is tested first because lVal means something only under VT_I4. A VARIANT of another
// type, even an empty one, is therefore not the window and goes to the standard object.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// A BSTR answer: S_FALSE with no string for an empty text, as the platform's objects answer.
HRESULT ReturnText(const kit::WideText& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // S_FALSE is a success code, so a caller must look at the null pointer to learn that there is no
  // text. The allocation below uses Library() without a test: an object exists only after Answer
  // has got a non-null library, and that result does not change.
  if (text.empty()) return S_FALSE;
  *out = Library()->sysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Writes only the type and the number, without clearing what the VARIANT held: it is an output, so
// its earlier content counts as uninitialized.
HRESULT ReturnNumber(long number, VARIANT* out) {
  if (out == nullptr) return E_POINTER;
  out->vt = VT_I4;
  out->lVal = number;
  return S_OK;
}

}  // namespace

// The accessible object of one window. It lives on the window's thread (an apartment of its own), answers the
// questions about the window itself (child CHILDID_SELF) from the window's description, and passes everything else on
// to the platform's standard object for the window.
class CAccessibleObject final : public IAccessible, public IOleWindow {
 public:
  // Takes over the caller's reference to `standard`, which may be null; the object then still
  // answers for the window itself, and forwarded questions get E_NOTIMPL.
  CAccessibleObject(HWND window, const AccessibleSource& source, IAccessible* standard)
      : m_hWnd(window), m_source(source), m_pStandard(standard) {}
  CAccessibleObject(const CAccessibleObject&) = delete;
  CAccessibleObject& operator=(const CAccessibleObject&) = delete;

  // The window is going: from now on every question is answered with RPC_E_DISCONNECTED, and the connections of other
  // processes are cut.
  void Detach() {
    // This sets describe to null, which is what Alive tests, so no later question reaches `self`,
    // whose control may soon be destroyed.
    m_source = AccessibleSource{};
    // Released now and not with the last outside reference, which another program may hold for
    // long.
    m_pStandard.reset();
    // IUnknown is a base of both interfaces, so the cast has to choose one; it is the same one
    // QueryInterface gives out as IUnknown.
    kit::CoDisconnectObject(static_cast<IAccessible*>(this), 0);
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // COM compares objects by their IUnknown pointer, so that request must give the same address
    // each time; IDispatch is a base of IAccessible and shares it.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
    } else if (riid == __uuidof(IOleWindow)) {
      *object = static_cast<IOleWindow*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // The pointer handed out carries its own reference, which the caller gives back with Release.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_nRefs)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count stays in a local because m_nRefs no longer exists once `delete this` has run.
    const LONG left = InterlockedDecrement(&m_nRefs);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch: assistive programs call IAccessible directly; answering through the standard object's type
  // information would give its answers, not ours, so there is none.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // A count of zero tells callers that there is no type information, in line with GetTypeInfo
    // below.
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible: the window itself.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // The questions about the window share this order. Another child goes to Standard, which makes
    // its own Alive test; for the window itself Alive must come before Describe, which calls
    // through a pointer that Detach sets to null.
    if (!IsSelf(child)) return Standard([&](IAccessible* s) { return s->get_accName(child, name); });
    if (!Alive()) return RPC_E_DISCONNECTED;
    return ReturnText(Describe().name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!IsSelf(child)) return Standard([&](IAccessible* s) { return s->get_accValue(child, value); });
    if (!Alive()) return RPC_E_DISCONNECTED;
    // A description whose value was left empty, as the skinned buttons leave it, gives S_FALSE and
    // a null string.
    return ReturnText(Describe().value, value);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child)) return Standard([&](IAccessible* s) { return s->get_accRole(child, role); });
    if (!Alive()) return RPC_E_DISCONNECTED;
    return ReturnNumber(AccessibleRole(Describe().facts.kind), role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!IsSelf(child)) return Standard([&](IAccessible* s) { return s->get_accState(child, state); });
    if (!Alive()) return RPC_E_DISCONNECTED;
    return ReturnNumber(AccessibleState(Describe().facts), state);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!IsSelf(child)) return Standard([&](IAccessible* s) { return s->get_accDefaultAction(child, action); });
    if (!Alive()) return RPC_E_DISCONNECTED;
    const wchar_t* words = AccessibleAction(Describe().facts);
    // A null from AccessibleAction means no action; it becomes an empty text, so that ReturnText
    // answers S_FALSE.
    return ReturnText(words != nullptr ? words : L"", action);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!IsSelf(child)) return Standard([&](IAccessible* s) { return s->accDoDefaultAction(child); });
    if (!Alive()) return RPC_E_DISCONNECTED;
    // The source reports false when there is no action to perform, and the caller then gets
    // DISP_E_MEMBERNOTFOUND. For the skinned buttons S_OK means that the click was posted, not
    // that the parent has handled it.
    return m_source.act(m_source.self) ? S_OK : DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!IsSelf(child)) {
      return Standard([&](IAccessible* s) { return s->accLocation(left, top, width, height, child); });
    }
    if (!Alive()) return RPC_E_DISCONNECTED;
    // All four pointers are tested before the first is written, so a failure leaves no half-filled
    // answer.
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    RECT rect = {};
    // The rectangle is in screen coordinates, as accLocation must answer, but with edges instead
    // of sizes: left 100, top 50, right 180, bottom 74 becomes 100, 50, width 80, height 24.
    if (!GetWindowRect(m_hWnd, &rect)) return E_FAIL;
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
  }

  // IAccessible: the rest is the platform's.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return Standard([&](IAccessible* s) { return s->get_accParent(parent); });
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return Standard([&](IAccessible* s) { return s->get_accChildCount(count); });
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** result) override {
    return Standard([&](IAccessible* s) { return s->get_accChild(child, result); });
  }
  // This and the next three questions are forwarded even when the child is the window itself:
  // AccessibleDescription has no field for them.
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return Standard([&](IAccessible* s) { return s->get_accDescription(child, description); });
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return Standard([&](IAccessible* s) { return s->get_accHelp(child, help); });
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return Standard([&](IAccessible* s) { return s->get_accHelpTopic(file, child, topic); });
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return Standard([&](IAccessible* s) { return s->get_accKeyboardShortcut(child, shortcut); });
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return Standard([&](IAccessible* s) { return s->get_accFocus(focus); });
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return Standard([&](IAccessible* s) { return s->get_accSelection(selection); });
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return Standard([&](IAccessible* s) { return s->accSelect(flags, child); });
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return Standard([&](IAccessible* s) { return s->accNavigate(direction, start, end); });
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return Standard([&](IAccessible* s) { return s->accHitTest(x, y, child); });
  }
  // Name and value cannot be set from outside; they come from the source alone.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  // IOleWindow: which window this is (WindowFromAccessibleObject).
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    // m_hWnd keeps its number after Detach, so the test is needed to keep a stale handle from
    // going out.
    if (!Alive()) return RPC_E_DISCONNECTED;
    *window = m_hWnd;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

 private:
  // Private, so that the object can end only through Release, when the last reference goes.
  ~CAccessibleObject() = default;

  // Covers both ways to go: Detach has emptied the source, or the window was destroyed first. Only
  // describe is tested, so whoever fills a source must set act as well.
  bool Alive() const { return m_source.describe != nullptr && IsWindow(m_hWnd); }
  AccessibleDescription Describe() const { return m_source.describe(m_source.self); }

  // Runs `call` on the standard object. The two errors differ: RPC_E_DISCONNECTED when the window
  // is gone, E_NOTIMPL when the platform gave no standard object.
  template <class Call>
  HRESULT Standard(Call call) {
    if (!Alive()) return RPC_E_DISCONNECTED;
    if (!m_pStandard) return E_NOTIMPL;
    return call(m_pStandard.get());
  }

  // Starts at 1 for the creator, so the pointer from `new` goes into AccessibleServer::m_pObject
  // without an AddRef.
  LONG m_nRefs = 1;
  HWND m_hWnd;
  AccessibleSource m_source;
  ComPtr<IAccessible> m_pStandard;  // one reference, or null when the platform gave none
};

// `source` counts only on the request that creates the object; later requests reuse the object
// with the source it was given then.
LRESULT AccessibleServer::Answer(HWND window, WPARAM wParam, LPARAM lParam, const AccessibleSource& source,
                                 bool& answered) {
  answered = false;
  // The object id is a 32-bit number and OBJID_CLIENT is negative, so only the low half of lParam
  // is compared; in a 64-bit process the upper half need not match.
  if (static_cast<LONG>(lParam) != OBJID_CLIENT) return 0;
  const AccessibilityLibrary* library = Library();
  if (library == nullptr) return 0;
  if (!m_pObject) {
    IAccessible* standard = nullptr;
    if (FAILED(library->createStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&standard)))) {
      // A failure here is not fatal: the object is made without a standard one and still gives
      // name, role and state.
      standard = nullptr;
    }
    m_pObject.reset(new CAccessibleObject(window, source, standard));
  }
  // Set before the call below, so that even an error code from LresultFromObject goes back as the
  // answer instead of the platform's own object.
  answered = true;
  // wParam must be the one that came with the message. The result carries its own reference, so
  // m_pObject keeps the one it has.
  return library->lresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(m_pObject.get()));
}

// Constructor and destructor are defined here because releasing m_pObject needs the full
// CAccessibleObject, which the header only declares.
AccessibleServer::AccessibleServer() = default;

AccessibleServer::~AccessibleServer() { Disconnect(); }

void AccessibleServer::Disconnect() {
  // Makes a second call harmless: WM_NCDESTROY and the destructor both end up here.
  if (!m_pObject) return;
  // The server's reference must outlast Detach, because cutting the outside connections can
  // release all the others.
  m_pObject->Detach();
  m_pObject.reset();
}

AccessibleFacts WindowFacts(HWND window, AccessibleKind kind) {
  AccessibleFacts facts;
  facts.kind = kind;
  facts.visible = IsWindowVisible(window) != FALSE;
  facts.enabled = IsWindowEnabled(window) != FALSE;
  // GetFocus sees only the calling thread's focus, so this must run on the window's own thread;
  // elsewhere the window would seem unfocused.
  facts.focused = GetFocus() == window;
  return facts;
}

void AccessibleSystemControl::Attach(HWND control, AccessibleKind kind, kit::WideText name, bool textIsValue) {
  // One object serves one window at a time; attaching again, even to null, first lets go of the
  // earlier one.
  Detach();
  if (control == nullptr) return;
  m_kind = kind;
  m_strName = std::move(name);
  m_bTextIsValue = textIsValue;
  // The subclass keeps a plain pointer to this object. The fields are set before it is installed,
  // so the first message finds them ready, and m_hWnd is set only on success, so Detach never
  // removes a subclass that was not installed.
  if (kit::SetWindowSubclass(control, SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this))) m_hWnd = control;
}

void AccessibleSystemControl::Detach() {
  m_server.Disconnect();
  if (m_hWnd == nullptr) return;
  // Procedure and id together identify a subclass, so both must match those given in Attach.
  kit::RemoveWindowSubclass(m_hWnd, SubclassProc, 0);
  m_hWnd = nullptr;
}

AccessibleDescription AccessibleSystemControl::Describe() const {
  AccessibleDescription description;
  description.facts = WindowFacts(m_hWnd, m_kind);
  description.name = m_strName;
  if (m_bTextIsValue) {
    // The extra character is for the terminating null. For "abc" the length is 3, the buffer 4,
    // and GetWindowTextW returns 3, to which the value is cut. The length may be an overestimate,
    // so the second count decides.
    const int length = GetWindowTextLengthW(m_hWnd);
    description.value.resize(static_cast<size_t>(length) + 1);
    description.value.resize(static_cast<size_t>(GetWindowTextW(m_hWnd, &description.value[0], length + 1)));
  }
  return description;
}

LRESULT CALLBACK AccessibleSystemControl::SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                       DWORD_PTR self) {
  auto* control = reinterpret_cast<AccessibleSystemControl*>(self);
  if (msg == WM_GETOBJECT) {
    AccessibleSource source;
    source.self = control;
    source.describe = [](void* me) { return static_cast<AccessibleSystemControl*>(me)->Describe(); };
    // A system control offers no action of its own here, so accDoDefaultAction answers
    // DISP_E_MEMBERNOTFOUND.
    source.act = [](void*) { return false; };
    bool answered = false;
    const LRESULT result = control->m_server.Answer(hWnd, wParam, lParam, source, answered);
    if (answered) return result;
  } else if (msg == WM_NCDESTROY) {
    // The subclass has to be removed before the window is gone. Detach sets m_hWnd to null, so the
    // message is passed on below with the hWnd parameter.
    control->Detach();
  }
  return kit::DefSubclassProc(hWnd, msg, wParam, lParam);
}

// Names the same object id and child that Answer and IsSelf accept, so a listener that follows the
// event reaches our object. Change the state before calling: the listener may ask for it at once.
void NotifyAccessibleState(HWND window) {
  NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void NotifyAccessibleValue(HWND window) {
  NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}
