// The drop-down's window on a real screen: near the bottom of the work area it
// opens above the combo box, inside the work area; opened again it follows
// the form to its new place; it closes without choosing when its form moves,
// changes size or scale, or another window becomes active.
#include <windows.h>

#include <functional>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "tests/unit/win32_windows_fixture.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

using namespace ui;

class DropDownWin32 : public Win32WindowsTest {
 protected:
  void SetUp() override {
    Win32WindowsTest::SetUp();
    form_ = ShowForm1();
    window_ = windows_.WindowOf(form_);
    ASSERT_NE(window_, nullptr);
  }

  // The combo box's rectangle on the screen, in pixels.
  RECT ComboOnScreen() const {
    const TRect r = ToDevice(form_->ComboBox1->AbsoluteRect(), form_->Native()->Scale());
    POINT corners[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
    MapWindowPoints(window_, nullptr, corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  RECT WorkArea() const {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
  }
  // Moves the form so that the combo box's bottom is `gap` pixels above the
  // bottom of the work area.
  void PutComboAboveWorkAreaBottom(int gap) {
    const RECT combo = ComboOnScreen();
    RECT outer;
    GetWindowRect(window_, &outer);
    const int dy = WorkArea().bottom - gap - combo.bottom;
    SetWindowPos(window_, nullptr, outer.left, outer.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HWND OpenDropDown() {
    form_->ComboBox1->DropDown();
    return form_->OpenedPopup() != nullptr ? windows_.PopupWindowOf(form_->OpenedPopup()) : nullptr;
  }

  TForm1* form_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(DropDownWin32, NearTheBottomOfTheWorkAreaItOpensAboveInsideIt) {
  PutComboAboveWorkAreaBottom(40);
  const RECT combo = ComboOnScreen();
  const RECT work = WorkArea();
  ASSERT_EQ(combo.bottom, work.bottom - 40) << "the form did not move where asked";

  const HWND popup = OpenDropDown();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(form_->ComboBox1->DroppedAbove());
  RECT r;
  ASSERT_TRUE(GetWindowRect(popup, &r));
  EXPECT_EQ(r.bottom, combo.top) << "right above the combo box";
  EXPECT_EQ(r.left, combo.left);
  EXPECT_EQ(r.right, combo.right);
  EXPECT_GE(r.top, work.top);
  EXPECT_LE(r.bottom, work.bottom);
  EXPECT_GT(r.bottom - r.top, 0);
}

TEST_F(DropDownWin32, WithRoomBelowItOpensBelow) {
  PutComboAboveWorkAreaBottom(400);
  const RECT combo = ComboOnScreen();
  const HWND popup = OpenDropDown();
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(form_->ComboBox1->DroppedAbove());
  RECT r;
  ASSERT_TRUE(GetWindowRect(popup, &r));
  EXPECT_EQ(r.top, combo.bottom);
  EXPECT_EQ(r.left, combo.left);
}

TEST_F(DropDownWin32, OpenedAgainItOpensByTheComboBoxWhereverTheFormIsNow) {
  struct Case {
    int gap;  // pixels from the combo box's bottom to the work area's
    bool above;
  };
  // In place, then moved, then back where it was: each opening is placed for
  // where the form is then, whatever the openings before found.
  const std::vector<Case> cases = {{40, true}, {40, true}, {400, false}, {400, false}, {40, true}, {400, false}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    PutComboAboveWorkAreaBottom(c.gap);
    Pump();
    const RECT combo = ComboOnScreen();
    ASSERT_EQ(combo.bottom, WorkArea().bottom - c.gap) << "opening " << i << ": the form did not move where asked";
    const HWND popup = OpenDropDown();
    ASSERT_NE(popup, nullptr) << "opening " << i;
    EXPECT_EQ(form_->ComboBox1->DroppedAbove(), c.above) << "opening " << i;
    RECT r;
    ASSERT_TRUE(GetWindowRect(popup, &r));
    EXPECT_EQ(c.above ? r.bottom : r.top, c.above ? combo.top : combo.bottom) << "opening " << i;
    EXPECT_EQ(r.left, combo.left) << "opening " << i;
    EXPECT_EQ(r.right, combo.right) << "opening " << i;
    form_->ComboBox1->CloseUp(false);
    EXPECT_FALSE(IsWindowVisible(popup)) << "opening " << i;
  }
}

TEST_F(DropDownWin32, ItClosesWithoutChoosingWhenTheFormMovesOrGoesInactive) {
  struct Case {
    const char* how;
    std::function<void()> act;
  };
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  const std::vector<Case> cases = {
      {"moved", [&] { SetWindowPos(window_, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }},
      {"resized",
       [&] {
         RECT r;
         GetWindowRect(window_, &r);
         SetWindowPos(window_, nullptr, 0, 0, r.right - r.left + 20, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
       }},
      {"another window activated", [&] { SetActiveWindow(other); }},
      {"another program activated", [&] { SendMessageW(window_, WM_ACTIVATEAPP, FALSE, 0); }},
      {"moved to a screen of another scale",
       [&] {
         RECT r;
         GetWindowRect(window_, &r);
         SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&r));
       }},
  };
  for (const Case& c : cases) {
    SetActiveWindow(window_);
    SetFocus(window_);
    form_->ComboBox1->SetItemIndex(0);
    const HWND popup = OpenDropDown();
    ASSERT_NE(popup, nullptr) << c.how;
    form_->ComboBox1->ListBox()->SetHighlight(4);
    c.act();
    EXPECT_FALSE(form_->ComboBox1->DroppedDown()) << c.how;
    EXPECT_EQ(form_->OpenedPopup(), nullptr) << c.how;
    EXPECT_FALSE(IsWindowVisible(popup)) << c.how << ": its window is hidden";
    EXPECT_EQ(form_->ComboBox1->ItemIndex(), 0) << c.how << " must not choose the highlighted row";
  }
  DestroyWindow(other);
}

}  // namespace
