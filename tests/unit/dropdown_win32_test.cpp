// The drop-down's window on a real screen: near the bottom of the work area it
// opens above the combo box, inside the work area; opened again it follows
// the form to its new place; it closes without choosing when its form moves,
// changes size or scale, or another window becomes active.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "tests/unit/win32_windows_fixture.h"

#ifndef WM_DPICHANGED
// The message number is part of the Windows API; headers set for an older target version leave the
// name undefined.
#define WM_DPICHANGED 0x02E0
#endif

namespace {

using namespace ui;

// Drives the combo box of a shown form through real top-level windows and reads the outcome back
// from Windows in screen pixels. SetUp shows a form for each test; the test then places or changes
// that form, opens the drop-down and looks at the popup's window. The combo box's rectangle
// follows the form's present position, so it has to be read after the form was moved.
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
    // AbsoluteRect is in the form's own units, so it is scaled to pixels before MapWindowPoints
    // adds the window's position.
    const TRect r = ToDevice(form_->ComboBox1->AbsoluteRect(), form_->Native()->Scale());
    POINT corners[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
    MapWindowPoints(window_, nullptr, corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  RECT WorkArea() const {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is set first, and the work area would then stay all
    // zero.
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
    // With the work area ending at 1040, a gap of 40 and the combo box ending at 300, dy is 700
    // and the combo box ends at 1000.
    const int dy = WorkArea().bottom - gap - combo.bottom;
    SetWindowPos(window_, nullptr, outer.left, outer.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HWND OpenDropDown() {
    form_->ComboBox1->DropDown();
    // Null when nothing opened, so the callers' ASSERT_NE ends the test before the handle is used.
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
  // The 400 pixels must hold the whole list, or it would open above.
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
         // Only the width grows; SWP_NOMOVE keeps a move from being the cause of the closing.
         SetWindowPos(window_, nullptr, 0, 0, r.right - r.left + 20, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
       }},
      {"another window activated", [&] { SetActiveWindow(other); }},
      {"another program activated", [&] { SendMessageW(window_, WM_ACTIVATEAPP, FALSE, 0); }},
      {"moved to a screen of another scale",
       [&] {
         RECT r;
         GetWindowRect(window_, &r);
         // The suggested rectangle is the window's present one, so the message itself, not a new
         // place or size, must close the list.
         SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&r));
       }},
  };
  for (const Case& c : cases) {
    // The form is made active again because an earlier case, or creating the other window, may
    // have taken that away.
    SetActiveWindow(window_);
    SetFocus(window_);
    form_->ComboBox1->SetItemIndex(0);
    const HWND popup = OpenDropDown();
    ASSERT_NE(popup, nullptr) << c.how;
    // Row 4 is highlighted while row 0 is chosen, so a closing that accepted the highlight would
    // show as ItemIndex 4.
    form_->ComboBox1->ListBox()->SetHighlight(4);
    c.act();
    EXPECT_FALSE(form_->ComboBox1->DroppedDown()) << c.how;
    EXPECT_EQ(form_->OpenedPopup(), nullptr) << c.how;
    EXPECT_FALSE(IsWindowVisible(popup)) << c.how << ": its window is hidden";
    EXPECT_EQ(form_->ComboBox1->ItemIndex(), 0) << c.how << " must not choose the highlighted row";
  }
  DestroyWindow(other);
}

// Each opening, the first at its place, the same again with another row
// chosen, and one after the form moved, is painted whole before it returns:
// nothing is left to paint, and the window shows exactly what the
// drop-down's root paints at its size.
TEST_F(DropDownWin32, EveryOpeningIsPaintedWholeWithTheRowsItShows) {
  struct Case {
    int gap;  // pixels from the combo box's bottom to the work area's
    int index;
  };
  const std::vector<Case> cases = {{400, 0}, {400, 3}, {400, 3}, {40, 1}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    PutComboAboveWorkAreaBottom(c.gap);
    form_->ComboBox1->SetItemIndex(c.index);
    Pump();
    const HWND popup = OpenDropDown();
    ASSERT_NE(popup, nullptr) << "opening " << i;
    RECT dirty{};
    EXPECT_FALSE(GetUpdateRect(popup, &dirty, FALSE)) << "opening " << i << ": part of it is still to be painted";
    RECT client{};
    ASSERT_TRUE(GetClientRect(popup, &client));
    const int w = client.right;
    const int h = client.bottom;
    ASSERT_GT(w * h, 0);
    // What the window shows, read back through a DIB of top-down rows.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(popup);
    HDC mem = CreateCompatibleDC(dc);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HGDIOBJ was = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    GdiFlush();
    // What the root paints.
    TPopupRoot& root = *form_->OpenedPopup();
    TBitmap expected(w, h, claNull);
    {
      TCanvas canvas(expected, root.Scale());
      root.PaintRoot(canvas);
    }
    int mismatches = 0;
    const auto* shown = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint32_t got = shown[static_cast<std::size_t>(y) * w + x] & 0xFFFFFFU;
        if (got != (expected.Pixel(x, y) & 0xFFFFFFU) && ++mismatches <= 3) {
          ADD_FAILURE() << "opening " << i << ": pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "opening " << i;
    SelectObject(mem, was);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(popup, dc);
    form_->ComboBox1->CloseUp(false);
  }
}

}  // namespace
