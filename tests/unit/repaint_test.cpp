// What a change of hover, press or focus asks to have painted again on the
// real form: only the controls whose look changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "ui/controls/listbox.h"
#include "ui/controls/styleobjects.h"
#include "ui/controls/styling.h"
#include "ui/graphics/boxtext.h"

namespace {

using namespace ui;

// Every test follows one pattern: bring the form to a known painted state, act on it, then read
// native_.invalidated, where the headless window lists the rectangles the form asked to have
// painted. The list only grows until it is cleared, so a test clears it between steps to tell one
// step's requests from the next.
class Repaint : public Form1Fixture {
 protected:
  void SetUp() override {
    Form1Fixture::SetUp();
    // The window is attached after the base set-up because form_ is created there; with no form
    // there is nothing to attach to.
    if (form_ != nullptr) form_->SetNative(&native_);
  }

  // Paints everything once: every control has taken its style.
  void PaintOnce() {
    // The frame is thrown away. The paint is run for its effect on the controls, and whatever was
    // asked for before or during it is dropped at the end, so a test starts from an empty list.
    TBitmap frame(640, 480);
    TCanvas canvas(frame, 1.0F);
    form_->PaintRoot(canvas);
    native_.invalidated.clear();
  }
  static TPointF Inside(const TControl& c) {
    // Takes the middle across but only 5 below the top edge: a control from (100, 40) to (180, 70)
    // gives (140, 45).
    const TRectF r = c.AbsoluteRect();
    return {(r.Left + r.Right) / 2, r.Top + 5};
  }
  void MoveTo(TPointF p) { form_->MouseMove(0, p); }

  HeadlessNativeWindow native_;
};

TEST_F(Repaint, ThePointerMovingFromTheListBoxOntoTheComboBoxPaintsOnlyTheComboBox) {
  PaintOnce();
  MoveTo(Inside(*form_->ListBox1));
  // Without a hovered control the empty list checked next would prove nothing.
  ASSERT_NE(form_->Hovered(), nullptr);
  // The list's frame and rows look the same under the pointer.
  EXPECT_TRUE(native_.invalidated.empty());
  MoveTo(Inside(*form_->ComboBox1));
  ASSERT_EQ(form_->Hovered(), form_->ComboBox1);
  // One move both leaves the list and enters the combo box. A repaint of the list on leaving would
  // show here as a second rectangle.
  ASSERT_EQ(native_.invalidated.size(), 1U);
  EXPECT_EQ(native_.invalidated[0], form_->ComboBox1->AbsoluteRect());
  native_.invalidated.clear();
  MoveTo({5, 5});  // nothing there
  EXPECT_EQ(form_->Hovered(), nullptr);
  ASSERT_EQ(native_.invalidated.size(), 1U);
  EXPECT_EQ(native_.invalidated[0], form_->ComboBox1->AbsoluteRect());
}

TEST_F(Repaint, AButtonWhoseLookChangesIsPaintedOnEachChange) {
  PaintOnce();
  TButton& button = *form_->Button1;
  const TRectF rect = button.AbsoluteRect();
  // Checks one step and clears the list for the next. A failed ASSERT leaves only this lambda, not
  // the test, and skips the clearing, so later steps may then fail as well.
  auto only = [&](const char* what) {
    ASSERT_EQ(native_.invalidated.size(), 1U) << what;
    EXPECT_EQ(native_.invalidated[0], rect) << what;
    native_.invalidated.clear();
  };
  MoveTo(Inside(button));
  only("hover");
  // May be null when nothing has the focus, which is why the loop below tests it before asking for
  // its rectangle. It must not be the button, or the press would move no focus.
  TControl* before = form_->Focused();
  ASSERT_NE(before, &button);
  form_->MouseDown(TMouseButton::Left, 0, Inside(button));
  // Pressed and focused; the control that had the focus lost it.
  ASSERT_FALSE(native_.invalidated.empty());
  // Searched for rather than expected at an index: the press changes two controls, and neither the
  // order nor the number of their requests is fixed here.
  EXPECT_NE(std::find(native_.invalidated.begin(), native_.invalidated.end(), rect), native_.invalidated.end());
  // The other half of the check: each rectangle belongs to the button or to the control that lost
  // the focus, so nothing else was disturbed.
  for (const TRectF& r : native_.invalidated) {
    EXPECT_TRUE(r == rect || (before != nullptr && r == before->AbsoluteRect()));
  }
  native_.invalidated.clear();
  // Released: no longer pressed (the click's handler changes the combo box,
  // which paints itself).
  form_->MouseUp(TMouseButton::Left, 0, Inside(button));
  EXPECT_NE(std::find(native_.invalidated.begin(), native_.invalidated.end(), rect), native_.invalidated.end());
  native_.invalidated.clear();
  // The handler's requests were cleared above, so the button losing its hovered look must be the
  // single request left.
  MoveTo({5, 5});
  only("leave");
}

TEST_F(Repaint, BeforeItsStyleIsTakenEveryChangeOfStateIsPainted) {
  // Nothing painted yet: nothing is known about the looks.
  MoveTo(Inside(*form_->ListBox1));
  // The same move asks for nothing once PaintOnce has run, as the first test shows. Here the
  // request must come, since skipping it needs looks that are already known.
  EXPECT_FALSE(native_.invalidated.empty());
}

TEST_F(Repaint, AnImageChoosesTheSameValueForLinkSetsThatLookTheSame) {
  PaintOnce();
  auto* frame = DynamicCast<TImageStyleObject>(form_->ListBox1->FindStylePart("background"));
  ASSERT_NE(frame, nullptr);
  // The number itself means nothing to the test; only whether it stays equal across a change of
  // state matters. Equal for the list's frame and different for the button's face matches which of
  // the two is repainted on hover.
  const std::uint64_t normal = frame->StateChoice();
  MoveTo(Inside(*form_->ListBox1));
  EXPECT_EQ(frame->StateChoice(), normal);
  auto* face = DynamicCast<TImageStyleObject>(form_->Button1->FindStylePart("background"));
  ASSERT_NE(face, nullptr);
  const std::uint64_t idle = face->StateChoice();
  MoveTo(Inside(*form_->Button1));
  EXPECT_NE(face->StateChoice(), idle);
}

// --- moves and sizes set from code ------------------------------------------

bool Holds(const TRectF& outer, const TRectF& inner) {
  // Edges may coincide, so a rectangle holds itself. {0, 0, 10, 10} holds {2, 2, 10, 10} but not
  // {2, 2, 11, 10}.
  return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
         outer.Bottom >= inner.Bottom;
}

TEST_F(Repaint, MovingOrSizingAControlFromCodePaintsItsOldAndItsNewPlace) {
  struct Case {
    const char* name;
    std::function<void(TControl&)> change;
  };
  // The first case is meant to leave the old place entirely and the second to overlap it, while
  // the sizing cases keep the top left corner. The last two set a single field by member pointer,
  // so the request must also come when SetBounds is not called by the test.
  const std::vector<Case> cases = {
      {"moved far by SetBounds", [](TControl& c) { c.SetBounds(300, 400, c.Width(), c.Height()); }},
      {"moved a little by SetBounds",
       [](TControl& c) { c.SetBounds(c.Position.X + 3, c.Position.Y + 2, c.Width(), c.Height()); }},
      {"grown", [](TControl& c) { c.SetBounds(c.Position.X, c.Position.Y, c.Width() + 40, c.Height() + 10); }},
      {"shrunk", [](TControl& c) { c.SetBounds(c.Position.X, c.Position.Y, c.Width() / 2, c.Height() / 2); }},
      {"Position.Y through the description", [](TControl& c) { c.Position.Set(&TPointFields::Y, 420); }},
      {"Size.Width through the description", [](TControl& c) { c.Size.Set(&TSizeFields::Width, 12); }},
  };
  TControl& button = *form_->Button1;
  // Kept in the parent's coordinates, which SetBounds takes. The rectangles compared below come
  // from AbsoluteRect, in the coordinates of the requests.
  const TRectF home = TRectF::FromSize(button.Position.X, button.Position.Y, button.Width(), button.Height());
  for (const Case& c : cases) {
    // Each case starts from the same place, so no change builds on the one before. The paint must
    // follow, because putting the button back asks for paints of its own.
    button.SetBounds(home.Left, home.Top, home.Width(), home.Height());
    PaintOnce();
    const TRectF before = button.AbsoluteRect();
    c.change(button);
    const TRectF after = button.AbsoluteRect();
    ASSERT_NE(before, after) << c.name;
    ASSERT_FALSE(native_.invalidated.empty()) << c.name;
    // One single request must hold the whole rectangle; two that cover it only together do not
    // count.
    auto covered = [&](const TRectF& r) {
      return std::any_of(native_.invalidated.begin(), native_.invalidated.end(),
                         [&](const TRectF& i) { return Holds(i, r); });
    };
    EXPECT_TRUE(covered(before)) << c.name << ": the old place";
    EXPECT_TRUE(covered(after)) << c.name << ": the new place";
    // Nothing else, and far apart places are asked for one by one.
    const TRectF both = before.Union(after);
    // The upper bound. A move from {0, 0, 10, 10} to {3, 2, 13, 12} may ask for anything within
    // {0, 0, 13, 12}. When the places do not meet, their union is refused too, since it would
    // repaint all that lies between them.
    for (const TRectF& r : native_.invalidated) {
      EXPECT_TRUE(Holds(both, r)) << c.name;
      if (before.Intersect(after).IsEmpty()) {
        EXPECT_TRUE(r == before || r == after) << c.name;
      }
    }
  }
}

TEST_F(Repaint, SettingTheSameBoundsAgainPaintsNothing) {
  PaintOnce();
  TControl& combo = *form_->ComboBox1;
  // The same values go in by three ways, SetBounds and one field each of Position and Size, and
  // none may count as a change.
  combo.SetBounds(combo.Position.X, combo.Position.Y, combo.Width(), combo.Height());
  combo.Position.Set(&TPointFields::X, combo.Position.X);
  combo.Size.Set(&TSizeFields::Height, combo.Height());
  EXPECT_TRUE(native_.invalidated.empty());
}

TEST_F(Repaint, AControlWhoseStyleOverflowsItPaintsWhatClipsItWhenMoved) {
  PaintOnce();
  // A row's style is not clipped to the row, only to the list's viewport.
  TListBox& list = *form_->ListBox1;
  TListBoxItem* row = list.ItemByIndex(0);
  ASSERT_NE(row, nullptr);
  row->SetBounds(row->Position.X, row->Position.Y + 7, row->Width(), row->Height());
  const TRectF box = list.AbsoluteRect();
  // The viewport is given relative to the list, so it is shifted to the list's place to compare
  // with a request: {1, 1, 99, 79} in a list at (20, 30) becomes {21, 31, 119, 109}.
  const TRectF viewport = list.ViewportRect().Offset(box.Left, box.Top);
  ASSERT_EQ(native_.invalidated.size(), 1U);
  EXPECT_EQ(native_.invalidated[0], viewport);
}

TEST_F(Repaint, ALayoutAppliedWhilePaintingAsksForNoFurtherPaint) {
  PaintOnce();
  // A new size lays the button's style out again in the next paint; the
  // parts it moves lie in what the change asked for.
  TControl& button = *form_->Button1;
  button.SetBounds(button.Position.X, button.Position.Y, button.Width() + 30, button.Height() + 8);
  ASSERT_FALSE(native_.invalidated.empty());
  // Drops the request made by the resize itself, so what is found at the end can only come from
  // the paint.
  native_.invalidated.clear();
  TBitmap frame(640, 480);
  TCanvas canvas(frame, 1.0F);
  // Painted directly and not through PaintOnce, which clears the list at its end and would hide
  // the very requests looked for.
  form_->PaintRoot(canvas);
  EXPECT_TRUE(native_.invalidated.empty());
}

// --- parts found once ---------------------------------------------------------

TEST_F(Repaint, PaintingAControlAgainSearchesNoStyleByName) {
  TBitmap frame(640, 480);
  TCanvas canvas(frame, 1.0F);
  const std::vector<TControl*> controls = {form_->ComboBox1, form_->Button1, form_->ListBox1};
  auto paint = [&] {
    for (TControl* c : controls) c->PaintTree(canvas);
  };
  // The counter is shared by the whole program and earlier work has raised it, so readings are
  // compared with each other and never with zero.
  const std::uint64_t start = StyleNameSearches();
  paint();
  // Taking the styles searched for them and their parts.
  const std::uint64_t taken = StyleNameSearches();
  ASSERT_GT(taken, start);
  paint();
  EXPECT_EQ(StyleNameSearches(), taken) << "a second paint";
  // Hovered, pressed and focused looks choose other links of the same images.
  MoveTo(Inside(*form_->Button1));
  form_->MouseDown(TMouseButton::Left, 0, Inside(*form_->Button1));
  paint();
  EXPECT_EQ(StyleNameSearches(), taken) << "a paint in another state";
  form_->MouseUp(TMouseButton::Left, 0, {5, 5});
}

TEST_F(Repaint, AnImageFindsItsBitmapAgainWhenItsSourceLookupChanges) {
  PaintOnce();
  auto* face = DynamicCast<TImageStyleObject>(form_->Button1->FindStylePart("background"));
  ASSERT_NE(face, nullptr);
  const TBitmapObject* skin = face->SourceBitmap();
  ASSERT_NE(skin, nullptr);
  // The pool is global, so the probe would be seen by other tests if it were not cleared at the
  // end.
  GlobalStylePool().AddBitmap("probe.png", TBitmap(4, 4));
  const auto* probe = DynamicCast<TBitmapObject>(FindInSource(GlobalStylePool(), "probe.png"));
  ASSERT_NE(probe, nullptr);
  // The bitmap was already found once through the old name. Setting the property must make the
  // image look again instead of handing out the one it holds.
  face->SetPropertyValue("SourceLookup", Value::String("probe.png"));
  EXPECT_EQ(face->SourceBitmap(), probe);
  face->SetPropertyValue("SourceLookup", Value::String(kSkinBitmapName));
  EXPECT_NE(face->SourceBitmap(), probe);
  GlobalStylePool().Clear();  // the skin is read again when next asked for
}

TEST_F(Repaint, SeveralPartsFoundInOneWalkAreTheOnesFoundOneByOne) {
  PaintOnce();
  for (TStyledControl* control :
       std::vector<TStyledControl*>{form_->ComboBox1, form_->Button1, form_->ListBox1->ItemByIndex(0)}) {
    // The copy exists because PaintOnce made the control take its style; before that there may be
    // nothing to dereference.
    TControl& copy = *control->StyleCopy();
    // Holds one name in two spellings of case, one that no part has and an empty one. The single
    // search is the reference for each, so found[i] must answer names[i] whatever the order or
    // repetition.
    const std::array<std::string_view, 7> names = {"content", "FONT", "text", "missing", "", "background", "font"};
    std::array<TVisualObject*, 7> found{};
    FindByStyleNames(copy, names, found);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(found[i], FindByStyleName(copy, names[i])) << control->Name() << " " << names[i];
    }
    // What the control writes its text with is among them.
    EXPECT_EQ(control->TextParts().font, FindByStyleName(copy, "font")) << control->Name();
  }
}

}  // namespace

// --- the drop-down ------------------------------------------------------------

TEST_F(Repaint, PaintingTheOpenDropDownAsksForNoFurtherPaintAtEveryOpening) {
  PaintOnce();
  TComboBox& combo = *form_->ComboBox1;
  // Repeated because the list may be in another state at a later opening than at the first.
  for (int opening = 1; opening <= 3; ++opening) {
    combo.DropDown();
    HeadlessNativeWindow* popupWindow = windows_.PopupWindow();
    ASSERT_NE(popupWindow, nullptr);
    // Opening asks for paints of its own; both windows are cleared so that only requests made
    // while painting remain.
    popupWindow->invalidated.clear();
    native_.invalidated.clear();
    // The list takes its drop-down style while it is painted: that paint
    // draws it, and neither the popup nor the combo box asks for another.
    TBitmap frame(400, 300);
    TCanvas canvas(frame, 1.0F);
    windows_.openPopup->PaintRoot(canvas);
    EXPECT_TRUE(popupWindow->invalidated.empty()) << "opening " << opening;
    EXPECT_TRUE(native_.invalidated.empty()) << "opening " << opening;
    combo.CloseUp(false);
    PaintOnce();
  }
}

TEST_F(Repaint, ARowAddedOrTakenOutPaintsTheListAndTheComboBox) {
  PaintOnce();
  TComboBox& combo = *form_->ComboBox1;
  TListBox& list = *form_->ListBox1;
  struct Case {
    const char* what;
    std::function<void()> change;
    const TControl* painted;
  };
  // The cases run one after another on the same form, so each lambda looks up its row when called.
  // For the combo box the change is made in its list, yet the place to repaint is the combo box
  // itself.
  const std::vector<Case> cases = {
      {"a row added to the list box", [&] { list.Items().Add("added"); }, &list},
      {"a row of the list box taken out", [&] { list.ItemByIndex(0)->SetParent(nullptr); }, &list},
      {"an entry added to the combo box", [&] { combo.Items().Add("999"); }, &combo},
      {"an entry of the combo box taken out", [&] { combo.ListBox()->ItemByIndex(0)->SetParent(nullptr); }, &combo},
  };
  for (const Case& c : cases) {
    c.change();
    ASSERT_FALSE(native_.invalidated.empty()) << c.what;
    EXPECT_EQ(native_.TakeDirty(), c.painted->AbsoluteRect()) << c.what;
    PaintOnce();
  }
}
