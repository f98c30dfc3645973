/*
 * Answers accessibility clients by wrapping a form's TAccElement tree in IAccessible COM objects.
 * An object holds an element's id and a link shared with its AccessibleHost, and looks the element
 * up anew when asked, so it may outlive both element and window. The host fills the link, hands
 * out objects through Answer and clears the link in Disconnect; from then on a lookup ends in
 * CO_E_OBJNOTCONNECTED. Actions on a form with a window are posted to it and carried out by
 * RunPostedAction. Events name elements by negated id, which Resolve turns back into the element.
 */
#include "ui/win32/accessible.h"

#include <oleacc.h>

#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include "ui/controls/forms.h"
#include "ui/win32/system_library.h"
#include "ui/win32/text_gdi.h"
#include "ui/win32/window_system.h"

namespace ui::win32 {

// Shared by the host and the objects it made. A client may keep an object long after the window
// has closed; it then finds null here instead of a pointer to a form that no longer exists.
struct AccessibleLink {
  TCustomForm* form = nullptr;  // nullptr once the window is gone
  HWND hwnd = nullptr;
};

namespace {

// The COM and accessibility DLLs are loaded when a client first asks the
// window for its object, not when the program starts: most starts never
// meet a client, and loading them (with what they import) is a large part of
// the start-up otherwise. No object exists before they are loaded.
struct OleFunctions {
  using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
  using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
  using SysAllocStringLenFn = BSTR(WINAPI*)(const OLECHAR*, UINT);
  using VariantInitFn = void(WINAPI*)(VARIANTARG*);

  CoInitializeExFn coInitializeEx = SystemFunction<CoInitializeExFn>(L"ole32.dll", "CoInitializeEx");
  LresultFromObjectFn lresultFromObject = SystemFunction<LresultFromObjectFn>(L"oleacc.dll", "LresultFromObject");
  CreateStdAccessibleObjectFn createStdAccessibleObject =
      SystemFunction<CreateStdAccessibleObjectFn>(L"oleacc.dll", "CreateStdAccessibleObject");
  SysAllocStringLenFn sysAllocStringLen = SystemFunction<SysAllocStringLenFn>(L"oleaut32.dll", "SysAllocStringLen");
  VariantInitFn variantInit = SystemFunction<VariantInitFn>(L"oleaut32.dll", "VariantInit");

  // One missing function counts as having none. Answer checks this before it makes an object, and
  // the objects' methods then call through the pointers without a check of their own.
  bool Complete() const {
    return coInitializeEx != nullptr && lresultFromObject != nullptr && createStdAccessibleObject != nullptr &&
           sysAllocStringLen != nullptr && variantInit != nullptr;
  }
};

// Loaded on first use; an object is only ever made after Ole().Complete().
const OleFunctions& Ole() {
  // Built once, by the first caller, and kept until the program ends. A function that was not
  // found then is not looked for again.
  static const OleFunctions functions;
  return functions;
}

// A client's VARIANT may hold leftover bytes, so it is set to VT_EMPTY before anything can fail.
// Old contents are overwritten, not freed.
void EmptyVariant(VARIANT* v) { Ole().variantInit(v); }

// Without a default case a compiler can point out a role that was added to the enum but not here.
// The return at the end serves values outside the enum.
LONG Role(TAccRole role) {
  switch (role) {
    case TAccRole::Client: return ROLE_SYSTEM_CLIENT;
    case TAccRole::ComboBox: return ROLE_SYSTEM_COMBOBOX;
    case TAccRole::PushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case TAccRole::List: return ROLE_SYSTEM_LIST;
    case TAccRole::ListItem: return ROLE_SYSTEM_LISTITEM;
  }
  return ROLE_SYSTEM_CLIENT;
}

// Translates bit by bit: asFocusable and asFocused together give STATE_SYSTEM_FOCUSABLE |
// STATE_SYSTEM_FOCUSED. A state without a row in the table is dropped silently, so a new one needs
// its row here.
LONG States(TAccStates s) {
  static constexpr std::pair<TAccState, LONG> kMap[] = {
      {asFocusable, STATE_SYSTEM_FOCUSABLE},   {asFocused, STATE_SYSTEM_FOCUSED},
      {asSelectable, STATE_SYSTEM_SELECTABLE}, {asSelected, STATE_SYSTEM_SELECTED},
      {asExpanded, STATE_SYSTEM_EXPANDED},     {asCollapsed, STATE_SYSTEM_COLLAPSED},
      {asPressed, STATE_SYSTEM_PRESSED},       {asUnavailable, STATE_SYSTEM_UNAVAILABLE},
      {asInvisible, STATE_SYSTEM_INVISIBLE},   {asOffscreen, STATE_SYSTEM_OFFSCREEN},
      {asHasPopup, STATE_SYSTEM_HASPOPUP}};
  LONG out = 0;
  for (const auto& [state, win] : kMap) {
    if ((s & state) != 0) out |= win;
  }
  return out;
}

// Created and destroyed children are not among these events; RaiseChildChange sends those itself.
DWORD WinEvent(TAccEvent event) {
  switch (event) {
    case TAccEvent::Focus: return EVENT_OBJECT_FOCUS;
    case TAccEvent::Selection: return EVENT_OBJECT_SELECTION;
    case TAccEvent::ValueChange: return EVENT_OBJECT_VALUECHANGE;
    case TAccEvent::Show: return EVENT_OBJECT_SHOW;
    case TAccEvent::Hide: return EVENT_OBJECT_HIDE;
    case TAccEvent::StateChange: return EVENT_OBJECT_STATECHANGE;
    case TAccEvent::NameChange: return EVENT_OBJECT_NAMECHANGE;
  }
  return EVENT_OBJECT_STATECHANGE;
}

// The length is passed on, so the text may contain zero characters. An empty text still gives a
// BSTR that is not null, which leaves null to mean that memory ran out. The client frees the
// string.
HRESULT ReturnString(const std::string& text, BSTR* out) {
  const std::wstring wide = Widen(text);
  *out = Ole().sysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Runs a method's body; no exception leaves through the interface.
template <class F>
HRESULT Guarded(F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// An element without a parent compares unequal to any `parent`, so the form's top element is never
// taken for a leaf child.
bool IsLeafChildOf(const TAccElement& e, const TAccElement& parent) {
  return e.Parent() == parent && e.Children().empty();
}

// 1-based position of `e` among `parent`'s children, or 0.
LONG IndexIn(const TAccElement& e, const TAccElement& parent) {
  // Counting from 1 keeps 0 free for "not found"; as a child id, 0 would be CHILDID_SELF.
  const std::vector<TAccElement> children = parent.Children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i] == e) return static_cast<LONG>(i + 1);
  }
  return 0;
}

// Made with one reference, which belongs to whoever made it. Two objects may stand for the same
// element: they differ in address but share the id, and neither keeps anything about the element
// that could go stale.
class AccessibleObject final : public IAccessible {
 public:
  AccessibleObject(std::shared_ptr<AccessibleLink> link, int id) : link_(std::move(link)), id_(id) {}
  AccessibleObject(const AccessibleObject&) = delete;
  AccessibleObject& operator=(const AccessibleObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all three.
    // COM also requires that asking for IUnknown gives the same pointer each time.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because refs_ is gone after the delete. The decrement is
    // atomic, so just one caller can see it reach 0.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: clients use the interface's methods, not late binding.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
      std::optional<TAccElement> self = Self();
      if (!self) return CO_E_OBJNOTCONNECTED;
      if (std::optional<TAccElement> parent = self->Parent()) {
        *out = New(parent->Id());
        return S_OK;
      }
      // The form's client area belongs to its window.
      if (link_->hwnd == nullptr) return S_FALSE;
      // The system's own object for the whole window, from which a client can walk on to the
      // windows above it.
      return Ole().createStdAccessibleObject(link_->hwnd, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(out));
    });
  }

  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return Guarded([&]() -> HRESULT {
      std::optional<TAccElement> self = Self();
      if (!self) return CO_E_OBJNOTCONNECTED;
      *count = static_cast<long>(self->Children().size());
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return WithElement(child, [&](const TAccElement& self, const TAccElement& e) -> HRESULT {
      // A child id of CHILDID_SELF, or an empty variant, names this object, which is not its own
      // child. For a leaf the answer below is S_FALSE with a null pointer: the client keeps this
      // object and passes the same child id to its other methods.
      if (e == self) return E_INVALIDARG;
      // Simple children are answered by their parent's object.
      if (e.Children().empty()) return S_FALSE;
      *out = New(e.Id());
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    return StringOf(child, out, [](const TAccElement& e) -> std::optional<std::string> { return e.Name(); });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    return StringOf(child, out, [](const TAccElement& e) { return e.Value(); });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override { return NoString(child, out); }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override { return NoString(child, out); }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override { return NoString(child, out); }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    return StringOf(child, out, [](const TAccElement& e) -> std::optional<std::string> {
      std::string action = e.DefaultAction();
      // An empty action becomes an absent one, so that StringOf answers DISP_E_MEMBERNOTFOUND, the
      // code accDoDefaultAction gives for the same element.
      if (action.empty()) return std::nullopt;
      return action;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    if (file == nullptr || topic == nullptr) return E_POINTER;
    *file = nullptr;
    *topic = 0;
    return WithElement(child,
                       [&](const TAccElement& /*self*/, const TAccElement& /*e*/) -> HRESULT { return S_FALSE; });
  }

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    EmptyVariant(out);
    return WithElement(child, [&](const TAccElement& /*self*/, const TAccElement& e) -> HRESULT {
      out->vt = VT_I4;
      out->lVal = Role(e.Role());
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    EmptyVariant(out);
    return WithElement(child, [&](const TAccElement& /*self*/, const TAccElement& e) -> HRESULT {
      out->vt = VT_I4;
      out->lVal = States(e.States());
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    EmptyVariant(out);
    return Guarded([&]() -> HRESULT {
      std::optional<TAccElement> self = Self();
      if (!self) return CO_E_OBJNOTCONNECTED;
      std::optional<TAccElement> focus = TAccElement::Focus(*link_->form);
      // The focus is looked up in the whole form and may lie in another branch than this object's.
      // Then the variant stays empty and S_FALSE says there is none here.
      if (!focus || !Within(*focus, *self)) return S_FALSE;
      ToVariant(*self, *focus, out);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    EmptyVariant(out);
    return Guarded([&]() -> HRESULT {
      std::optional<TAccElement> self = Self();
      if (!self) return CO_E_OBJNOTCONNECTED;
      // Lists select one row at most.
      const std::vector<TAccElement> selected = self->Selection();
      if (selected.empty()) return S_FALSE;
      ToVariant(*self, selected.front(), out);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return WithElement(child, [&](const TAccElement& /*self*/, const TAccElement& e) -> HRESULT {
      unsigned f = 0;
      if ((flags & SELFLAG_TAKEFOCUS) != 0) f |= asfTakeFocus;
      if ((flags & SELFLAG_TAKESELECTION) != 0) f |= asfTakeSelection;
      if ((flags & SELFLAG_ADDSELECTION) != 0) f |= asfAddSelection;
      if ((flags & SELFLAG_REMOVESELECTION) != 0) f |= asfRemoveSelection;
      // SELFLAG_EXTENDSELECTION has no asf bit of its own. Alone it passes this test and goes on
      // with f = 0, while flags with none of the five bits are refused.
      if (f == 0 && (flags & SELFLAG_EXTENDSELECTION) == 0) return E_INVALIDARG;
      // Asked before posting, because the outcome of a posted action can no longer reach the
      // client.
      if (!e.Actionable()) return S_FALSE;
      // With a window the request is only queued, so the client's call returns before the action
      // runs, even if that action opens a dialog and stays there. S_OK then means "queued", not
      // "done". The message carries the id instead of the element, which may be gone by the time
      // it is handled.
      if (link_->hwnd != nullptr) {
        return PostMessageW(link_->hwnd, kAccessibleSelect, static_cast<WPARAM>(e.Id()), static_cast<LPARAM>(f)) !=
                       FALSE
                   ? S_OK
                   : E_FAIL;
      }
      return e.Select(f) ? S_OK : S_FALSE;
    });
  }

  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    *left = *top = *width = *height = 0;
    return WithElement(child, [&](const TAccElement& /*self*/, const TAccElement& e) -> HRESULT {
      const TAccBounds b = e.Bounds();
      HWND hwnd = nullptr;
      float scale = 1;
      // Bounds count from their root, which is the form or its drop-down. Each has its own window
      // and scale, so both values must come from that root and not from link_->hwnd.
      if (b.root != nullptr) {
        if (auto* native = dynamic_cast<NativeWindow*>(b.root->Native())) {
          hwnd = native->Hwnd();
          scale = native->Scale();
        }
      }
      if (hwnd == nullptr) return S_FALSE;  // not shown anywhere
      // Rounded as the painting rounds edges, and cut to the window where
      // it reaches past it (a popup is sized from the form's edges, which
      // may round one pixel narrower than its content).
      TRect r = ToDevice(b.rect, scale);
      RECT client{};
      GetClientRect(hwnd, &client);
      // In a client area 200 pixels high a row at 190 to 210 is reported as 190 to 200. A row at
      // 220 to 240 has no visible part, so the intersection is empty and its full rectangle is
      // kept.
      if (const TRect seen = r.Intersect({client.left, client.top, client.right, client.bottom}); !seen.IsEmpty()) {
        r = seen;
      }
      // Only the corner is moved to screen coordinates; width and height are taken from the
      // rectangle as it is.
      POINT origin{r.Left, r.Top};
      ClientToScreen(hwnd, &origin);
      *left = origin.x;
      *top = origin.y;
      *width = r.Right - r.Left;
      *height = r.Bottom - r.Top;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    EmptyVariant(out);
    return WithElement(start, [&](const TAccElement& self, const TAccElement& e) -> HRESULT {
      std::optional<TAccElement> target;
      switch (direction) {
        case NAVDIR_FIRSTCHILD:
        case NAVDIR_LASTCHILD: {
          const std::vector<TAccElement> children = e.Children();
          if (!children.empty()) target = direction == NAVDIR_FIRSTCHILD ? children.front() : children.back();
          break;
        }
        // Siblings in tree order; the spatial directions follow it too, as
        // the rows of a list run downwards.
        case NAVDIR_NEXT:
        case NAVDIR_DOWN:
        case NAVDIR_RIGHT:
        case NAVDIR_PREVIOUS:
        case NAVDIR_UP:
        case NAVDIR_LEFT: {
          std::optional<TAccElement> parent = e.Parent();
          // The top element has no siblings here, which ends in S_FALSE.
          if (!parent) break;
          const std::vector<TAccElement> siblings = parent->Children();
          const LONG at = IndexIn(e, *parent);  // 1-based
          const bool forward = direction == NAVDIR_NEXT || direction == NAVDIR_DOWN || direction == NAVDIR_RIGHT;
          const LONG next = forward ? at + 1 : at - 1;
          // With three siblings, going forward from the third gives 4 and going back from the
          // first gives 0; neither names one. The test of `at` matters when the element is not in
          // the list: 0 + 1 would otherwise pick the first sibling.
          if (at > 0 && next >= 1 && next <= static_cast<LONG>(siblings.size())) {
            target = siblings[static_cast<std::size_t>(next - 1)];
          }
          break;
        }
        default: return E_INVALIDARG;
      }
      if (!target) return S_FALSE;
      // The answer is phrased for this object, not for the starting element: the next leaf among
      // its own children goes out as a number, but a sibling of this object goes out as an object.
      ToVariant(self, *target, out);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    EmptyVariant(out);
    return Guarded([&]() -> HRESULT {
      std::optional<TAccElement> self = Self();
      if (!self) return CO_E_OBJNOTCONNECTED;
      std::optional<TAccElement> hit = HitTest(x, y);
      // The climb below relies on this check. As the hit is this object's element or lies under
      // it, going up by Parent meets that element before the parents run out, so the dereference
      // there has a value. With form, list and row, a hit on the row asked of the form stops at
      // the list.
      if (!hit || !Within(*hit, *self)) return S_FALSE;
      // The child of this object that holds the point; a client asks that
      // one further.
      TAccElement child = *hit;
      while (!(child == *self) && !(child.Parent() == *self)) child = *child.Parent();
      ToVariant(*self, child, out);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return WithElement(child, [&](const TAccElement& /*self*/, const TAccElement& e) -> HRESULT {
      if (e.DefaultAction().empty()) return DISP_E_MEMBERNOTFOUND;
      if (!e.Actionable()) return S_FALSE;
      // Posted for the same reason as in accSelect. There are no flags to carry, so the last
      // argument is 0.
      if (link_->hwnd != nullptr) {
        return PostMessageW(link_->hwnd, kAccessibleDefaultAction, static_cast<WPARAM>(e.Id()), 0) != FALSE ? S_OK
                                                                                                            : E_FAIL;
      }
      return e.DoDefaultAction() ? S_OK : S_FALSE;
    });
  }

  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // Private, so that an object cannot live on the stack or be deleted from outside; Release is the
  // way to end one.
  ~AccessibleObject() = default;

  // The reference the object starts with passes to the client, so callers must not add another.
  IAccessible* New(int id) const { return new AccessibleObject(link_, id); }

  // This object's element, if the window and the element are still there.
  std::optional<TAccElement> Self() const {
    // Once this has succeeded, link_->form is not null. accFocus, HitTest and Resolve dereference
    // it without a check and therefore need Self to be called first.
    if (link_->form == nullptr) return std::nullopt;
    return TAccElement::Find(*link_->form, id_);
  }

  // The element a child id names: CHILDID_SELF, 1..n for this object's
  // children, -k for the element with id k anywhere in the form.
  HRESULT Resolve(const VARIANT& child, std::optional<TAccElement>& self, std::optional<TAccElement>& e) const {
    self = Self();
    if (!self) return CO_E_OBJNOTCONNECTED;
    // An empty variant is read as the object itself. Other types are not converted: a VT_I2
    // holding 1 is refused.
    if (child.vt == VT_EMPTY) {
      e = self;
      return S_OK;
    }
    if (child.vt != VT_I4) return E_INVALIDARG;
    const LONG id = child.lVal;
    if (id == CHILDID_SELF) {
      e = self;
    } else if (id > 0) {
      const std::vector<TAccElement> children = self->Children();
      // With three children, 3 names the last and 4 is refused. These numbers are positions at the
      // time of the call, so they shift when children come or go, unlike the negated ids below.
      if (static_cast<std::size_t>(id) > children.size()) return E_INVALIDARG;
      e = children[static_cast<std::size_t>(id - 1)];
    } else if (id == std::numeric_limits<LONG>::min()) {
      return E_INVALIDARG;  // the one negative id without a negation names nothing
    } else {
      // -7 finds the element with id 7, the form in which Raise and RaiseChildChange name it. It
      // need not be below this object.
      e = TAccElement::Find(*link_->form, -id);
      if (!e) return E_INVALIDARG;
    }
    return S_OK;
  }

  // Runs `body` on this object's element and the element `child` names,
  // when both are there; else answers what Resolve found wrong.
  template <class F>
  HRESULT WithElement(const VARIANT& child, F&& body) const {
    return Guarded([&]() -> HRESULT {
      std::optional<TAccElement> self;
      std::optional<TAccElement> e;
      // S_OK promises that both optionals are filled, and the dereferences below rest on that. A
      // new branch in Resolve must set `e` or return something else.
      if (HRESULT hr = Resolve(child, self, e); hr != S_OK) return hr;
      return body(*self, *e);
    });
  }

  // How `e` is given to a client of this object: CHILDID_SELF, a simple
  // child's number, or an object.
  void ToVariant(const TAccElement& self, const TAccElement& e, VARIANT* out) const {
    // A number has meaning only to the object that gave it. A leaf further down, or an element
    // elsewhere in the form, therefore gets an object of its own.
    if (e == self) {
      out->vt = VT_I4;
      out->lVal = CHILDID_SELF;
    } else if (IsLeafChildOf(e, self)) {
      out->vt = VT_I4;
      out->lVal = IndexIn(e, self);
    } else {
      out->vt = VT_DISPATCH;
      out->pdispVal = New(e.Id());
    }
  }

  // Whether `e` is `ancestor` or below it.
  static bool Within(const TAccElement& e, const TAccElement& ancestor) {
    // Starts at `e` itself, so an element counts as within itself.
    for (std::optional<TAccElement> p = e; p; p = p->Parent()) {
      if (*p == ancestor) return true;
    }
    return false;
  }

  // The deepest element at a screen point: in the open drop-down, else on the form.
  std::optional<TAccElement> HitTest(long x, long y) const {
    TCustomForm& form = *link_->form;
    const POINT screen{x, y};
    // Tells whether the point falls in the root's client area and, only then, sets `units` to the
    // place in that root's own coordinates. A root without a native window holds no point.
    auto inside = [&screen](const TRoot& root, TPointF& units) {
      auto* native = dynamic_cast<NativeWindow*>(root.Native());
      if (native == nullptr || native->Hwnd() == nullptr) return false;
      POINT p = screen;
      ScreenToClient(native->Hwnd(), &p);
      RECT client;
      GetClientRect(native->Hwnd(), &client);
      if (PtInRect(&client, p) == FALSE) return false;
      // The half aims at the middle of the pixel. At a scale of 1.5, pixel 15 gives 15.5 / 1.5 =
      // 10.33; its edge alone would give exactly 10, on the border between two units.
      units = {(static_cast<float>(p.x) + 0.5F) / native->Scale(), (static_cast<float>(p.y) + 0.5F) / native->Scale()};
      return true;
    };
    TPointF units;
    // The drop-down lies over the form, so it is asked first; otherwise a point on it could find
    // the control underneath.
    if (TPopupRoot* popup = form.OpenedPopup(); popup != nullptr && inside(*popup, units)) {
      return TAccElement::At(form, *popup, units);
    }
    if (inside(form, units)) return TAccElement::At(form, form, units);
    return std::nullopt;
  }

  // An absent text means that the element has no such property and answers DISP_E_MEMBERNOTFOUND.
  // A text that is present but empty answers S_OK with an empty string.
  template <class F>
  HRESULT StringOf(const VARIANT& child, BSTR* out, F&& get) const {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return WithElement(child, [&](const TAccElement& /*self*/, const TAccElement& e) -> HRESULT {
      std::optional<std::string> text = get(e);
      if (!text) return DISP_E_MEMBERNOTFOUND;
      return ReturnString(*text, out);
    });
  }

  // The child is still resolved first, so a closed window or a wrong child id is reported as such
  // and not as a missing property.
  HRESULT NoString(const VARIANT& child, BSTR* out) const {
    return StringOf(child, out, [](const TAccElement&) { return std::optional<std::string>(); });
  }

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<AccessibleLink> link_;
  int id_;
};

}  // namespace

// The id is a 32-bit value that may arrive in a 64-bit LPARAM with or without its sign extended.
// OBJID_CLIENT is -4: cutting to 32 bits turns both 0xFFFFFFFC and 0xFFFFFFFFFFFFFFFC into it.
bool AsksForClient(LPARAM lp) { return static_cast<LONG>(static_cast<DWORD>(lp)) == OBJID_CLIENT; }

// The receiving end of accSelect and accDoDefaultAction: `wp` holds the element's id and `lp` the
// asf flags. True means that the message was one of these two, even when nothing was done.
bool RunPostedAction(TCustomForm& form, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kAccessibleDefaultAction && msg != kAccessibleSelect) return false;
  // The element may have gone since the call: then nothing happens.
  if (std::optional<TAccElement> e = TAccElement::Find(form, static_cast<int>(wp))) {
    if (msg == kAccessibleDefaultAction) {
      e->DoDefaultAction();
    } else {
      e->Select(static_cast<unsigned>(lp));
    }
  }
  return true;
}

// Until SetWindow gives a window, events are dropped and actions run directly within the client's
// call.
AccessibleHost::AccessibleHost(TCustomForm& form) : link_(std::make_shared<AccessibleLink>()) { link_->form = &form; }

AccessibleHost::~AccessibleHost() { Disconnect(); }

void AccessibleHost::SetWindow(HWND hwnd) { link_->hwnd = hwnd; }

// The objects cannot be destroyed here, since clients hold references to them. Clearing the shared
// link reaches them all at once. A second call changes nothing, so the destructor may follow an
// earlier Disconnect.
void AccessibleHost::Disconnect() {
  link_->form = nullptr;
  link_->hwnd = nullptr;
}

// The caller owns the one reference and must release it, as Answer does.
IAccessible* AccessibleHost::NewObject(int id) const {
  if (link_->form == nullptr) return nullptr;
  return new AccessibleObject(link_, id);
}

LRESULT AccessibleHost::Answer(WPARAM wp, int id) const {
  // Objects cross to other processes through COM: the thread needs it.
  if (!Ole().Complete()) return 0;
  // CoInitializeEx acts on the calling thread and runs only once here, so Answer has to be called
  // on the same thread each time.
  static const bool comReady = [] {
    const HRESULT hr = Ole().coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for a thread that had COM already, counts as success. RPC_E_CHANGED_MODE means that
    // the thread has COM in another mode, which will do as well.
    return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
  }();
  if (!comReady) return 0;
  IAccessible* object = NewObject(id);
  if (object == nullptr) return 0;
  const LRESULT result = Ole().lresultFromObject(IID_IAccessible, wp, object);
  object->Release();  // LresultFromObject holds its own reference
  // LresultFromObject reports an error as a negative value; the window then answers 0, meaning
  // that it offers no object.
  return result < 0 ? 0 : result;
}

void AccessibleHost::Raise(TAccEvent event, int id) const {
  if (link_->hwnd == nullptr) return;
  // Negating keeps ids apart from child positions: id 7 goes out as -7, while a plain 7 would be
  // read as the seventh child. Id 0 stands for the form itself.
  NotifyWinEvent(WinEvent(event), link_->hwnd, OBJID_CLIENT, id == 0 ? CHILDID_SELF : -id);
}

void AccessibleHost::RaiseChildChange(const TAccChildChange& change) const {
  // Id 0 is left out because its negation is still 0, which clients would read as the form itself
  // being created or destroyed.
  if (link_->hwnd == nullptr || change.childId == 0) return;
  NotifyWinEvent(change.added ? EVENT_OBJECT_CREATE : EVENT_OBJECT_DESTROY, link_->hwnd, OBJID_CLIENT, -change.childId);
}

}  // namespace ui::win32
