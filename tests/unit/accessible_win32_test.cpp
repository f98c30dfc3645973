// The IAccessible objects in the program's own process: child ids, simple
// children and objects, negative ids from events, actions, calls after the
// control or the window is gone, and the events of rows that come and go.
#include <windows.h>
// windows.h first
#include <oleacc.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "tests/unit/win32_windows_fixture.h"
#include "ui/win32/accessible.h"

namespace {

using namespace ui;

VARIANT Child(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

std::string Name(IAccessible* object, LONG child, HRESULT* result = nullptr) {
  BSTR text = nullptr;
  const HRESULT hr = object->get_accName(Child(child), &text);
  if (result != nullptr) *result = hr;
  std::string out;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
  SysFreeString(text);
  return out;
}

IAccessible* AsAccessible(IDispatch* dispatch) {
  IAccessible* out = nullptr;
  if (dispatch != nullptr) dispatch->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&out));
  if (dispatch != nullptr) dispatch->Release();
  return out;
}

class AccessibleWin32Test : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app_.CreateForm(Form1);
    windows_.Post([this] { form_ = Form1; });
    app_.Run();
    ASSERT_NE(form_, nullptr);
    form_->FocusNext(false);
    host_ = std::make_unique<win32::AccessibleHost>(*form_);
    root_ = host_->NewObject(0);
    ASSERT_NE(root_, nullptr);
  }
  void TearDown() override {
    if (root_ != nullptr) root_->Release();
    host_.reset();
    delete form_;
    AppFixture::TearDown();
  }

  TForm1* form_ = nullptr;
  std::unique_ptr<win32::AccessibleHost> host_;
  IAccessible* root_ = nullptr;
};

TEST_F(AccessibleWin32Test, ChildrenAreSimpleOrObjects) {
  long count = 0;
  ASSERT_EQ(root_->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Name(root_, CHILDID_SELF), "Form1");
  EXPECT_EQ(Name(root_, 2), "Button1");
  VARIANT role;
  ASSERT_EQ(root_->get_accRole(Child(2), &role), S_OK);
  EXPECT_EQ(role.lVal, ROLE_SYSTEM_PUSHBUTTON);

  // The button is a simple child; the combo box, with its drop-down list, an object.
  IDispatch* simple = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(root_->get_accChild(Child(2), &simple), S_FALSE);
  EXPECT_EQ(simple, nullptr);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(root_->get_accChild(Child(1), &dispatch), S_OK);
  IAccessible* combo = AsAccessible(dispatch);
  ASSERT_NE(combo, nullptr);
  BSTR value = nullptr;
  ASSERT_EQ(combo->get_accValue(Child(CHILDID_SELF), &value), S_OK);
  EXPECT_EQ(std::wstring(value), L"123");
  SysFreeString(value);
  VARIANT state;
  ASSERT_EQ(combo->get_accState(Child(CHILDID_SELF), &state), S_OK);
  EXPECT_EQ(state.lVal & (STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_FOCUSED),
            STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_FOCUSED);
  // Its parent is the form; the form's focus is the combo box, an object.
  ASSERT_EQ(combo->get_accParent(&dispatch), S_OK);
  IAccessible* parent = AsAccessible(dispatch);
  EXPECT_EQ(Name(parent, CHILDID_SELF), "Form1");
  parent->Release();
  VARIANT focus;
  ASSERT_EQ(root_->get_accFocus(&focus), S_OK);
  ASSERT_EQ(focus.vt, VT_DISPATCH);
  IAccessible* focused = AsAccessible(focus.pdispVal);
  EXPECT_EQ(Name(focused, CHILDID_SELF), "ComboBox1");
  focused->Release();
  combo->Release();

  // Out of range, and of the wrong type.
  HRESULT hr = S_OK;
  Name(root_, 4, &hr);
  EXPECT_EQ(hr, E_INVALIDARG);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = nullptr;
  BSTR name = nullptr;
  EXPECT_EQ(root_->get_accName(text, &name), E_INVALIDARG);
}

TEST_F(AccessibleWin32Test, NegativeIdsNameAnyElementAsEventsDo) {
  EXPECT_EQ(Name(root_, -form_->ListBoxItem1->AccessibleId()), "ListBoxItem1");
  EXPECT_EQ(Name(root_, -form_->ComboBox1->ListBox()->ItemByIndex(6)->AccessibleId()), "890");
  HRESULT hr = S_OK;
  for (LONG nothing : {LONG{-1000000}, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min() + 1}) {
    hr = S_OK;
    Name(root_, nothing, &hr);
    EXPECT_EQ(hr, E_INVALIDARG) << nothing;
  }
}

TEST_F(AccessibleWin32Test, NavigationAndDefaultAction) {
  VARIANT next;
  ASSERT_EQ(root_->accNavigate(NAVDIR_NEXT, Child(1), &next), S_OK);
  EXPECT_EQ(next.vt, VT_I4);
  EXPECT_EQ(next.lVal, 2);
  ASSERT_EQ(root_->accNavigate(NAVDIR_NEXT, Child(3), &next), S_FALSE);
  EXPECT_EQ(next.vt, VT_EMPTY);

  BSTR action = nullptr;
  ASSERT_EQ(root_->get_accDefaultAction(Child(2), &action), S_OK);
  EXPECT_EQ(std::wstring(action), L"Press");
  SysFreeString(action);
  EXPECT_EQ(root_->accDoDefaultAction(Child(2)), S_OK);
  EXPECT_EQ(form_->ComboBox1->ItemHeight(), 18);
  // The form has no action.
  EXPECT_EQ(root_->accDoDefaultAction(Child(CHILDID_SELF)), DISP_E_MEMBERNOTFOUND);
}

TEST_F(AccessibleWin32Test, ActionsArePostedToTheWindowAndRunFromItsQueue) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  host_->SetWindow(window);
  auto runQueue = [&] {
    int ran = 0;
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
      if (win32::RunPostedAction(*form_, msg.message, msg.wParam, msg.lParam)) ++ran;
    }
    return ran;
  };
  EXPECT_EQ(root_->accDoDefaultAction(Child(2)), S_OK);
  EXPECT_EQ(form_->ComboBox1->ItemHeight(), 0);  // not yet: the handler runs from the queue
  EXPECT_EQ(runQueue(), 1);
  EXPECT_EQ(form_->ComboBox1->ItemHeight(), 18);

  // An element that goes before its action runs: nothing happens.
  const LONG item = -form_->ListBoxItem1->AccessibleId();
  EXPECT_EQ(root_->accSelect(SELFLAG_TAKESELECTION, Child(item)), S_OK);
  delete form_->ListBoxItem1;
  form_->ListBoxItem1 = nullptr;
  EXPECT_EQ(runQueue(), 1);
  EXPECT_EQ(form_->ListBox1->ItemIndex(), -1);
  // A disabled button takes no action at all.
  form_->Button1->SetEnabled(false);
  EXPECT_EQ(root_->accDoDefaultAction(Child(2)), S_FALSE);
  EXPECT_EQ(runQueue(), 0);
  DestroyWindow(window);
}

TEST_F(AccessibleWin32Test, CallsAfterTheControlOrTheWindowIsGoneFailCleanly) {
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(root_->get_accChild(Child(3), &dispatch), S_OK);
  IAccessible* list = AsAccessible(dispatch);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Name(list, 1), "ListBoxItem1");

  delete form_->ListBox1;  // with its item
  form_->ListBox1 = nullptr;
  form_->ListBoxItem1 = nullptr;
  HRESULT hr = S_OK;
  Name(list, CHILDID_SELF, &hr);
  EXPECT_EQ(hr, CO_E_OBJNOTCONNECTED);
  long count = 0;
  EXPECT_EQ(list->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(Name(root_, 2), "Button1");  // the rest is still there

  host_.reset();  // the window goes
  Name(root_, CHILDID_SELF, &hr);
  EXPECT_EQ(hr, CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(root_->accDoDefaultAction(Child(2)), CO_E_OBJNOTCONNECTED);
  VARIANT v;
  EXPECT_EQ(root_->accHitTest(10, 10, &v), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(form_->ComboBox1->ItemHeight(), 0);
  // Released after the form itself is gone: nothing of it is touched.
  delete form_;
  form_ = nullptr;
  list->Release();
  root_->Release();
  root_ = nullptr;
}

// Rows coming and going are told to WinEvent hooks as a system list box
// tells them: EVENT_OBJECT_CREATE and EVENT_OBJECT_DESTROY for the child, on
// the form's window, with the negative id that names it.
struct WinEventRecord {
  DWORD event;
  HWND hwnd;
  LONG object;
  LONG child;
  bool operator==(const WinEventRecord&) const = default;
};
std::vector<WinEventRecord>* gWinEvents = nullptr;

void CALLBACK RecordWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  if (gWinEvents != nullptr) gWinEvents->push_back({event, hwnd, object, child});
}

class AccessibleEventsWin32 : public Win32WindowsTest {
 protected:
  void SetUp() override {
    Win32WindowsTest::SetUp();
    gWinEvents = &events_;
    hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_DESTROY, nullptr, RecordWinEvent, GetCurrentProcessId(),
                            0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook_, nullptr);
  }
  void TearDown() override {
    if (hook_ != nullptr) UnhookWinEvent(hook_);
    gWinEvents = nullptr;
    Win32WindowsTest::TearDown();
  }
  // The events of our hook arrive through the thread's messages.
  std::vector<WinEventRecord> Events() {
    Pump();
    std::vector<WinEventRecord> out;
    out.swap(events_);
    return out;
  }

  std::vector<WinEventRecord> events_;
  HWINEVENTHOOK hook_ = nullptr;
};

TEST_F(AccessibleEventsWin32, RowsThatComeAndGoAreCreateAndDestroyEvents) {
  TForm1* form = ShowForm1();  // its rows come before there is a window: nothing to tell
  const HWND window = windows_.WindowOf(form);
  ASSERT_NE(window, nullptr);
  Events();  // whatever the window's showing told

  TListBox& list = *form->ListBox1;
  list.Items().Add("Last");
  const LONG last = -list.ItemByIndex(1)->AccessibleId();
  EXPECT_EQ(Events(), (std::vector<WinEventRecord>{{EVENT_OBJECT_CREATE, window, OBJID_CLIENT, last}}));
  // The client can ask the new row for its name by the id of the event.
  IAccessible* object = nullptr;
  VARIANT child;
  VariantInit(&child);
  // As a client in another process asks (oleacc, loaded from the system).
  using FromEvent = HRESULT(WINAPI*)(HWND, DWORD, DWORD, IAccessible**, VARIANT*);
  const HMODULE oleacc = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  ASSERT_NE(oleacc, nullptr);
  const auto fromEvent =
      reinterpret_cast<FromEvent>(reinterpret_cast<void*>(GetProcAddress(oleacc, "AccessibleObjectFromEvent")));
  ASSERT_NE(fromEvent, nullptr);
  ASSERT_EQ(fromEvent(window, static_cast<DWORD>(OBJID_CLIENT), static_cast<DWORD>(last), &object, &child), S_OK);
  EXPECT_EQ(Name(object, child.lVal), "Last");
  object->Release();

  const LONG item1 = -form->ListBoxItem1->AccessibleId();
  delete form->ListBoxItem1;
  form->ListBoxItem1 = nullptr;
  EXPECT_EQ(Events(), (std::vector<WinEventRecord>{{EVENT_OBJECT_DESTROY, window, OBJID_CLIENT, item1}}));
  // The closed combo box's rows are in the tree too.
  const LONG second = -form->ComboBox1->ListBox()->ItemByIndex(1)->AccessibleId();
  form->ComboBox1->Items().Delete(1);
  EXPECT_EQ(Events(), (std::vector<WinEventRecord>{{EVENT_OBJECT_DESTROY, window, OBJID_CLIENT, second}}));
}

}  // namespace
