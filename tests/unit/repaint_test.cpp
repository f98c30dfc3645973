// What a change of hover, press or focus asks to have painted again on the
// real form: only the controls whose look changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/unit/app_fixture.h"
#include "ui/controls/styleobjects.h"
#include "ui/controls/styling.h"

namespace {

using namespace ui;

class Repaint : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    SetTextEngine(&text_);
    app_.CreateForm(Form1);
    windows_.Post([this] { form_ = Form1; });
    app_.Run();
    ASSERT_NE(form_, nullptr);
    form_->SetNative(&native_);
  }
  void TearDown() override {
    // The form goes with the application, after this fixture's window.
    if (form_ != nullptr) form_->SetNative(nullptr);
    SetTextEngine(nullptr);
    AppFixture::TearDown();
  }

  // Paints everything once: every control has taken its style.
  void PaintOnce() {
    TBitmap frame(640, 480);
    TCanvas canvas(frame, 1.0F);
    form_->PaintRoot(canvas);
    native_.invalidated.clear();
  }
  static TPointF Inside(const TControl& c) {
    const TRectF r = c.AbsoluteRect();
    return {(r.Left + r.Right) / 2, r.Top + 5};
  }
  void MoveTo(TPointF p) { form_->MouseMove(0, p); }

  TBoxTextEngine text_;
  HeadlessNativeWindow native_;
  TForm1* form_ = nullptr;
};

TEST_F(Repaint, ThePointerMovingFromTheListBoxOntoTheComboBoxPaintsOnlyTheComboBox) {
  PaintOnce();
  MoveTo(Inside(*form_->ListBox1));
  ASSERT_NE(form_->Hovered(), nullptr);
  // The list's frame and rows look the same under the pointer.
  EXPECT_TRUE(native_.invalidated.empty());
  MoveTo(Inside(*form_->ComboBox1));
  ASSERT_EQ(form_->Hovered(), form_->ComboBox1);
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
  auto only = [&](const char* what) {
    ASSERT_EQ(native_.invalidated.size(), 1U) << what;
    EXPECT_EQ(native_.invalidated[0], rect) << what;
    native_.invalidated.clear();
  };
  MoveTo(Inside(button));
  only("hover");
  TControl* before = form_->Focused();
  ASSERT_NE(before, &button);
  form_->MouseDown(TMouseButton::Left, 0, Inside(button));
  // Pressed and focused; the control that had the focus lost it.
  ASSERT_FALSE(native_.invalidated.empty());
  EXPECT_NE(std::find(native_.invalidated.begin(), native_.invalidated.end(), rect), native_.invalidated.end());
  for (const TRectF& r : native_.invalidated) {
    EXPECT_TRUE(r == rect || (before != nullptr && r == before->AbsoluteRect()));
  }
  native_.invalidated.clear();
  // Released: no longer pressed (the click's handler changes the combo box,
  // which paints itself).
  form_->MouseUp(TMouseButton::Left, 0, Inside(button));
  EXPECT_NE(std::find(native_.invalidated.begin(), native_.invalidated.end(), rect), native_.invalidated.end());
  native_.invalidated.clear();
  MoveTo({5, 5});
  only("leave");
}

TEST_F(Repaint, BeforeItsStyleIsTakenEveryChangeOfStateIsPainted) {
  // Nothing painted yet: nothing is known about the looks.
  MoveTo(Inside(*form_->ListBox1));
  EXPECT_FALSE(native_.invalidated.empty());
}

TEST_F(Repaint, AnImageChoosesTheSameValueForLinkSetsThatLookTheSame) {
  PaintOnce();
  auto* frame = DynamicCast<TImageStyleObject>(form_->ListBox1->FindStylePart("background"));
  ASSERT_NE(frame, nullptr);
  const std::uint64_t normal = frame->StateChoice();
  MoveTo(Inside(*form_->ListBox1));
  EXPECT_EQ(frame->StateChoice(), normal);
  auto* face = DynamicCast<TImageStyleObject>(form_->Button1->FindStylePart("background"));
  ASSERT_NE(face, nullptr);
  const std::uint64_t idle = face->StateChoice();
  MoveTo(Inside(*form_->Button1));
  EXPECT_NE(face->StateChoice(), idle);
}

}  // namespace
