// Behaviour of the window's controls without any window system: the drop-
// down, the keyboard, focus order, the list box, hover and pressed states.
#include "tests/unit/app_fixture.h"

namespace {

using namespace ui;

class ControlsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app_.CreateForm(Form1);
    // form_ is copied inside the posted task because Form1 is filled in only while Run is working;
    // copying it here directly would be too early.
    windows_.Post([this] { form_ = Form1; });
    app_.Run();  // creates the form; the loop ends when the posted task is done
    ASSERT_NE(form_, nullptr);
    // Puts the focus on the combo box, the first stop in the tab order. The keyboard, wheel and
    // tab tests start from there without clicking first.
    form_->FocusNext(false);
  }

  // A click at a point of the form's client area, in units.
  void Click(float x, float y) {
    // Both halves go through the form, so the form decides which control is hit. Points inside an
    // open popup use the popup's own coordinates and must be sent to the popup instead.
    form_->MouseDown(TMouseButton::Left, 0, {x, y});
    form_->MouseUp(TMouseButton::Left, 0, {x, y});
  }
  TComboBox& Combo() { return *form_->ComboBox1; }
  // The list inside the combo box's popup, not the form's own ListBox1.
  TListBox& DropList() { return *form_->ComboBox1->ListBox(); }

  TForm1* form_ = nullptr;
};

TEST_F(ControlsTest, ClickOpensTheDropDownBelowTheComboBoxWithRowsOfTheirOwnHeight) {
  Click(200, 100);
  ASSERT_TRUE(Combo().DroppedDown());
  ASSERT_EQ(windows_.openPopup, DropList().Parent());
  // Seven rows of the default height, plus the list's border, right below the box.
  const float border = 2 * TListBox::kInset + 2 * TComboBox::kPopupPadding;
  EXPECT_EQ(windows_.popupRect, TRectF::FromSize(103, 144, 329, 7 * kDefaultItemHeight + border));
  // The focus stays on the combo box while the list is open, which is why later tests steer the
  // list with form_->KeyDown.
  EXPECT_EQ(form_->Focused(), &Combo());
}

TEST_F(ControlsTest, RowHeightFromTheButtonSizesTheNextDropDown) {
  // One click already gives rows of 18 units. The second click shows that the height is set, not
  // added to: it stays 18.
  form_->Button1->Click();
  form_->Button1->Click();
  Combo().DropDown();
  const float border = 2 * TListBox::kInset + 2 * TComboBox::kPopupPadding;
  EXPECT_EQ(windows_.popupRect.Height(), 7 * 18 + border);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(DropList().ItemByIndex(i)->Height(), 18);
}

TEST_F(ControlsTest, TheDropDownShowsAtMostDropDownCountRows) {
  // Five more entries make twelve rows, but the popup stops at eight: 8 x 18 = 144 units plus the
  // border.
  for (int i = 0; i < 5; ++i) Combo().Items().Add("x" + std::to_string(i));
  Combo().SetItemHeight(18);
  Combo().DropDown();
  EXPECT_EQ(windows_.popupRect.Height(), 8 * 18 + 2 * TListBox::kInset + 2 * TComboBox::kPopupPadding);
  // The list is taller than the popup: the wheel scrolls it.
  EXPECT_TRUE(DropList().MouseWheel(0, -120, {}));
  EXPECT_GT(DropList().ScrollOffset(), 0);
}

// The combo box is at (103, 79)-(432, 144) in the form; its drop-down of
// seven rows is 7 x 19 + 4 = 137 units high.
TEST_F(ControlsTest, TheDropDownStaysInsideTheWorkArea) {
  struct Case {
    const char* what;
    // Where the client area's top left corner lies on the screen. It shifts the combo box: with y
    // = 200 its top edge is at 79 + 200 = 279.
    TPoint clientOrigin;
    TRect workArea;
    float monitorScale;
    // The rectangle is in screen pixels; the scale tells how many of them make one unit inside the
    // popup.
    TPopupPlace expected;
    bool above;
  };
  // With a work area 200 high there are 200 - 144 = 56 pixels below and 79 above. Above wins, and
  // (79 - 4) / 19 gives three whole rows, 61 pixels, so the top is 79 - 61 = 18. At the right
  // edge, the left side moves from 1803 to 1920 - 329 = 1591.
  const Case cases[] = {
      {"room below", {0, 0}, {0, 0, 1920, 300}, 0, {{103, 144, 432, 281}, 1}, false},
      {"near the work area's bottom: above", {0, 200}, {0, 0, 1920, 400}, 0, {{103, 142, 432, 279}, 1}, true},
      {"room for neither, more above: three whole rows", {0, 0}, {0, 0, 1920, 200}, 0, {{103, 18, 432, 79}, 1}, true},
      {"room for neither, more below: four whole rows", {0, 0}, {0, 0, 1920, 240}, 0, {{103, 144, 432, 224}, 1}, false},
      {"near the right edge: shifted left", {1700, 0}, {0, 0, 1920, 1040}, 0, {{1591, 144, 1920, 281}, 1}, false},
      {"a monitor at 2.0: its scale, as wide on the screen",
       {0, 0},
       {0, 0, 1920, 1040},
       2,
       {{103, 144, 432, 418}, 2},
       false},
  };
  for (const Case& c : cases) {
    // All three values must be in place before DropDown, which works out the popup's position as
    // it opens.
    windows_.clientOrigin = c.clientOrigin;
    windows_.workArea = c.workArea;
    windows_.monitorScale = c.monitorScale;
    Combo().DropDown();
    ASSERT_TRUE(Combo().DroppedDown()) << c.what;
    EXPECT_EQ(windows_.popupPlace, c.expected)
        << c.what << ": (" << windows_.popupPlace.rect.Left << "," << windows_.popupPlace.rect.Top << ")-("
        << windows_.popupPlace.rect.Right << "," << windows_.popupPlace.rect.Bottom << ")";
    EXPECT_EQ(Combo().DroppedAbove(), c.above) << c.what;
    // The list fills the popup, in the popup's units.
    const float scale = c.expected.scale;
    // At scale 2 the popup is 274 pixels high, so the list is 137 units high; its 329 pixels of
    // width become 164.5 units.
    EXPECT_EQ(DropList().Height(), static_cast<float>(c.expected.rect.Height()) / scale) << c.what;
    EXPECT_EQ(DropList().Width(), static_cast<float>(c.expected.rect.Width()) / scale) << c.what;
    // Closes without choosing, so the next case opens the list anew and gets a fresh position.
    Combo().CloseUp(false);
  }
}

// A window system whose compositor places popups gets the request as the
// combo box makes it, in the form's units; the list follows what the
// compositor decides, also when it decides again.
TEST_F(ControlsTest, ACompositorThatPlacesPopupsGetsTheRequestAndTheListFollowsItsAnswer) {
  windows_.compositorPlaces = true;
  Combo().DropDown();
  ASSERT_TRUE(Combo().DroppedDown());
  const TPopupRequest& asked = windows_.popupRequest;
  EXPECT_EQ(asked.anchor, Combo().AbsoluteRect());
  EXPECT_EQ(asked.width, Combo().Width());
  EXPECT_EQ(asked.rows, std::vector<float>(7, kDefaultItemHeight));
  const float border = 2 * TListBox::kInset + 2 * TComboBox::kPopupPadding;
  EXPECT_EQ(asked.chrome, border);
  EXPECT_EQ(asked.side, TPopupSide::Below);
  EXPECT_EQ(asked.adjust, TPopupAdjust{});

  windows_.Configure({Combo().Width(), 7 * kDefaultItemHeight + border, false, 7});
  EXPECT_FALSE(Combo().DroppedAbove());
  EXPECT_EQ(DropList().ViewportRect().Height(), 7 * kDefaultItemHeight);
  // Flipped above and shortened to three rows, then narrower.
  windows_.Configure({Combo().Width(), 3 * kDefaultItemHeight + border, true, 3});
  EXPECT_TRUE(Combo().DroppedAbove());
  EXPECT_EQ(DropList().ViewportRect().Height(), 3 * kDefaultItemHeight);
  windows_.Configure({200, 3 * kDefaultItemHeight + border, true, 3});
  EXPECT_EQ(DropList().Width(), 200 - 2 * TComboBox::kPopupPadding);
  EXPECT_EQ(windows_.openPopup->ClientRect(), TRectF::FromSize(0, 0, 200, 3 * kDefaultItemHeight + border));
}

TEST_F(ControlsTest, AShortenedDropDownShowsWholeRowsAndScrolls) {
  windows_.workArea = {0, 0, 1920, 200};
  Combo().SetItemIndex(0);
  ASSERT_TRUE(form_->KeyDown(TKey::Down, ssAlt));
  ASSERT_TRUE(Combo().DroppedAbove());
  // Three of the seven rows, whole, inside the list's frame.
  EXPECT_EQ(DropList().ViewportRect().Height(), 3 * kDefaultItemHeight);
  EXPECT_EQ(DropList().ScrollOffset(), 0);
  // The keys move the highlight down to the last row, which scrolls into view.
  EXPECT_TRUE(form_->KeyDown(TKey::End, 0));
  EXPECT_EQ(DropList().Highlight(), 6);
  // Seven rows are 133 units high and the viewport shows 57, so the last row is fully visible at
  // an offset of 76, four rows.
  EXPECT_EQ(DropList().ScrollOffset(), 4 * kDefaultItemHeight);
  EXPECT_TRUE(form_->KeyDown(TKey::Home, 0));
  EXPECT_EQ(DropList().ScrollOffset(), 0);
  // So does the wheel.
  EXPECT_TRUE(DropList().MouseWheel(0, -120, {}));
  EXPECT_GT(DropList().ScrollOffset(), 0);
}

TEST_F(ControlsTest, ChoosingARowChangesTheSelectionAndCloses) {
  Combo().DropDown();
  // Kept in a local because windows_.openPopup becomes null once the choice closes the list.
  auto* popup = windows_.openPopup;
  ASSERT_NE(popup, nullptr);
  // Row 3 ("456") in the popup's own coordinates.
  const float y = TListBox::kInset + 3.5F * kDefaultItemHeight;
  // The extra half row in y aims at the middle of the row, counted from zero. Moving there only
  // highlights it; the click chooses it.
  popup->MouseMove(0, {50, y});
  EXPECT_EQ(DropList().Highlight(), 3);
  popup->MouseDown(TMouseButton::Left, 0, {50, y});
  popup->MouseUp(TMouseButton::Left, 0, {50, y});
  EXPECT_FALSE(Combo().DroppedDown());
  EXPECT_EQ(windows_.openPopup, nullptr);
  EXPECT_EQ(Combo().ItemIndex(), 3);
  EXPECT_EQ(Combo().Text(), "456");
}

TEST_F(ControlsTest, ClosingWithoutChoosing) {
  struct Case {
    const char* how;
    std::function<void()> close;
  };
  // The second click on the combo box must close the list without its press or release opening it
  // again.
  const std::vector<Case> cases = {
      {"Escape", [&] { EXPECT_TRUE(form_->KeyDown(TKey::Escape, 0)); }},
      {"a click outside", [&] { Click(600, 400); }},
      {"a second click on the combo box", [&] { Click(200, 100); }},
      {"the window losing the focus", [&] { form_->Deactivated(); }},
      {"the window moving, changing size or another program becoming active", [&] { form_->DismissPopup(); }},
      {"the window moving to a screen of another scale", [&] { form_->ScaleChanged(); }},
      {"a click on the button", [&] { Click(360, 160); }},
  };
  for (const Case& c : cases) {
    Combo().SetItemIndex(0);
    Combo().DropDown();
    ASSERT_TRUE(Combo().DroppedDown()) << c.how;
    // Row 5 differs from the selected row 0, so a close that wrongly took the highlight would show
    // up in ItemIndex.
    DropList().SetHighlight(5);
    c.close();
    EXPECT_FALSE(Combo().DroppedDown()) << c.how;
    EXPECT_EQ(windows_.openPopup, nullptr) << c.how;
    EXPECT_EQ(Combo().ItemIndex(), 0) << c.how << " must not choose the highlighted row";
    // Undoes the case that deactivates the form, so that each case starts with an active one.
    form_->Activated();
  }
}

TEST_F(ControlsTest, ComboBoxKeyboard) {
  ASSERT_EQ(form_->Focused(), &Combo());
  // Closed: the arrows step through the entries.
  EXPECT_TRUE(form_->KeyDown(TKey::Down, 0));
  EXPECT_EQ(Combo().ItemIndex(), 1);
  EXPECT_TRUE(form_->KeyDown(TKey::Up, 0));
  // Already at the first entry: the key is still taken, but the index stays 0 and does not wrap to
  // the last one.
  EXPECT_TRUE(form_->KeyDown(TKey::Up, 0));
  EXPECT_EQ(Combo().ItemIndex(), 0);
  EXPECT_TRUE(form_->KeyDown(TKey::End, 0));
  EXPECT_EQ(Combo().Text(), "890");
  EXPECT_TRUE(form_->KeyDown(TKey::Home, 0));
  // Alt+Down, Alt+Up and F4 toggle the drop-down.
  const std::vector<std::pair<TKey, TShiftState>> toggles = {{TKey::Down, ssAlt}, {TKey::Up, ssAlt}, {TKey::F4, 0}};
  for (auto [key, shift] : toggles) {
    // The same key opens and then closes the list, so each pair starts and ends closed.
    EXPECT_TRUE(form_->KeyDown(key, shift));
    EXPECT_TRUE(Combo().DroppedDown());
    EXPECT_TRUE(form_->KeyDown(key, shift));
    EXPECT_FALSE(Combo().DroppedDown());
  }
  // Open: the arrows move the highlight, Enter chooses it.
  form_->KeyDown(TKey::F4, 0);
  // The highlight starts at the selected entry 0, so two steps bring it to 2, the index that Enter
  // then chooses.
  form_->KeyDown(TKey::Down, 0);
  form_->KeyDown(TKey::Down, 0);
  EXPECT_EQ(Combo().ItemIndex(), 0) << "moving the highlight is not choosing";
  EXPECT_TRUE(form_->KeyDown(TKey::Return, 0));
  EXPECT_FALSE(Combo().DroppedDown());
  EXPECT_EQ(Combo().ItemIndex(), 2);
  // Alt+F4 is never taken, open or closed.
  EXPECT_FALSE(form_->KeyDown(TKey::F4, ssAlt));
  Combo().DropDown();
  // A false result means the form did not use the key, which leaves it to the window system.
  EXPECT_FALSE(form_->KeyDown(TKey::F4, ssAlt));
}

TEST_F(ControlsTest, WheelOnTheFocusedClosedComboBoxChangesTheSelection) {
  form_->MouseWheel(0, -120, {200, 100});
  EXPECT_EQ(Combo().ItemIndex(), 1);
  form_->MouseWheel(0, 120, {200, 100});
  EXPECT_EQ(Combo().ItemIndex(), 0);
  // Without the focus the wheel leaves it alone.
  form_->SetFocused(form_->Button1);
  // The pointer is over the combo box as before; only the focus has moved, so that alone decides.
  form_->MouseWheel(0, -120, {200, 100});
  EXPECT_EQ(Combo().ItemIndex(), 0);
}

TEST_F(ControlsTest, TabOrderAndButtonKeys) {
  EXPECT_EQ(form_->Focused(), &Combo());
  EXPECT_TRUE(form_->KeyDown(TKey::Tab, 0));
  EXPECT_EQ(form_->Focused(), form_->Button1);
  EXPECT_TRUE(form_->KeyDown(TKey::Tab, 0));
  EXPECT_EQ(form_->Focused(), form_->ListBox1);
  EXPECT_TRUE(form_->KeyDown(TKey::Tab, 0));
  // Three stops make the full circle: forward from the list box wraps to the combo box, and
  // Shift+Tab wraps the other way.
  EXPECT_EQ(form_->Focused(), &Combo());
  EXPECT_TRUE(form_->KeyDown(TKey::Tab, ssShift));
  EXPECT_EQ(form_->Focused(), form_->ListBox1);
  EXPECT_TRUE(form_->KeyDown(TKey::Tab, ssShift));
  EXPECT_EQ(form_->Focused(), form_->Button1);
  // The height is still 0, with which rows take the default height, so the 18 below can only come
  // from Space.
  EXPECT_EQ(Combo().ItemHeight(), 0);
  EXPECT_TRUE(form_->KeyDown(TKey::Space, 0));
  EXPECT_EQ(Combo().ItemHeight(), 18);
}

TEST_F(ControlsTest, ButtonClicksOnlyWhenReleasedOverIt) {
  form_->MouseDown(TMouseButton::Left, 0, {360, 160});
  // The press stays with the button while the pointer is away and ends at the release, wherever
  // that happens.
  EXPECT_TRUE(form_->Button1->IsPressed());
  EXPECT_TRUE(form_->Button1->IsMouseOver());
  form_->MouseMove(0, {500, 300});
  EXPECT_FALSE(form_->Button1->IsMouseOver()) << "pressed looks pressed only under the pointer";
  form_->MouseUp(TMouseButton::Left, 0, {500, 300});
  EXPECT_FALSE(form_->Button1->IsPressed());
  EXPECT_EQ(Combo().ItemHeight(), 0);
  Click(360, 160);
  EXPECT_EQ(Combo().ItemHeight(), 18);
}

TEST_F(ControlsTest, ListBoxItemIsSelectedByClickAndKeepsItsHeight) {
  EXPECT_FALSE(form_->ListBoxItem1->IsSelected());
  Click(150, 230);
  EXPECT_EQ(form_->Focused(), form_->ListBox1);
  EXPECT_TRUE(form_->ListBoxItem1->IsSelected());
  EXPECT_EQ(form_->ListBox1->ItemIndex(), 0);
  EXPECT_EQ(form_->ListBoxItem1->Height(), 49);
  // The item covers y 208 to 257, so the click at 230 hits it and the one at 380 lands in the
  // empty part of the list.
  EXPECT_EQ(form_->ListBoxItem1->AbsoluteRect(), TRectF::FromSize(106, 208, 196, 49));
  // A click below the only item selects nothing new.
  Click(150, 380);
  EXPECT_TRUE(form_->ListBoxItem1->IsSelected());
}

TEST_F(ControlsTest, HoverFollowsThePointer) {
  form_->MouseMove(0, {360, 160});
  EXPECT_TRUE(form_->Button1->IsMouseOver());
  form_->MouseMove(0, {200, 100});
  EXPECT_FALSE(form_->Button1->IsMouseOver());
  EXPECT_TRUE(Combo().IsMouseOver());
  // No further move arrives once the pointer is outside the form, so leaving has to clear the
  // hover state itself.
  form_->MouseLeave();
  EXPECT_FALSE(Combo().IsMouseOver());
}

}  // namespace
