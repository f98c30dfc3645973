// Test helper for the end-to-end tests: reads a window's accessible objects
// from another process, as a screen reader does, and prints what it finds as
// JSON lines. Runs under the same Wine prefix as the program under test.
//
//   acc_probe tree CAPTION                 every element, depth first
//   acc_probe do CAPTION NAME              accDoDefaultAction on the first element named NAME
//   acc_probe select CAPTION NAME FLAGS    accSelect(FLAGS) on it
//   acc_probe events CAPTION SECONDS       the win events of the window's client area
//   acc_probe after-close CAPTION          holds objects until the window is gone, then calls them
//
// Lines of `tree`:
//   {"path":"1.2","role":"listitem","name":..,"value":..,"states":[..],"location":[x,y,w,h],
//    "action":..,"children":n,"hit":NAME,"navigation":[NAMES],"selection":NAME}
//   {"focus":NAME}
// "location" is in screen pixels (null when the element has none); "hit" is
// the name of what a hit test from the root finds at the centre of the
// location; "navigation" the names found by FIRSTCHILD, then NEXT until the
// end; "selection" what get_accSelection answers.
// Lines of `events`: {"ready":true} once listening, then
//   {"event":"focus","child":ID,"role":..,"name":..,"states":[..]}
// Lines of `after-close`: {"ready":true}, {"closed":true}, then
//   {"call":"get_accName","hr":"0x..."} for each call made on the stale objects.
// Exit code: 0 done, 2 bad arguments, 3 window not found, 4 no accessible
// object, 5 element not found or the call failed.
#include <windows.h>
// windows.h first
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text, int length = -1) {
  if (text == nullptr) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();  // the terminating zero
  return out;
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Hex(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\"0x%08lx\"", static_cast<unsigned long>(hr));
  return buffer;
}

void Line(const std::string& json) {
  std::printf("%s\n", json.c_str());
  std::fflush(stdout);
}

VARIANT Child(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

const char* RoleName(LONG role) {
  switch (role) {
    case ROLE_SYSTEM_CLIENT: return "client";
    case ROLE_SYSTEM_WINDOW: return "window";
    case ROLE_SYSTEM_COMBOBOX: return "combobox";
    case ROLE_SYSTEM_PUSHBUTTON: return "pushbutton";
    case ROLE_SYSTEM_LIST: return "list";
    case ROLE_SYSTEM_LISTITEM: return "listitem";
    default: return "other";
  }
}

std::string StateNames(LONG s) {
  static const std::pair<LONG, const char*> kNames[] = {
      {STATE_SYSTEM_FOCUSABLE, "focusable"},   {STATE_SYSTEM_FOCUSED, "focused"},
      {STATE_SYSTEM_SELECTABLE, "selectable"}, {STATE_SYSTEM_SELECTED, "selected"},
      {STATE_SYSTEM_EXPANDED, "expanded"},     {STATE_SYSTEM_COLLAPSED, "collapsed"},
      {STATE_SYSTEM_PRESSED, "pressed"},       {STATE_SYSTEM_UNAVAILABLE, "unavailable"},
      {STATE_SYSTEM_INVISIBLE, "invisible"},   {STATE_SYSTEM_OFFSCREEN, "offscreen"},
      {STATE_SYSTEM_HASPOPUP, "haspopup"}};
  std::string out = "[";
  for (const auto& [bit, name] : kNames) {
    if ((s & bit) != 0) out += std::string(out.size() > 1 ? "," : "") + Json(name);
  }
  return out + "]";
}

// An element as a client holds it: an object and a child id.
struct Element {
  IAccessible* object = nullptr;  // owned reference
  LONG child = CHILDID_SELF;

  Element() = default;
  Element(IAccessible* o, LONG c) : object(o), child(c) {}
  Element(const Element& e) : object(e.object), child(e.child) {
    if (object != nullptr) object->AddRef();
  }
  Element& operator=(const Element& e) {
    if (this != &e) {
      if (e.object != nullptr) e.object->AddRef();
      if (object != nullptr) object->Release();
      object = e.object;
      child = e.child;
    }
    return *this;
  }
  ~Element() {
    if (object != nullptr) object->Release();
  }

  std::string String(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), bool* present = nullptr) const {
    BSTR text = nullptr;
    const HRESULT hr = (object->*get)(Child(child), &text);
    if (present != nullptr) *present = hr == S_OK && text != nullptr;
    std::string out = Utf8(text);
    SysFreeString(text);
    return out;
  }
  std::string Name() const { return String(&IAccessible::get_accName); }
  LONG Int(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*)) const {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = (object->*get)(Child(child), &v);
    const LONG out = hr == S_OK && v.vt == VT_I4 ? v.lVal : 0;
    VariantClear(&v);
    return out;
  }
  LONG Role() const { return Int(&IAccessible::get_accRole); }
  LONG State() const { return Int(&IAccessible::get_accState); }
};

// What a VARIANT answer names, relative to `from`; empty when nothing.
bool FromVariant(const Element& from, VARIANT& v, Element& out) {
  if (v.vt == VT_I4) {
    out = Element(from.object, v.lVal);
    from.object->AddRef();
    return true;
  }
  if (v.vt == VT_DISPATCH && v.pdispVal != nullptr) {
    IAccessible* acc = nullptr;
    const HRESULT hr = v.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&acc));
    VariantClear(&v);
    if (FAILED(hr)) return false;
    out = Element(acc, CHILDID_SELF);
    return true;
  }
  VariantClear(&v);
  return false;
}

std::vector<Element> Children(const Element& e) {
  std::vector<Element> out;
  if (e.child != CHILDID_SELF) return out;  // simple elements have none
  long count = 0;
  if (FAILED(e.object->get_accChildCount(&count)) || count <= 0) return out;
  std::vector<VARIANT> children(static_cast<std::size_t>(count));
  long got = 0;
  if (FAILED(AccessibleChildren(e.object, 0, count, children.data(), &got))) return out;
  for (long i = 0; i < got; ++i) {
    Element c;
    if (FromVariant(e, children[static_cast<std::size_t>(i)], c)) out.push_back(c);
  }
  return out;
}

// Drills down with accHitTest from the root, as a client under the pointer does.
std::string HitName(const Element& root, long x, long y) {
  Element at = root;
  for (int depth = 0; depth < 16; ++depth) {
    VARIANT v;
    VariantInit(&v);
    if (at.object->accHitTest(x, y, &v) != S_OK) return "";
    Element next;
    if (!FromVariant(at, v, next)) return "";
    if (next.child != CHILDID_SELF || next.object == at.object) return next.Name();
    at = next;
  }
  return "";
}

std::string Navigation(const Element& e) {
  std::string out = "[";
  VARIANT v;
  VariantInit(&v);
  Element from = e;
  long direction = NAVDIR_FIRSTCHILD;
  for (int i = 0; i < 64; ++i) {
    if (from.object->accNavigate(direction, Child(from.child), &v) != S_OK) break;
    Element next;
    if (!FromVariant(from, v, next)) break;
    out += std::string(out.size() > 1 ? "," : "") + Json(next.Name());
    from = next;
    direction = NAVDIR_NEXT;
    VariantInit(&v);
  }
  return out + "]";
}

std::string Selection(const Element& e) {
  if (e.child != CHILDID_SELF) return "null";
  VARIANT v;
  VariantInit(&v);
  if (e.object->get_accSelection(&v) != S_OK) return "null";
  Element selected;
  if (!FromVariant(e, v, selected)) return "null";
  return Json(selected.Name());
}

void PrintTree(const Element& root, const Element& e, const std::string& path) {
  std::string line =
      "{\"path\":" + Json(path) + ",\"role\":" + Json(RoleName(e.Role())) + ",\"name\":" + Json(e.Name());
  bool hasValue = false;
  const std::string value = e.String(&IAccessible::get_accValue, &hasValue);
  line += ",\"value\":" + (hasValue ? Json(value) : std::string("null"));
  const LONG state = e.State();
  line += ",\"states\":" + StateNames(state);
  long x = 0;
  long y = 0;
  long w = 0;
  long h = 0;
  const bool located = e.object->accLocation(&x, &y, &w, &h, Child(e.child)) == S_OK;
  if (located) {
    line += ",\"location\":[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
            std::to_string(h) + "]";
  } else {
    line += ",\"location\":null";
  }
  bool hasAction = false;
  const std::string action = e.String(&IAccessible::get_accDefaultAction, &hasAction);
  line += ",\"action\":" + (hasAction ? Json(action) : std::string("null"));
  const std::vector<Element> children = Children(e);
  line += ",\"children\":" + std::to_string(children.size());
  if (located && (state & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) == 0) {
    line += ",\"hit\":" + Json(HitName(root, x + w / 2, y + h / 2));
  }
  if (e.child == CHILDID_SELF) line += ",\"navigation\":" + Navigation(e) + ",\"selection\":" + Selection(e);
  Line(line + "}");
  for (std::size_t i = 0; i < children.size(); ++i) {
    PrintTree(root, children[i], path.empty() ? std::to_string(i + 1) : path + "." + std::to_string(i + 1));
  }
}

std::string FocusName(const Element& root) {
  Element at = root;
  for (int depth = 0; depth < 16; ++depth) {
    VARIANT v;
    VariantInit(&v);
    if (at.object->get_accFocus(&v) != S_OK) return "";
    Element next;
    if (!FromVariant(at, v, next)) return "";
    if (next.child != CHILDID_SELF || next.object == at.object) return next.Name();
    at = next;
  }
  return "";
}

bool FindNamed(const Element& e, const std::string& name, Element& out) {
  if (e.Name() == name) {
    out = e;
    return true;
  }
  for (const Element& c : Children(e)) {
    if (FindNamed(c, name, out)) return true;
  }
  return false;
}

HWND g_target = nullptr;

struct Event {
  DWORD event;
  HWND hwnd;
  LONG object;
  LONG child;
};
// Events wait here: resolving one calls into the program, and other events
// arrive during that call; printing them in the callback would mix the order.
std::vector<Event> g_events;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  if (hwnd == g_target && object == OBJID_CLIENT) g_events.push_back({event, hwnd, object, child});
}

void Print(const Event& queued) {
  const DWORD event = queued.event;
  HWND hwnd = queued.hwnd;
  const LONG object = queued.object;
  const LONG child = queued.child;
  const char* name = nullptr;
  switch (event) {
    case EVENT_OBJECT_FOCUS: name = "focus"; break;
    case EVENT_OBJECT_SELECTION: name = "selection"; break;
    case EVENT_OBJECT_VALUECHANGE: name = "value"; break;
    case EVENT_OBJECT_SHOW: name = "show"; break;
    case EVENT_OBJECT_HIDE: name = "hide"; break;
    case EVENT_OBJECT_STATECHANGE: name = "state"; break;
    case EVENT_OBJECT_NAMECHANGE: name = "name"; break;
    default: return;
  }
  std::string line = "{\"event\":" + Json(name) + ",\"child\":" + std::to_string(child);
  IAccessible* acc = nullptr;
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object), static_cast<DWORD>(child), &acc, &v)) &&
      acc != nullptr) {
    const Element e(acc, v.vt == VT_I4 ? v.lVal : CHILDID_SELF);
    line += ",\"role\":" + Json(RoleName(e.Role())) + ",\"name\":" + Json(e.Name()) +
            ",\"states\":" + StateNames(e.State());
  }
  Line(line + "}");
}

HWND FindTarget(const wchar_t* caption) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (HWND hwnd = FindWindowW(nullptr, caption)) return hwnd;
    Sleep(100);
  }
  return nullptr;
}

// Pumps messages (win events arrive through them) for up to `ms`, or until
// the target window is gone when `untilGone`.
void Pump(DWORD ms, bool untilGone) {
  const DWORD start = GetTickCount();
  std::size_t printed = 0;
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    while (printed < g_events.size()) Print(g_events[printed++]);
    if (untilGone && IsWindow(g_target) == FALSE) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

int AfterClose(const Element& root) {
  // An object of its own (the combo box) and a simple child (the button).
  std::vector<Element> children = Children(root);
  if (children.size() < 2) return 5;
  const Element combo = children[0];
  Line("{\"ready\":true}");
  Pump(60000, true);
  if (IsWindow(g_target) != FALSE) return 5;
  Line("{\"closed\":true}");
  Sleep(500);  // let the program end, too
  struct Call {
    const char* what;
    HRESULT hr;
  };
  BSTR text = nullptr;
  long count = 0;
  long x = 0;
  long y = 0;
  long w = 0;
  long h = 0;
  VARIANT v;
  VariantInit(&v);
  const Call calls[] = {
      {"root.get_accName", root.object->get_accName(Child(CHILDID_SELF), &text)},
      {"root.get_accChildCount", root.object->get_accChildCount(&count)},
      {"root.accDoDefaultAction(button)", root.object->accDoDefaultAction(Child(2))},
      {"root.get_accFocus", root.object->get_accFocus(&v)},
      {"combo.get_accName", combo.object->get_accName(Child(CHILDID_SELF), &text)},
      {"combo.accLocation", combo.object->accLocation(&x, &y, &w, &h, Child(CHILDID_SELF))},
  };
  SysFreeString(text);
  VariantClear(&v);
  for (const Call& c : calls) Line(std::string("{\"call\":") + Json(c.what) + ",\"hr\":" + Hex(c.hr) + "}");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: acc_probe tree|do|select|events|after-close CAPTION ...\n");
    return 2;
  }
  const std::wstring command = argv[1];
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  g_target = FindTarget(argv[2]);
  if (g_target == nullptr) {
    std::fprintf(stderr, "acc_probe: no top-level window named \"%ls\"\n", argv[2]);
    return 3;
  }
  if (command == L"events") {
    if (argc != 4) return 2;
    // Every process: the events are filtered by window (a process filter
    // lets nothing through under Wine).
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_VALUECHANGE, nullptr, OnEvent, 0, 0,
                                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (hook == nullptr) return 4;
    Line("{\"ready\":true}");
    Pump(static_cast<DWORD>(std::wcstol(argv[3], nullptr, 10)) * 1000, true);
    UnhookWinEvent(hook);
    return 0;
  }
  IAccessible* rootObject = nullptr;
  if (FAILED(AccessibleObjectFromWindow(g_target, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&rootObject))) ||
      rootObject == nullptr) {
    std::fprintf(stderr, "acc_probe: no accessible object\n");
    return 4;
  }
  int code = 0;
  {
    const Element root(rootObject, CHILDID_SELF);
    if (command == L"tree") {
      PrintTree(root, root, "");
      Line("{\"focus\":" + Json(FocusName(root)) + "}");
    } else if ((command == L"do" && argc == 4) || (command == L"select" && argc == 5)) {
      Element target;
      if (!FindNamed(root, Utf8(argv[3]), target)) {
        code = 5;
      } else {
        const HRESULT hr = command == L"do"
                               ? target.object->accDoDefaultAction(Child(target.child))
                               : target.object->accSelect(std::wcstol(argv[4], nullptr, 10), Child(target.child));
        Line("{\"hr\":" + Hex(hr) + "}");
        code = hr == S_OK ? 0 : 5;
      }
    } else if (command == L"after-close") {
      code = AfterClose(root);
    } else {
      code = 2;
    }
  }
  CoUninitialize();
  return code;
}
