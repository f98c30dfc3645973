// Forms and their native windows on Win32: a form that goes takes its
// window, its open drop-down and its accessible objects along, and making
// and destroying forms or changing the scale again and again leaves no
// system objects behind.
#include <windows.h>
// windows.h first
#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "tests/unit/win32_windows_fixture.h"
#include "ui/win32/system_library.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

using namespace ui;

// What the process holds of the system now.
struct Holdings {
  DWORD gdi = 0;          // GDI objects, as the system counts them
  DWORD user = 0;         // USER objects, as the system counts them
  int windows = 0;        // the platform's windows of this thread
  std::size_t fonts = 0;  // font handles the text engines hold
  bool operator==(const Holdings&) const = default;
};

// Counts the platform's windows (class names starting "Tryout") into the
// int that `count` points at. A callback of the system's calling convention,
// which on 32-bit Windows a lambda is not.
BOOL CALLBACK CountPlatformWindow(HWND hwnd, LPARAM count) {
  wchar_t name[32] = {};
  GetClassNameW(hwnd, name, 32);
  if (wcsncmp(name, L"Tryout", 6) == 0) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

Holdings Now() {
  Holdings h;
  h.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  h.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  EnumThreadWindows(GetCurrentThreadId(), CountPlatformWindow, reinterpret_cast<LPARAM>(&h.windows));
  h.fonts = win32::GdiTextEngine::LiveFontHandles();
  return h;
}

class FormLifetimeWin32 : public Win32WindowsTest {};

// The form's object as a client in this process gets it through WM_GETOBJECT.
IAccessible* ClientObject(HWND hwnd) {
  using ObjectFromLresultFn = HRESULT(WINAPI*)(LRESULT, REFIID, WPARAM, void**);
  static const auto objectFromLresult = win32::SystemFunction<ObjectFromLresultFn>(L"oleacc.dll", "ObjectFromLresult");
  if (objectFromLresult == nullptr) return nullptr;
  const LRESULT answer = SendMessageW(hwnd, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  if (answer <= 0) return nullptr;
  IAccessible* object = nullptr;
  if (FAILED(objectFromLresult(answer, IID_IAccessible, 0, reinterpret_cast<void**>(&object)))) return nullptr;
  return object;
}

// The two ways a form goes: deleted by the program, or with every other form
// by its application.
struct DestroyWay {
  const char* how;
  void (*destroy)(TApplication&, TForm1*);
};
const DestroyWay kDestroyWays[] = {
    {"deleted", [](TApplication&, TForm1* form) { delete form; }},
    {"by its application", [](TApplication& app, TForm1*) { app.DestroyForms(); }},
};

TEST_F(FormLifetimeWin32, AFormDestroyedWithItsDropDownOpenTakesItsWindowsAndObjectsAlong) {
  for (const DestroyWay& c : kDestroyWays) {
    TForm1* form = ShowForm1();
    const HWND window = windows_.WindowOf(form);
    ASSERT_NE(window, nullptr) << c.how;
    IAccessible* object = ClientObject(window);
    ASSERT_NE(object, nullptr) << c.how;
    form->ComboBox1->DropDown();
    ASSERT_NE(form->OpenedPopup(), nullptr) << c.how;
    const HWND popup = windows_.PopupWindowOf(form->OpenedPopup());
    ASSERT_NE(popup, nullptr) << c.how;

    c.destroy(app_, form);
    EXPECT_FALSE(IsWindow(window)) << c.how << ": the form's window went";
    EXPECT_FALSE(IsWindow(popup)) << c.how << ": the drop-down went";
    EXPECT_EQ(windows_.WindowOf(form), nullptr) << c.how;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    EXPECT_EQ(object->get_accName(self, &name), CO_E_OBJNOTCONNECTED) << c.how;
    SysFreeString(name);
    object->Release();
  }
}

// The window of a closed drop-down stays, hidden, for the next opening. It
// belongs to no other window, so nothing but the form's own teardown takes it.
TEST_F(FormLifetimeWin32, TheDropDownWindowKeptForTheNextOpeningGoesWithItsForm) {
  for (const DestroyWay& c : kDestroyWays) {
    TForm1* form = ShowForm1();
    Pump();  // the window made ahead after the first paint
    form->ComboBox1->DropDown();
    ASSERT_NE(form->OpenedPopup(), nullptr) << c.how;
    const HWND popup = windows_.PopupWindowOf(form->OpenedPopup());
    ASSERT_NE(popup, nullptr) << c.how;
    form->ComboBox1->CloseUp(false);
    ASSERT_EQ(form->OpenedPopup(), nullptr) << c.how;
    ASSERT_TRUE(IsWindow(popup)) << c.how << ": kept for the next opening";
    EXPECT_FALSE(IsWindowVisible(popup)) << c.how;

    c.destroy(app_, form);
    EXPECT_FALSE(IsWindow(popup)) << c.how << ": the kept window went with its form";
  }
}

TEST_F(FormLifetimeWin32, FormsAndScaleChangesLeaveNoSystemObjectsBehind) {
  constexpr int kRounds = 20;
  std::vector<Holdings> rounds;
  for (int round = 0; round < kRounds; ++round) {
    TForm1* form = ShowForm1();
    const HWND window = windows_.WindowOf(form);
    ASSERT_NE(window, nullptr);
    form->ComboBox1->DropDown();
    UpdateWindow(window);
    // The window moves to a screen of another scale and back, as the system
    // tells it: the text engine makes its fonts again at each scale.
    for (const UINT dpi : {144U, 96U}) {
      RECT r;
      GetWindowRect(window, &r);
      r.right = r.left + (r.right - r.left) * static_cast<LONG>(dpi) / 96;
      r.bottom = r.top + (r.bottom - r.top) * static_cast<LONG>(dpi) / 96;
      SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&r));
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    delete form;
    rounds.push_back(Now());
  }
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    std::printf("round %zu: GDI %lu USER %lu windows %d fonts %zu\n", i + 1, static_cast<unsigned long>(rounds[i].gdi),
                static_cast<unsigned long>(rounds[i].user), rounds[i].windows, rounds[i].fonts);
  }
  // After the first round everything the platform makes once (window
  // classes, the engine's fonts) exists; every later round gives back what
  // it made.
  for (std::size_t i = 1; i < rounds.size(); ++i) EXPECT_EQ(rounds[i], rounds[0]) << "round " << i + 1;
  EXPECT_EQ(rounds[0].windows, 0) << "no window of a destroyed form is left";
}

TEST(TextLinesWin32, AnEngineThatGoesTakesItsLinesOutOfTheInstalledCache) {
  TTextLineCache lines;
  SetTextLineCache(&lines);
  {
    win32::GdiTextEngine engine;
    lines.Layout(engine, "Text", TFont{}, 1.0F);
    ASSERT_EQ(lines.Size(), 1U);
  }
  // Another engine made at the same address must not find the old lines.
  EXPECT_EQ(lines.Size(), 0U);
  SetTextLineCache(nullptr);
}

}  // namespace
