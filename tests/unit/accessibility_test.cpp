// What accessibility clients see of the window: the tree of elements with
// roles, names, values, states and bounds, the events, and the actions.
#include "ui/controls/accessibility.h"

#include <sstream>

#include "tests/unit/app_fixture.h"
#include "ui/core/loader.h"

namespace {

using namespace ui;

// Gives each role the word that the expected trees below spell. The switch has no default, so a
// role without a case here shows up in a dump as "?" and fails the comparison.
const char* RoleName(TAccRole role) {
  switch (role) {
    case TAccRole::Client: return "client";
    case TAccRole::ComboBox: return "combobox";
    case TAccRole::PushButton: return "pushbutton";
    case TAccRole::List: return "list";
    case TAccRole::ListItem: return "listitem";
  }
  return "?";
}

// Names come out in the order of this table, whatever the bit values are, so the expected strings
// depend on it: focusable, collapsed and haspopup together give "{focusable,collapsed,haspopup}",
// and no state gives "{}". A bit missing from the table is dropped without notice.
std::string StateNames(TAccStates s) {
  static const std::pair<TAccState, const char*> kNames[] = {
      {asFocusable, "focusable"}, {asFocused, "focused"},         {asSelectable, "selectable"},
      {asSelected, "selected"},   {asExpanded, "expanded"},       {asCollapsed, "collapsed"},
      {asPressed, "pressed"},     {asUnavailable, "unavailable"}, {asInvisible, "invisible"},
      {asOffscreen, "offscreen"}, {asHasPopup, "haspopup"}};
  std::string out;
  for (const auto& [state, name] : kNames) {
    if ((s & state) != 0) out += (out.empty() ? "" : ",") + std::string(name);
  }
  return "{" + out + "}";
}

// One line per element, children indented: role, name, value, states,
// bounds (prefixed "popup" when shown in the drop-down) and default action.
void Dump(const TAccElement& e, const TCustomForm& form, int depth, std::ostringstream& out) {
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << RoleName(e.Role()) << " \"" << e.Name() << "\"";
  // An element without a value prints nothing here, while one whose value is an empty string
  // prints value="", so the two cases stay distinct.
  if (auto v = e.Value()) out << " value=\"" << *v << "\"";
  out << " " << StateNames(e.States());
  const TAccBounds b = e.Bounds();
  // A null root means the element has no place in a window at the moment, as with the rows of a
  // closed drop-down; its rectangle is not printed then.
  if (b.root == nullptr) {
    out << " -";
  } else {
    // Rectangles are relative to their own root, so the prefix is needed to tell popup coordinates
    // from form coordinates. Any root other than the form counts as the popup.
    out << (b.root == static_cast<const TRoot*>(&form) ? " " : " popup ") << b.rect.Left << "," << b.rect.Top << ","
        << b.rect.Right << "," << b.rect.Bottom;
  }
  if (!e.DefaultAction().empty()) out << " action=" << e.DefaultAction();
  out << "\n";
  // Depth first and in child order, so a change in the order of controls or rows changes the text
  // even when the elements are the same.
  for (const TAccElement& child : e.Children()) Dump(child, form, depth + 1, out);
}

// A control that the platform does not know, defined only here: a switch
// with two states. It answers the accessibility model for itself; nothing in
// the platform names it.
class TTestSwitch : public TStyledControl {
 public:
  explicit TTestSwitch(TComponent* owner) : TStyledControl(owner) { CanFocus = true; }

  bool on = false;

  std::optional<TAccRole> AccRole() const override { return TAccRole::PushButton; }
  std::string AccName() const override { return "Night mode"; }
  std::optional<std::string> AccValue() const override { return on ? "on" : "off"; }
  // Adds just the pressed state to what the model worked out in common; focusable, focused and
  // unavailable in the expected strings come from the model, not from this class.
  TAccStates AccStates(TAccStates common) const override { return on ? common | asPressed : common; }
  std::string AccDefaultAction() const override { return on ? "Turn off" : "Turn on"; }
  // The state flips before the notification, so a client that reads the value on hearing the event
  // gets the new one.
  bool AccDoDefault() override {
    on = !on;
    NotifyAccessibility(*this, TAccEvent::ValueChange);
    return true;
  }
};

class AccessibilityTest : public AppFixture {
 protected:
  // Leaves each test with a shown form whose focus is on ComboBox1 and whose FormCreate has not
  // run; tests that need the rows "789" and "890" call it themselves. Events recorded up to here
  // stay in the window system until a test clears them.
  void SetUp() override {
    AppFixture::SetUp();
    RegisterStandardClasses();
    // The stored layout without OnCreate, so that the tree can be seen
    // before FormCreate too.
    form_ = new TForm1(&app_);
    ReadRootComponent(*form_, testing_support::FormStream(), "TFORM1");
    form_->Show();
    form_->FocusNext(false);
  }
  void TearDown() override {
    // The form goes before the base fixture is torn down, since it was created with app_ as its
    // owner.
    delete form_;
    AppFixture::TearDown();
  }

  std::string Tree() {
    std::ostringstream out;
    Dump(TAccElement(*form_), *form_, 0, out);
    return out.str();
  }
  // Looks the element up by id, as a client would. A function that returns a value cannot use
  // ASSERT, so a failed lookup is recorded as a failure and the form's element stands in, which
  // avoids reading an empty optional.
  TAccElement Element(const TControl& c) {
    auto e = TAccElement::Find(*form_, c.AccessibleId());
    EXPECT_TRUE(e.has_value());
    return e.value_or(TAccElement(*form_));
  }
  // A press and release at one point, in form coordinates, without shift keys.
  void Click(float x, float y) {
    form_->MouseDown(TMouseButton::Left, 0, {x, y});
    form_->MouseUp(TMouseButton::Left, 0, {x, y});
  }
  // The events recorded since the last call, as "event name" lines.
  std::string Events() {
    // Indexed by the numeric value of the event, so the order must stay that of TAccEvent.
    static const char* const kNames[] = {"focus", "selection", "value", "show", "hide", "state", "name"};
    std::string out;
    for (const auto& r : windows_.accessibilityEvents) {
      // Ids are resolved now, not when the event was sent: a control renamed since then appears
      // under its new name, and one that has been deleted appears as "?".
      auto e = TAccElement::Find(*form_, r.id);
      out += std::string(kNames[static_cast<int>(r.event)]) + " " + (e ? e->Name() : "?") + "\n";
    }
    // Clearing makes the next call return just what happens after this one, which lets a test
    // check its steps one by one.
    windows_.accessibilityEvents.clear();
    return out;
  }
  TComboBox& Combo() { return *form_->ComboBox1; }

  TForm1* form_ = nullptr;
};

// The form's tree as read, before its OnCreate handler runs.
const std::string kTreeBeforeCreate =
    "client \"Form1\" {} 0,0,640,480\n"
    "  combobox \"ComboBox1\" value=\"123\" {focusable,focused,collapsed,haspopup} 103,79,432,144 "
    "action=Open\n"
    "    list \"ComboBox1\" {invisible} -\n"
    "      listitem \"123\" {selectable,selected,invisible} - action=Select\n"
    "      listitem \"234\" {selectable,invisible} - action=Select\n"
    "      listitem \"345\" {selectable,invisible} - action=Select\n"
    "      listitem \"456\" {selectable,invisible} - action=Select\n"
    "      listitem \"567\" {selectable,invisible} - action=Select\n"
    "  pushbutton \"Button1\" {focusable} 352,152,432,174 action=Press\n"
    "  list \"ListBox1\" {focusable} 104,206,304,406\n"
    "    listitem \"ListBoxItem1\" {focusable,selectable} 106,208,302,257 action=Select\n";

// FormCreate adds two rows to the combo box and changes nothing else in the tree. While the
// drop-down is closed its rows have neither bounds nor the focusable state, though the chosen one
// is still marked selected.
TEST_F(AccessibilityTest, TreeBeforeAndAfterFormCreate) {
  EXPECT_EQ(Tree(), kTreeBeforeCreate);
  form_->FormCreate(form_);
  EXPECT_EQ(Tree(),
            "client \"Form1\" {} 0,0,640,480\n"
            "  combobox \"ComboBox1\" value=\"123\" {focusable,focused,collapsed,haspopup} 103,79,432,144 "
            "action=Open\n"
            "    list \"ComboBox1\" {invisible} -\n"
            "      listitem \"123\" {selectable,selected,invisible} - action=Select\n"
            "      listitem \"234\" {selectable,invisible} - action=Select\n"
            "      listitem \"345\" {selectable,invisible} - action=Select\n"
            "      listitem \"456\" {selectable,invisible} - action=Select\n"
            "      listitem \"567\" {selectable,invisible} - action=Select\n"
            "      listitem \"789\" {selectable,invisible} - action=Select\n"
            "      listitem \"890\" {selectable,invisible} - action=Select\n"
            "  pushbutton \"Button1\" {focusable} 352,152,432,174 action=Press\n"
            "  list \"ListBox1\" {focusable} 104,206,304,406\n"
            "    listitem \"ListBoxItem1\" {focusable,selectable} 106,208,302,257 action=Select\n");
}

// With seven rows the popup is 7 * 19 + 2 * 2 = 137 units high. It is as wide as the combo box,
// 432 - 103 = 329, which leaves 329 - 4 = 325 for a row, from 2 to 327.
TEST_F(AccessibilityTest, DropDownOpenAndClosed) {
  form_->FormCreate(form_);
  windows_.accessibilityEvents.clear();
  // The point lies inside the combo box, which spans 103 to 432 across and 79 to 144 down.
  Click(200, 100);
  ASSERT_TRUE(Combo().DroppedDown());
  // The rows sit in the popup, below the two-unit border, 19 units each.
  EXPECT_EQ(Tree(),
            "client \"Form1\" {} 0,0,640,480\n"
            "  combobox \"ComboBox1\" value=\"123\" {focusable,expanded,haspopup} 103,79,432,144 action=Close\n"
            "    list \"ComboBox1\" {} popup 0,0,329,137\n"
            "      listitem \"123\" {focusable,focused,selectable,selected} popup 2,2,327,21 action=Select\n"
            "      listitem \"234\" {focusable,selectable} popup 2,21,327,40 action=Select\n"
            "      listitem \"345\" {focusable,selectable} popup 2,40,327,59 action=Select\n"
            "      listitem \"456\" {focusable,selectable} popup 2,59,327,78 action=Select\n"
            "      listitem \"567\" {focusable,selectable} popup 2,78,327,97 action=Select\n"
            "      listitem \"789\" {focusable,selectable} popup 2,97,327,116 action=Select\n"
            "      listitem \"890\" {focusable,selectable} popup 2,116,327,135 action=Select\n"
            "  pushbutton \"Button1\" {focusable} 352,152,432,174 action=Press\n"
            "  list \"ListBox1\" {focusable} 104,206,304,406\n"
            "    listitem \"ListBoxItem1\" {focusable,selectable} 106,208,302,257 action=Select\n");
  // Opening moves the accessible focus from the combo box to its selected row, which is why the
  // combo box lacks "focused" in the tree above.
  EXPECT_EQ(Events(), "show ComboBox1\nstate ComboBox1\nfocus 123\n");
  // Keys move the highlight: focus and selection follow it.
  form_->KeyDown(TKey::Down, 0);
  // No value event here: moving the highlight does not yet change the combo box's value.
  EXPECT_EQ(Events(), "focus 234\nselection 234\n");
  form_->KeyDown(TKey::Escape, 0);
  EXPECT_FALSE(Combo().DroppedDown());
  // Escape closes without a value event, and the focus returns to the combo box itself.
  EXPECT_EQ(Events(), "hide ComboBox1\nstate ComboBox1\nfocus ComboBox1\n");
  // Comparing the masked states with both bits demands that both are set and ignores the others.
  EXPECT_EQ((Element(Combo()).States() & (asCollapsed | asFocused)), asCollapsed | asFocused);
  EXPECT_EQ(Element(*Combo().ListBox()).States() & asInvisible, asInvisible);
  // Return chooses the highlighted row: the value changes.
  form_->KeyDown(TKey::Down, ssAlt);
  form_->KeyDown(TKey::Down, 0);
  windows_.accessibilityEvents.clear();
  form_->KeyDown(TKey::Return, 0);
  EXPECT_EQ(Events(), "hide ComboBox1\nvalue ComboBox1\nstate ComboBox1\nfocus ComboBox1\n");
  EXPECT_EQ(Element(Combo()).Value(), "234");
}

// A click on a row gives the focus to the list box and the selection to the item, so the two
// events name different elements.
TEST_F(AccessibilityTest, ClickOnListBoxItem1SelectsAndFocuses) {
  form_->FormCreate(form_);
  windows_.accessibilityEvents.clear();
  Click(150, 220);
  const TAccElement item = Element(*form_->ListBoxItem1);
  EXPECT_EQ(StateNames(item.States()), "{focusable,selectable,selected}");
  EXPECT_EQ(StateNames(Element(*form_->ListBox1).States()), "{focusable,focused}");
  EXPECT_EQ(Events(), "focus ListBox1\nselection ListBoxItem1\n");
  // An ASSERT, because the next line indexes the first entry and must not run on an empty
  // selection.
  ASSERT_EQ(Element(*form_->ListBox1).Selection().size(), 1U);
  EXPECT_EQ(Element(*form_->ListBox1).Selection()[0], item);
  EXPECT_EQ(TAccElement::Focus(*form_), Element(*form_->ListBox1));
}

TEST_F(AccessibilityTest, Button1PressedStateAndDefaultAction) {
  form_->FormCreate(form_);
  // One element is kept through the whole test; its states are read afresh from the control at
  // each call.
  const TAccElement button = Element(*form_->Button1);
  windows_.accessibilityEvents.clear();
  form_->MouseDown(TMouseButton::Left, 0, {360, 160});
  EXPECT_EQ(StateNames(button.States()), "{focusable,focused,pressed}");
  form_->MouseMove(0, {10, 10});  // pressed, but not over it: drawn raised
  EXPECT_EQ(StateNames(button.States()), "{focusable,focused}");
  form_->MouseUp(TMouseButton::Left, 0, {10, 10});
  // Two state events: one for the press, one for leaving the button while it is held. Releasing
  // outside adds none and is no click, so the item height below is still 0.
  EXPECT_EQ(Events(), "focus Button1\nstate Button1\nstate Button1\n");
  EXPECT_EQ(Combo().ItemHeight(), 0);

  // The default action runs the button's own OnClick handler, which sets the item height to 18. At
  // 0 the rows have the 19 units seen in DropDownOpenAndClosed.
  EXPECT_TRUE(button.DoDefaultAction());
  EXPECT_EQ(Combo().ItemHeight(), 18);
  // The next drop-down has seven rows of 18.
  EXPECT_TRUE(Element(Combo()).DoDefaultAction());
  ASSERT_TRUE(Combo().DroppedDown());
  const auto rows = Element(*Combo().ListBox()).Children();
  ASSERT_EQ(rows.size(), 7U);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // For the last row, i = 6, the top is 2 + 18 * 6 = 110 and the bottom 128; the two-unit border
    // then ends the list at 130, which is 7 * 18 + 4.
    EXPECT_EQ(rows[i].Bounds().rect, TRectF::FromSize(2, 2 + 18 * static_cast<float>(i), 325, 18)) << i;
  }
  EXPECT_EQ(Element(*Combo().ListBox()).Bounds().rect, TRectF::FromSize(0, 0, 329, 7 * 18 + 4));
  EXPECT_EQ(Element(Combo()).DefaultAction(), "Close");
  EXPECT_TRUE(Element(Combo()).DoDefaultAction());
  EXPECT_FALSE(Combo().DroppedDown());
}

// The focus starts on ComboBox1. Four Tabs visit Button1, ListBox1, ComboBox1 and Button1,
// wrapping round after the list box, and Shift+Tab steps back to ComboBox1. ListBoxItem1 is
// focusable but is not a stop of its own.
TEST_F(AccessibilityTest, TabMovesFocusEventsInTabOrder) {
  windows_.accessibilityEvents.clear();
  for (int i = 0; i < 4; ++i) form_->KeyDown(TKey::Tab, 0);
  form_->KeyDown(TKey::Tab, ssShift);
  EXPECT_EQ(Events(), "focus Button1\nfocus ListBox1\nfocus ComboBox1\nfocus Button1\nfocus ComboBox1\n");
  // The window losing and regaining the focus: the control gets it back.
  form_->Deactivated();
  EXPECT_FALSE(TAccElement::Focus(*form_).has_value());
  form_->Activated();
  // A single event covers both calls: losing the window's focus is not reported, regaining it is.
  EXPECT_EQ(Events(), "focus ComboBox1\n");
}

TEST_F(AccessibilityTest, ParentsChildrenIdsAndHitTestsAgree) {
  form_->FormCreate(form_);
  // The drop-down has to be open, or its list and rows would have no root and fail the bounds
  // check in the loop.
  Combo().DropDown();
  TPopupRoot* popup = form_->OpenedPopup();
  ASSERT_NE(popup, nullptr);
  int checked = 0;
  // Walks the tree with a stack instead of recursion: each element taken off the back puts its
  // children on.
  std::vector<TAccElement> pending{TAccElement(*form_)};
  while (!pending.empty()) {
    const TAccElement e = pending.back();
    pending.pop_back();
    SCOPED_TRACE(e.Name());
    EXPECT_EQ(TAccElement::Find(*form_, e.Id()), e);
    for (const TAccElement& child : e.Children()) {
      EXPECT_EQ(child.Parent(), e);
      pending.push_back(child);
    }
    const TAccBounds b = e.Bounds();
    ASSERT_NE(b.root, nullptr);
    const TPointF centre{(b.rect.Left + b.rect.Right) / 2, (b.rect.Top + b.rect.Bottom) / 2};
    // Rows cover the middle of the popup list: its centre is at height 68.5, inside the row from
    // 59 to 78, so the hit is a child of the list and not the list itself.
    if (e.Role() == TAccRole::List && b.root == popup) {
      // The list's centre is one of its rows.
      EXPECT_EQ(TAccElement::At(*form_, *b.root, centre)->Parent(), e);
    } else if (e.Role() == TAccRole::List) {
      // One unit in from the bottom left corner, at 105,405, is clear of ListBoxItem1, which
      // starts at 106 and ends at 257 down, so the list box itself is hit.
      EXPECT_EQ(TAccElement::At(*form_, *b.root, {b.rect.Left + 1, b.rect.Bottom - 1}), e);
    } else {
      // This holds for the form as well: its centre, 320,240, is bare, being right of the list box
      // and below the button.
      EXPECT_EQ(TAccElement::At(*form_, *b.root, centre), e);
    }
    ++checked;
  }
  // The form, the combo box, its list and seven rows, the button, the list box and its item: 1 + 1
  // + 1 + 7 + 1 + 1 + 1 = 13. The count catches a walk that ends early.
  EXPECT_EQ(checked, 13);
  EXPECT_FALSE(TAccElement(*form_).Parent().has_value());
  EXPECT_FALSE(TAccElement::At(*form_, *form_, {700, 10}).has_value());
  EXPECT_FALSE(TAccElement::Find(*form_, -1).has_value());
}

TEST_F(AccessibilityTest, SelectMovesSelectionAndFocus) {
  form_->FormCreate(form_);
  const TAccElement item = Element(*form_->ListBoxItem1);
  EXPECT_TRUE(item.Select(asfTakeFocus | asfTakeSelection));
  EXPECT_TRUE(form_->ListBoxItem1->IsSelected());
  // Taking the focus through an item focuses the list box that holds it, as a click does.
  EXPECT_EQ(form_->Focused(), form_->ListBox1);
  EXPECT_TRUE(item.Select(asfRemoveSelection));
  EXPECT_EQ(form_->ListBox1->ItemIndex(), -1);
  // Nothing is selected any more, so removing the selection again reports failure.
  EXPECT_FALSE(item.Select(asfRemoveSelection));

  // A row of the closed drop-down: choosing it changes the combo box's value.
  windows_.accessibilityEvents.clear();
  // These elements are taken while the drop-down is closed and are used again after it opens, so
  // they must remain valid across that change. With FormCreate run, rows 3, 5 and 6 are "456",
  // "789" and "890".
  const auto rows = Element(*Combo().ListBox()).Children();
  EXPECT_TRUE(rows[3].Select(asfTakeSelection));
  EXPECT_EQ(Element(Combo()).Value(), "456");
  EXPECT_EQ(Events(), "value ComboBox1\n");
  // With the drop-down open it moves the highlight; the value stays until a
  // row is chosen.
  Combo().DropDown();
  EXPECT_TRUE(rows[5].Select(asfTakeSelection));
  EXPECT_EQ(Element(Combo()).Value(), "456");
  ASSERT_EQ(Element(*Combo().ListBox()).Selection().size(), 1U);
  EXPECT_EQ(Element(*Combo().ListBox()).Selection()[0], rows[5]);
  // The default action, unlike Select, chooses the row as Return does: the drop-down closes and
  // the value changes.
  EXPECT_TRUE(rows[6].DoDefaultAction());
  EXPECT_FALSE(Combo().DroppedDown());
  EXPECT_EQ(Element(Combo()).Value(), "890");
  // Neither the form nor the button can be selected.
  EXPECT_FALSE(TAccElement(*form_).Select(asfTakeSelection));
  EXPECT_FALSE(Element(*form_->Button1).Select(asfTakeSelection));
}

TEST_F(AccessibilityTest, UnavailableAndHiddenControls) {
  int clicks = 0;
  // Replaces the form's handler with a counter, to show that the action on a disabled button never
  // reaches OnClick. It refers to a local, so the button must not be clicked after this test's
  // body ends.
  form_->Button1->OnClick = [&clicks](TObject*) { ++clicks; };
  form_->Button1->SetEnabled(false);
  EXPECT_EQ(StateNames(Element(*form_->Button1).States()), "{unavailable}");
  EXPECT_FALSE(Element(*form_->Button1).DoDefaultAction());
  EXPECT_EQ(clicks, 0);
  // A disabled list makes its items unavailable too.
  form_->ListBox1->SetEnabled(false);
  // Disabling takes focusable away but leaves selectable, although Select is refused on the next
  // line.
  EXPECT_EQ(StateNames(Element(*form_->ListBoxItem1).States()), "{selectable,unavailable}");
  EXPECT_FALSE(Element(*form_->ListBoxItem1).Select(asfTakeSelection));
  form_->ListBox1->SetVisible(false);
  // Hiding the list adds to the states its item already has from the disabled parent; neither
  // replaces the other.
  EXPECT_EQ(StateNames(Element(*form_->ListBoxItem1).States()), "{selectable,unavailable,invisible}");
  form_->Hide();
  EXPECT_EQ(StateNames(TAccElement(*form_).States()), "{invisible}");
}

TEST_F(AccessibilityTest, RowsOutsideTheDropDownAreOffscreen) {
  // FormCreate has not run, so the combo box holds its five stored entries and these make ten,
  // more than the drop-down shows at once.
  for (int i = 0; i < 5; ++i) Combo().Items().Add("x" + std::to_string(i));
  Combo().DropDown();
  const auto rows = Element(*Combo().ListBox()).Children();
  ASSERT_EQ(rows.size(), 10U);
  // The first eight rows, 0 to 7, fit into the drop-down; rows 8 and 9 exist as elements but are
  // marked offscreen.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ((rows[i].States() & asOffscreen) != 0, i >= 8) << i;
  // Hit tests skip what cannot be seen.
  EXPECT_EQ(TAccElement::At(*form_, *form_->OpenedPopup(), {10, 2 + 19 * 7.5F}), rows[7]);
}

TEST_F(AccessibilityTest, ElementsOfDeletedControlsAreGoneAndNameChangesAreEvents) {
  windows_.accessibilityEvents.clear();
  form_->ListBoxItem1->SetText("Renamed");
  EXPECT_EQ(Events(), "name Renamed\n");
  // The id is read before the delete, because the control cannot be asked afterwards.
  const int id = form_->ListBoxItem1->AccessibleId();
  delete form_->ListBoxItem1;
  // Cleared by hand so that nothing later follows the form's field to the freed item.
  form_->ListBoxItem1 = nullptr;
  EXPECT_FALSE(TAccElement::Find(*form_, id).has_value());
  EXPECT_TRUE(Element(*form_->ListBox1).Children().empty());
}

TEST_F(AccessibilityTest, RowsThatComeAndGoAreToldWithTheirPlace) {
  using Record = HeadlessWindowSystem::ChildrenRecord;
  // The rows read with the form came before it was shown: nothing to tell.
  EXPECT_TRUE(windows_.childrenEvents.empty());
  TListBox& list = *form_->ListBox1;
  TListBox& dropDown = *Combo().ListBox();
  // Each told change agrees with the tree right after it.
  auto told = [&](const TListBox& container, bool added, int index, int childId) {
    // Exactly one record may be pending, so each change must be checked before the next is made.
    // An ASSERT that fails here leaves the lambda, not the test.
    ASSERT_EQ(windows_.childrenEvents.size(), 1U);
    EXPECT_EQ(windows_.childrenEvents[0], (Record{container.AccessibleId(), {added, index, childId}}));
    windows_.childrenEvents.clear();
    const auto children = Element(container).Children();
    // After a removal the place is empty or taken by the next row, so the index can be compared
    // with the tree for additions alone.
    if (added) {
      ASSERT_LT(static_cast<std::size_t>(index), children.size());
      EXPECT_EQ(children[static_cast<std::size_t>(index)].Id(), childId);
    }
    // A removed row must be gone from the whole form, so this helper does not suit a row that
    // moves to another list; that case is checked by hand further down.
    EXPECT_EQ(TAccElement::Find(*form_, childId).has_value(), added);
  };

  list.Items().Add("Last");
  told(list, true, 1, list.ItemByIndex(1)->AccessibleId());
  list.Items().Insert(0, "First");
  told(list, true, 0, list.ItemByIndex(0)->AccessibleId());
  const int item1 = form_->ListBoxItem1->AccessibleId();
  // Deleting the item object itself must be told just like Items().Delete. Its index is 1 because
  // "First" was inserted ahead of it.
  delete form_->ListBoxItem1;  // now the second row
  form_->ListBoxItem1 = nullptr;
  told(list, false, 1, item1);
  list.Items().Delete(0);
  // Just the count is checked, since the id of "First" was not kept. "Last" is now the one row
  // left in the list box.
  EXPECT_EQ(windows_.childrenEvents.size(), 1U);
  windows_.childrenEvents.clear();
  // The combo box's entries are the rows of its drop-down list, whether it
  // is open or not.
  Combo().Items().Add("999");
  // The five stored entries take indexes 0 to 4, so the new one lands at 5.
  told(dropDown, true, 5, dropDown.ItemByIndex(5)->AccessibleId());
  Combo().DropDown();
  const int second = dropDown.ItemByIndex(1)->AccessibleId();
  Combo().Items().Delete(1);
  told(dropDown, false, 1, second);
  Combo().CloseUp(false);
  // A row that moves to another list leaves one and joins the other.
  TListBoxItem* moving = list.ItemByIndex(0);
  moving->SetParent(&dropDown, 0);
  // Two records for one move, the removal before the addition, both with the same child id: the
  // row keeps its identity while its container changes.
  ASSERT_EQ(windows_.childrenEvents.size(), 2U);
  EXPECT_EQ(windows_.childrenEvents[0], (Record{list.AccessibleId(), {false, 0, moving->AccessibleId()}}));
  EXPECT_EQ(windows_.childrenEvents[1], (Record{dropDown.AccessibleId(), {true, 0, moving->AccessibleId()}}));
  windows_.childrenEvents.clear();
  // Nobody is told about a form that is not shown.
  form_->Hide();
  list.Items().Add("Unseen");
  EXPECT_TRUE(windows_.childrenEvents.empty());
}

TEST_F(AccessibilityTest, AControlDefinedOutsideThePlatformAnswersForItself) {
  // Under a plain control, which the model looks through.
  auto* panel = new TControl(form_);
  panel->SetParent(form_);
  // Left, top, width and height. The knob's place inside the panel is added to the panel's own, so
  // 10,10 in a panel at 0,420 becomes 10,430 in the form, and 60 by 20 units end at 70,450.
  panel->SetBounds(0, 420, 200, 60);
  auto* knob = new TTestSwitch(form_);
  knob->SetParent(panel);
  knob->SetBounds(10, 10, 60, 20);
  EXPECT_EQ(Tree(),
            kTreeBeforeCreate + "  pushbutton \"Night mode\" value=\"off\" {focusable} 10,430,70,450 action=Turn on\n");
  const TAccElement element = Element(*knob);
  // The panel has no element of its own, so the knob's parent in the tree is the form, though its
  // parent control is the panel.
  EXPECT_EQ(element.Parent(), TAccElement(*form_));
  EXPECT_EQ(TAccElement::At(*form_, *form_, {40, 440}), element);

  windows_.accessibilityEvents.clear();
  EXPECT_TRUE(element.DoDefaultAction());
  EXPECT_TRUE(knob->on);
  EXPECT_EQ(Events(), "value Night mode\n");
  EXPECT_EQ(element.Value(), "on");
  EXPECT_EQ(element.DefaultAction(), "Turn off");
  EXPECT_TRUE(element.Select(asfTakeFocus));
  EXPECT_EQ(form_->Focused(), knob);
  // Pressed stays from the action above, since the switch is still on; taking the focus adds just
  // focused.
  EXPECT_EQ(StateNames(element.States()), "{focusable,focused,pressed}");
  EXPECT_EQ(Events(), "focus Night mode\n");
  // The model's common rules hold for it too: a disabled parent makes it
  // unavailable, and actions no longer reach it.
  panel->SetEnabled(false);
  // Disabling the panel removes focusable but not focused, and the switch still adds pressed for
  // itself.
  EXPECT_EQ(StateNames(element.States()), "{focused,pressed,unavailable}");
  EXPECT_FALSE(element.DoDefaultAction());
  // Still on: the model refused the action before AccDoDefault could flip the switch.
  EXPECT_TRUE(knob->on);
}

}  // namespace
