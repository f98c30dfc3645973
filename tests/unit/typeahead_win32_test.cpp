// Type-ahead through the Win32 message path: characters posted to the shown
// form's window as WM_CHAR, one UTF-16 unit each, reach the focused combo
// box with the time of the message.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "tests/unit/win32_windows_fixture.h"
#include "ui/controls/combobox.h"

namespace {

using namespace ui;

class TypeAheadWin32 : public Win32WindowsTest {};

TEST_F(TypeAheadWin32, CharactersPostedToTheFormSelectInTheFocusedComboBox) {
  struct Case {
    const char* what;
    bool dropped;
    std::vector<char16_t> units;  // posted as WM_CHAR, in this order
    const char* shown;            // the combo box's entry afterwards
  };
  const Case cases[] = {
      {"a prefix", false, {u'4', u'5'}, "456"},
      {"a prefix in the open drop-down, then Return", true, {u'4', u'5'}, "456"},
      {"letter case aside", false, {u'C'}, "clef"},
      {"a surrogate pair", false, {0xD834, 0xDD1E}, "\xF0\x9D\x84\x9E"},
      {"a lone high surrogate is dropped", false, {0xD834, u'5'}, "567"},
      {"a lone low surrogate is dropped", false, {0xDD1E, u'5'}, "567"},
      {"Backspace is not text", false, {u'\b', u'5'}, "567"},
      {"a character that matches nothing", false, {u'q'}, "123"},
  };
  for (const Case& c : cases) {
    TForm1* form = ShowForm1();
    const HWND window = windows_.WindowOf(form);
    ASSERT_NE(window, nullptr) << c.what;
    TComboBox& combo = *form->ComboBox1;
    combo.Items().Add("clef");
    combo.Items().Add("\xF0\x9D\x84\x9E");  // an astral code point
    combo.SetItemIndex(0);
    form->SetFocused(&combo);
    if (c.dropped) {
      combo.DropDown();
      ASSERT_TRUE(combo.DroppedDown()) << c.what;
    }
    Pump();
    for (const char16_t unit : c.units) PostMessageW(window, WM_CHAR, unit, 1);
    Pump();
    if (c.dropped) {
      EXPECT_EQ(combo.Text(), "123") << c.what << ": chosen only as the drop-down closes";
      PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
      Pump();
      EXPECT_FALSE(combo.DroppedDown()) << c.what;
    }
    EXPECT_EQ(combo.Text(), c.shown) << c.what;
    delete form;
  }
}

}  // namespace
