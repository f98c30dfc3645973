// Forced colours on Win32: the shown form follows the system's colours when
// the system tells its windows that they changed, and shows its skin again
// once the high-contrast theme is off. The system's own answer to "is a
// high-contrast theme on" is replaced by the test's (Wine always says no).
#include <windows.h>

#include <cstdio>

#include "tests/unit/app_fixture.h"
#include "tests/unit/win32_windows_fixture.h"
#include "ui/win32/system_colors.h"

namespace {

using namespace ui;

class ForcedColorsWin32 : public Win32WindowsTest {
 protected:
  void SetUp() override {
    Win32WindowsTest::SetUp();
    form_ = ShowForm1();
    window_ = windows_.WindowOf(form_);
  }

  // Delivers what the window was sent and lets it paint what it was asked to.
  void Settle() const {
    Pump();
    UpdateWindow(window_);
  }
  // A pixel of the window's client area as shown.
  TAlphaColor ShownPixel(int x, int y) const {
    HDC dc = GetDC(window_);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window_, dc);
    return win32::FromColorRef(c);
  }

  TForm1* form_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(ForcedColorsWin32, TheFormFollowsTheSystemColoursAndShowsItsSkinWhenTheyAreNoLongerForced) {
  ASSERT_NE(window_, nullptr);
  Settle();
  const TAlphaColor skin = form_->Background();
  EXPECT_EQ(ShownPixel(2, 2), skin) << "the skin's background";

  // The system turns a high-contrast theme on and says so.
  windows_.SetHighContrastAnswerForTest(true);
  SendMessageW(window_, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  Settle();
  ASSERT_NE(form_->ForcedColors(), nullptr);
  EXPECT_EQ(ShownPixel(2, 2), win32::FromColorRef(GetSysColor(COLOR_WINDOW)));

  // One of its colours changes; the system tells its windows.
  const int element = COLOR_WINDOW;
  const COLORREF original = GetSysColor(COLOR_WINDOW);
  const COLORREF changed = RGB(0x12, 0x34, 0x56);
  ASSERT_NE(original, changed);
  struct Step {
    UINT notice;
    COLORREF colour;
  };
  for (const Step& step : {Step{WM_SYSCOLORCHANGE, changed}, Step{WM_THEMECHANGED, original}}) {
    SetSysColors(1, &element, &step.colour);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), step.colour) << "the system took the colour";
    SendMessageW(window_, step.notice, 0, 0);
    Settle();
    EXPECT_EQ(ShownPixel(2, 2), win32::FromColorRef(step.colour)) << "after message " << std::hex << step.notice;
  }
  SetSysColors(1, &element, &original);

  // The theme goes off again: the skin shows as before.
  windows_.SetHighContrastAnswerForTest(false);
  SendMessageW(window_, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  Settle();
  EXPECT_EQ(form_->ForcedColors(), nullptr);
  EXPECT_EQ(ShownPixel(2, 2), skin);
  windows_.SetHighContrastAnswerForTest(std::nullopt);
}

TEST_F(ForcedColorsWin32, AnOpenDropDownIsPaintedAgainWithTheForm) {
  ASSERT_NE(window_, nullptr);
  form_->ComboBox1->DropDown();
  const HWND popup = windows_.PopupWindowOf(form_->OpenedPopup());
  ASSERT_NE(popup, nullptr);
  Settle();
  UpdateWindow(popup);
  auto frameShown = [popup] {
    HDC dc = GetDC(popup);
    const COLORREF c = GetPixel(dc, 0, 0);
    ReleaseDC(popup, dc);
    return win32::FromColorRef(c);
  };
  const TAlphaColor skinFrame = frameShown();
  windows_.SetHighContrastAnswerForTest(true);
  SendMessageW(window_, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  Settle();
  UpdateWindow(popup);
  EXPECT_EQ(frameShown(), win32::FromColorRef(GetSysColor(COLOR_WINDOWTEXT))) << "the drop-down's frame";
  windows_.SetHighContrastAnswerForTest(false);
  SendMessageW(window_, WM_THEMECHANGED, 0, 0);
  Settle();
  UpdateWindow(popup);
  EXPECT_EQ(frameShown(), skinFrame);
  windows_.SetHighContrastAnswerForTest(std::nullopt);
}

TEST(SystemColorsWin32, ColourReferencesBecomeOpaquePlatformColours) {
  struct Case {
    COLORREF ref;
    TAlphaColor colour;
  };
  for (const Case& c :
       {Case{RGB(0, 0, 0), 0xFF000000}, Case{RGB(0xFF, 0, 0), 0xFFFF0000}, Case{RGB(0, 0xFF, 0), 0xFF00FF00},
        Case{RGB(0, 0, 0xFF), 0xFF0000FF}, Case{RGB(0x12, 0x34, 0x56), 0xFF123456}}) {
    EXPECT_EQ(win32::FromColorRef(c.ref), c.colour) << std::hex << c.ref;
  }
  // Each role reads its own system colour; none is forced while the answer is no.
  EXPECT_EQ(win32::SystemColorIndex(TSystemColor::Highlight), COLOR_HIGHLIGHT);
  EXPECT_EQ(win32::SystemColorIndex(TSystemColor::GrayText), COLOR_GRAYTEXT);
  EXPECT_FALSE(win32::QueryForcedColors(false).has_value());
  const std::optional<TForcedColors> on = win32::QueryForcedColors(true);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ((*on)[TSystemColor::ButtonText], win32::FromColorRef(GetSysColor(COLOR_BTNTEXT)));
}

}  // namespace
