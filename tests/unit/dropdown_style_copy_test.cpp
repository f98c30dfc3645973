// The drop-down's list keeps the copy of its style between openings: set
// aside while the combo box is closed, taken back at the next opening, and
// dropped whenever the style it came from may no longer be the one to use.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "ui/controls/popup.h"
#include "ui/controls/styling.h"

namespace {

using namespace ui;

class DropDownStyleCopy : public Form1Fixture {
 protected:
  TComboBox& Combo() { return *form_->ComboBox1; }
  TListBox& List() { return *Combo().ListBox(); }

  // The open drop-down, painted into a recording canvas of its size.
  std::vector<TDrawRecord> PaintPopup() {
    auto* popup = dynamic_cast<TRoot*>(List().Parent());
    EXPECT_NE(popup, nullptr);
    if (popup == nullptr) return {};
    const TRectF r = popup->ClientRect();
    TRecordingCanvas canvas(static_cast<int>(r.Width()), static_cast<int>(r.Height()), 1);
    popup->PaintRoot(canvas);
    return canvas.records;
  }

  static bool HasChild(const TVisualObject& parent, const TVisualObject* child) {
    const auto& children = parent.Children();
    return std::find(children.begin(), children.end(), child) != children.end();
  }
};

TEST_F(DropDownStyleCopy, TheSameCopyPaintsEveryOpeningAlike) {
  Combo().DropDown();
  ASSERT_TRUE(Combo().DroppedDown());
  const std::vector<TDrawRecord> first = PaintPopup();
  TControl* copy = List().StyleCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->StyleName(), "dropdownstyle");
  EXPECT_EQ(List().StyleAside(), nullptr);

  Combo().CloseUp(false);
  // Closed, the list holds the copy aside: no child of it, and no copy in use.
  EXPECT_EQ(List().StyleCopy(), nullptr);
  EXPECT_EQ(List().StyleAside(), copy);
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_FALSE(HasChild(List(), copy));

  for (int opening = 2; opening <= 3; ++opening) {
    Combo().DropDown();
    ASSERT_TRUE(Combo().DroppedDown());
    EXPECT_EQ(List().StyleCopy(), copy) << "opening " << opening;
    EXPECT_EQ(List().StyleAside(), nullptr) << "opening " << opening;
    ASSERT_FALSE(List().Children().empty());
    EXPECT_EQ(List().Children().front(), copy) << "the copy is the list's first child again";
    const std::vector<TDrawRecord> again = PaintPopup();
    ASSERT_EQ(again.size(), first.size()) << "opening " << opening;
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(again[i].kind, first[i].kind) << i;
      EXPECT_EQ(again[i].rect, first[i].rect) << i;
      EXPECT_EQ(again[i].clip, first[i].clip) << i;
      EXPECT_EQ(again[i].color, first[i].color) << i;
      EXPECT_EQ(again[i].text, first[i].text) << i;
    }
    Combo().CloseUp(false);
    EXPECT_EQ(List().StyleAside(), copy);
  }
}

// What drops the copy set aside, and the style the next opening takes then.
TEST_F(DropDownStyleCopy, ChangesOfTheStyleDropTheCopySetAside) {
  struct Case {
    const char* what;
    std::function<void(TForm1&)> change;
    std::function<void(TForm1&)> undo;
    const char* styleAfter;
  };
  const std::vector<Case> cases = {
      {"the form's style book goes", [](TForm1& f) { f.SetStyleBook(nullptr); },
       [](TForm1& f) { f.SetStyleBook(f.StyleBook1); }, "dropdownstyle"},
      {"the list looks up another style", [](TForm1& f) { f.ComboBox1->ListBox()->SetStyleLookup("nosuchstyle"); },
       [](TForm1& f) { f.ComboBox1->ListBox()->SetStyleLookup("ListBoxItem1Style1"); }, "dropdownstyle"},
      {"the combo box looks up another style", [](TForm1& f) { f.ComboBox1->SetStyleLookup("nosuchstyle"); },
       [](TForm1& f) { f.ComboBox1->SetStyleLookup("ComboBox1Style1"); }, "dropdownstyle"},
  };
  const std::string comboStyle = Combo().StyleLookup();
  ASSERT_EQ(comboStyle, "ComboBox1Style1");
  ASSERT_EQ(List().StyleLookup(), "ListBoxItem1Style1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The combo box paints first, as on the screen: it has its copy then.
    ASSERT_TRUE(Combo().NeedStyle());
    Combo().DropDown();
    ASSERT_TRUE(List().NeedStyle());
    Combo().CloseUp(false);
    ASSERT_NE(List().StyleAside(), nullptr);
    c.change(*form_);
    EXPECT_EQ(List().StyleAside(), nullptr);
    Combo().DropDown();
    EXPECT_EQ(List().StyleCopy(), nullptr) << "looked up again at the paint";
    ASSERT_TRUE(List().NeedStyle());
    EXPECT_EQ(List().StyleCopy()->StyleName(), c.styleAfter);
    Combo().CloseUp(false);
    c.undo(*form_);
  }
}

// A copy comes back only into the style book it was taken under.
TEST_F(DropDownStyleCopy, ACopyFromAnotherStyleBookIsNotTakenBack) {
  struct Case {
    bool moved;  // to a root without a style book while the copy is aside
    bool takenBack;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.moved ? "moved" : "stayed");
    TListBox list(nullptr);
    list.SetBounds(0, 0, 100, 100);
    list.SetParent(form_);
    ASSERT_TRUE(list.NeedStyle());
    TControl* copy = list.StyleCopy();
    list.SwapStyleAside();
    EXPECT_EQ(list.StyleCopy(), nullptr);
    EXPECT_EQ(list.StyleAside(), copy);
    TPopupRoot elsewhere(nullptr);
    if (c.moved) list.SetParent(&elsewhere);
    list.SwapStyleAside();
    EXPECT_EQ(list.StyleCopy(), c.takenBack ? copy : nullptr);
    EXPECT_EQ(list.StyleAside(), nullptr);
    list.SetParent(nullptr);
  }
}

}  // namespace
