// Forced colours (a high-contrast theme): each control's choice of palette
// roles by state, and the real form painted against an unusual palette at
// the three scales: only palette colours and blends between two of them,
// frames and focus indicators where and as thick as they must be, the list
// row's and the drop-down's selection, and the skin back exactly once the
// colours are no longer forced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "ui/controls/forcedcolors.h"
#include "ui/core/saturate.h"
#include "ui/graphics/canvas.h"
#include "ui/graphics/png.h"

namespace {

using namespace ui;
using enum TSystemColor;

// Checks forced colours on two levels. The first tests hand a state straight to each control's
// ForcedLookFor and compare the roles it picks. The others give the windows a palette through
// SetForcedColors, bring the form into a state with mouse, focus or selection calls, then paint a
// root into a bitmap and read its pixels, or ask a headless window which area it was told to
// repaint. Tests that step through states call Reset before each one, since a form keeps its state
// between rounds. kNone stands for a role that a look leaves out.
constexpr std::optional<TSystemColor> kNone = std::nullopt;

// --- the choice of roles ----------------------------------------------------

struct LookCase {
  const char* name;
  TForcedState state;
  TForcedLook look;
};

// Compares role by role instead of whole looks, so that a failure names the role that is wrong.
// The chooser is a plain function pointer, which lets one helper serve all four controls.
void CheckLooks(const char* control, TForcedLook (*choose)(const TForcedState&), const std::vector<LookCase>& cases) {
  for (const LookCase& c : cases) {
    const TForcedLook got = choose(c.state);
    EXPECT_EQ(got.fill, c.look.fill) << control << " " << c.name << ": fill";
    EXPECT_EQ(got.frame, c.look.frame) << control << " " << c.name << ": frame";
    EXPECT_EQ(got.text, c.look.text) << control << " " << c.name << ": text";
    EXPECT_EQ(got.focus, c.look.focus) << control << " " << c.name << ": focus";
  }
}

// Members not named keep their defaults, so each constant below lists only what differs from an
// enabled control at rest.
constexpr TForcedState kNormal{};
constexpr TForcedState kHot{.hot = true};
constexpr TForcedState kFocused{.focused = true};
constexpr TForcedState kHotFocused{.hot = true, .focused = true};
// Hot is set too, so the WindowText frame expected for it shows that pressed outranks hot.
constexpr TForcedState kPressed{.hot = true, .pressed = true, .focused = true};
constexpr TForcedState kDisabled{.enabled = false};
// Hot and focused are set although the control is disabled, to show that neither has an effect
// then.
constexpr TForcedState kDisabledFocusedHot{.enabled = false, .hot = true, .focused = true};
constexpr TForcedState kSelected{.selected = true};
constexpr TForcedState kDisabledSelected{.enabled = false, .selected = true};

// The rows fix an order of precedence: disabled overrides hot and focused, and pressed overrides
// hot. Focus changes none of the other roles; it only adds an indicator in the same role as the
// text, so the indicator turns to HighlightText when the pressed fill turns to Highlight.
TEST(ForcedLook, ButtonRolesByState) {
  CheckLooks(
      "button", &TButton::ForcedLookFor,
      {
          {"normal", kNormal, {ButtonFace, WindowText, ButtonText, kNone}},
          {"hot", kHot, {ButtonFace, Highlight, ButtonText, kNone}},
          {"focused", kFocused, {ButtonFace, WindowText, ButtonText, ButtonText}},
          {"hot and focused", kHotFocused, {ButtonFace, Highlight, ButtonText, ButtonText}},
          {"pressed", kPressed, {Highlight, WindowText, HighlightText, HighlightText}},
          {"pressed without focus", {.hot = true, .pressed = true}, {Highlight, WindowText, HighlightText, kNone}},
          {"disabled", kDisabled, {ButtonFace, GrayText, GrayText, kNone}},
          {"disabled, hot, focused", kDisabledFocusedHot, {ButtonFace, GrayText, GrayText, kNone}},
          {"selected means nothing", kSelected, {ButtonFace, WindowText, ButtonText, kNone}},
      });
}

// Same precedence as the button, on Window instead of ButtonFace. When pressed, the frame goes
// back to WindowText; left at the hot colour, Highlight, it would vanish into the Highlight fill.
TEST(ForcedLook, ComboBoxRolesByState) {
  CheckLooks("combo box", &TComboBox::ForcedLookFor,
             {
                 {"normal", kNormal, {Window, WindowText, WindowText, kNone}},
                 {"hot", kHot, {Window, Highlight, WindowText, kNone}},
                 {"focused", kFocused, {Window, WindowText, WindowText, WindowText}},
                 {"hot and focused", kHotFocused, {Window, Highlight, WindowText, WindowText}},
                 {"pressed", kPressed, {Highlight, WindowText, HighlightText, HighlightText}},
                 {"disabled", kDisabled, {Window, GrayText, GrayText, kNone}},
                 {"disabled, hot, focused", kDisabledFocusedHot, {Window, GrayText, GrayText, kNone}},
             });
}

// Unlike the button and the combo box, the list box does not react to the pointer: hot keeps the
// WindowText frame.
TEST(ForcedLook, ListBoxRolesByState) {
  CheckLooks("list box", &TListBox::ForcedLookFor,
             {
                 {"normal", kNormal, {Window, WindowText, WindowText, kNone}},
                 {"hot looks the same", kHot, {Window, WindowText, WindowText, kNone}},
                 {"focused", kFocused, {Window, WindowText, WindowText, WindowText}},
                 {"disabled", kDisabled, {Window, GrayText, GrayText, kNone}},
                 {"disabled and focused", kDisabledFocusedHot, {Window, GrayText, GrayText, kNone}},
             });
}

// No fill and no frame means that the list box's own background shows through. Focus gives no
// indicator here because the list box draws it around all its rows, and disabled outranks
// selected, so the Highlight fill goes as well.
TEST(ForcedLook, ListItemRolesByState) {
  CheckLooks(
      "list item", &TListBoxItem::ForcedLookFor,
      {
          {"normal", kNormal, {kNone, kNone, WindowText, kNone}},
          {"hot looks the same", kHot, {kNone, kNone, WindowText, kNone}},
          {"selected", kSelected, {Highlight, kNone, HighlightText, kNone}},
          {"selected and focused", {.focused = true, .selected = true}, {Highlight, kNone, HighlightText, kNone}},
          {"disabled", kDisabled, {kNone, kNone, GrayText, kNone}},
          {"disabled and selected", kDisabledSelected, {kNone, kNone, GrayText, kNone}},
      });
}

TEST(ForcedLook, DifferentLooksHaveDifferentKeys) {
  std::vector<TForcedLook> looks;
  for (auto choose :
       {&TButton::ForcedLookFor, &TComboBox::ForcedLookFor, &TListBox::ForcedLookFor, &TListBoxItem::ForcedLookFor}) {
    for (const TForcedState& s : {kNormal, kHot, kFocused, kHotFocused, kPressed, kDisabled, kSelected}) {
      looks.push_back(choose(s));
    }
  }
  for (const TForcedLook& a : looks) {
    // Keys have to agree with equality both ways. The button's normal and selected looks are equal
    // and must share a key; its normal and hot looks differ in the frame alone and must not. Each
    // look is also compared with itself.
    for (const TForcedLook& b : looks) EXPECT_EQ(a == b, a.Key() == b.Key());
  }
}

// --- the form painted -------------------------------------------------------

// Yellow on black with colours no skin uses, every role its own colour.
TForcedColors TestPalette() {
  // Two roles sharing a colour would let a mix-up between them pass unnoticed in the pixel checks.
  TForcedColors p;
  p.Set(Window, 0xFF000000);
  p.Set(WindowText, 0xFFFFFF00);
  p.Set(ButtonFace, 0xFF000080);
  p.Set(ButtonText, 0xFF00FF00);
  p.Set(Highlight, 0xFF00FFFF);
  p.Set(HighlightText, 0xFF800000);
  p.Set(GrayText, 0xFFC0C0C0);
  return p;
}

// Shift 16 gives red, 8 green and 0 blue.
int Channel(TAlphaColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Whether `c` lies between `a` and `b` (within rounding), ends included.
bool Between(TAlphaColor c, TAlphaColor a, TAlphaColor b) {
  // Blends must be opaque too; a pixel with any other alpha fails whatever its colour.
  if ((c >> 24) != 0xFF) return false;
  if (c == a || c == b) return true;
  // The position between the two ends is measured on the channel where they lie furthest apart,
  // because rounding distorts it least there. On a tie the lower shift stays.
  int widest = 0;
  for (int s : {0, 8, 16}) {
    if (std::abs(Channel(b, s) - Channel(a, s)) > std::abs(Channel(b, widest) - Channel(a, widest))) widest = s;
  }
  const int span = Channel(b, widest) - Channel(a, widest);
  // Both ends have the same colour here and `c` did not match it; going on would divide by zero.
  if (span == 0) return false;
  // From black to FFFF00 the widest channel is green. For 808000, t is 128/255, which predicts red
  // 128 and blue 0, so it is a blend. For 804000, t is 64/255, which predicts red 64 where 128 is
  // found, so it is not.
  const double t = static_cast<double>(Channel(c, widest) - Channel(a, widest)) / span;
  if (t < 0 || t > 1) return false;
  for (int s : {0, 8, 16}) {
    const double expected = Channel(a, s) + t * (Channel(b, s) - Channel(a, s));
    // Rounding can shift the prediction by up to half a level and the pixel's own channel by
    // another half, so 1.5 leaves a little room.
    if (std::abs(expected - Channel(c, s)) > 1.5) return false;
  }
  return true;
}

// Whether `c` is a colour of the palette or lies between two of them (the
// edge of antialiased text, or of a scaled glyph, over its background).
bool InPaletteOrBlend(TAlphaColor c, const TForcedColors& palette) {
  // Any two palette colours may form the blend, even ones that never meet on the form, so this
  // only rules out foreign colours. Whether the right role was used is checked by the exact
  // comparisons in the tests.
  for (TAlphaColor a : palette.colors) {
    for (TAlphaColor b : palette.colors) {
      if (Between(c, a, b)) return true;
    }
  }
  return false;
}

// The form and its headless windows come from Form1Fixture; the helpers add painting into a bitmap
// and reading it. Control rectangles are in the root's units and must go through Device before
// they index pixels, or they would fit at scale 1 only.
class ForcedColors : public Form1Fixture {
 protected:
  static constexpr float kScales[] = {1.0F, 1.5F, 2.0F};

  // A whole root painted at `scale`.
  static TBitmap Render(TRoot& root, float scale) {
    const TRectF client = root.ClientRect();
    // The bitmap is sized in device pixels while the canvas gets the scale, so the root still
    // paints in its own units.
    TBitmap bmp(RoundToInt(client.Width() * scale), RoundToInt(client.Height() * scale));
    TCanvas canvas(bmp, scale);
    root.PaintRoot(canvas);
    return bmp;
  }
  // Device pixels of a rectangle in the root's units, as the canvas rounds them.
  static TRect Device(const TRectF& r, float scale) {
    // A canvas needs a bitmap, but nothing is painted on this one; only the canvas's rounding is
    // wanted, so that test and painting agree on each edge.
    TBitmap none(1, 1);
    return TCanvas(none, scale).Device(r);
  }
  static TRectF Inset(const TRectF& r, float d) { return {r.Left + d, r.Top + d, r.Right - d, r.Bottom - d}; }
  // The colours on a ring `thickness` pixels wide just inside `r`.
  static std::set<TAlphaColor> RingColors(const TBitmap& bmp, const TRect& r, int thickness) {
    // Comparing the result with a set of one colour demands an unbroken ring. The corners belong
    // to it, so a rounded frame would fail as well.
    std::set<TAlphaColor> found;
    for (int y = r.Top; y < r.Bottom; ++y) {
      for (int x = r.Left; x < r.Right; ++x) {
        const bool ring =
            x < r.Left + thickness || x >= r.Right - thickness || y < r.Top + thickness || y >= r.Bottom - thickness;
        if (ring) found.insert(bmp.Pixel(x, y));
      }
    }
    return found;
  }
  static int Count(const TBitmap& bmp, const TRect& r, TAlphaColor c) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
      for (int x = r.Left; x < r.Right; ++x) n += bmp.Pixel(x, y) == c ? 1 : 0;
    }
    return n;
  }
  // A line one unit wide is 1 pixel at scale 1 and 2 at scale 2; the lower bound keeps it from
  // disappearing at small scales.
  static int Thickness(float scale) { return std::max(1, RoundToInt(scale)); }

  // Back to no pointer, no focus, nothing pressed, selected or open.
  void Reset() {
    // A pressed state holds the mouse capture, so the button is released first. The point 1,1 lies
    // on the form's background, away from the pressed control.
    if (form_->Captured() != nullptr) form_->MouseUp(TMouseButton::Left, 0, {1, 1});
    form_->MouseLeave();
    form_->SetFocused(nullptr);
    form_->Button1->SetEnabled(true);
    form_->ComboBox1->CloseUp(false);
    form_->ListBox1->SetItemIndex(-1);
  }

  void ExpectOnlyPalette(const TBitmap& bmp, const std::string& what) {
    int outside = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
      for (int x = 0; x < bmp.Width(); ++x) {
        // The counter goes up only for foreign pixels, and only the first three are reported one
        // by one; the total is checked at the end.
        if (!InPaletteOrBlend(bmp.Pixel(x, y), palette_) && ++outside <= 3) {
          ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << bmp.Pixel(x, y);
        }
      }
    }
    EXPECT_EQ(outside, 0) << what;
  }

  // A control painted with its forced look: frame ring, the fill just inside
  // it, the focus indicator (or the fill where it would be) and some text.
  struct Expected {
    TSystemColor fill;
    TSystemColor frame;
    TSystemColor text;
    // The one role that may be absent: the controls checked with this struct always paint a fill,
    // a frame and text, unlike a list row.
    std::optional<TSystemColor> focus;
  };
  void ExpectControl(const TBitmap& bmp, const TControl& c, float scale, const Expected& e, const std::string& what) {
    const TRectF r = c.AbsoluteRect();
    const TRect outer = Device(r, scale);
    const int t = Thickness(scale);
    EXPECT_EQ(RingColors(bmp, outer, t), std::set<TAlphaColor>{palette_[e.frame]}) << what << ": frame";
    // Between the frame and the focus indicator, halfway down the left edge.
    EXPECT_EQ(bmp.Pixel(outer.Left + t, (outer.Top + outer.Bottom) / 2), palette_[e.fill]) << what << ": fill";
    // The focus indicator lies over everything; without it the fill shows
    // there (and whatever text reaches it).
    const std::set<TAlphaColor> ring = RingColors(bmp, Device(Inset(r, kFocusIndicatorInset), scale), t);
    if (e.focus) {
      // The whole ring must have the focus colour, so a gap or text painted over the indicator
      // fails.
      EXPECT_EQ(ring, std::set<TAlphaColor>{palette_[*e.focus]}) << what << ": focus indicator";
    } else {
      EXPECT_TRUE(ring.contains(palette_[e.fill])) << what << ": no focus indicator";
    }
    // Counted one unit further in than the indicator, which has the same colour as the text and
    // would otherwise pass for it.
    EXPECT_GT(Count(bmp, Device(Inset(r, kFocusIndicatorInset + 1), scale), palette_[e.text]), 0) << what << ": text";
  }

  TForcedColors palette_ = TestPalette();
};

TEST_F(ForcedColors, TheFormShowsOnlyPaletteColoursWithFramesInTheFrameColour) {
  for (float scale : kScales) {
    windows_.SetForcedColors(palette_);
    const TBitmap bmp = Render(*form_, scale);
    const std::string at = "scale " + std::to_string(scale);
    ExpectOnlyPalette(bmp, at);
    EXPECT_EQ(bmp.Pixel(1, 1), palette_[Window]) << at << ": the form's background";
    ExpectControl(bmp, *form_->Button1, scale, {ButtonFace, WindowText, ButtonText, kNone}, at + " button");
    ExpectControl(bmp, *form_->ComboBox1, scale, {Window, WindowText, WindowText, kNone}, at + " combo box");
    // The list box's frame; its row is not selected: text in WindowText, no Highlight.
    const TRect list = Device(form_->ListBox1->AbsoluteRect(), scale);
    EXPECT_EQ(RingColors(bmp, list, Thickness(scale)), std::set<TAlphaColor>{palette_[WindowText]}) << at;
    // Nothing is hot, pressed or selected yet, so a single Highlight pixel would mean a wrong
    // state or role.
    EXPECT_EQ(Count(bmp, list, palette_[Highlight]), 0) << at;
    EXPECT_GT(Count(bmp, Device(form_->ListBoxItem1->AbsoluteRect(), scale), palette_[WindowText]), 0) << at;
  }
}

TEST_F(ForcedColors, TheButtonInEachState) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*enter)(TForm1& form);
    Expected expected;
  };
  // Static, because a lambda can use a static local without capturing it; capturing would stop the
  // lambdas below from converting to the pointer in Case.
  static const auto kCenter = [](const TControl& c) {
    const TRectF r = c.AbsoluteRect();
    return TPointF{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  const std::vector<Case> cases = {
      {"normal", [](TForm1&) {}, {ButtonFace, WindowText, ButtonText, kNone}},
      {"hot", [](TForm1& f) { f.MouseMove(0, kCenter(*f.Button1)); }, {ButtonFace, Highlight, ButtonText, kNone}},
      {"focused", [](TForm1& f) { f.SetFocused(f.Button1); }, {ButtonFace, WindowText, ButtonText, ButtonText}},
      {"pressed",
       [](TForm1& f) { f.MouseDown(TMouseButton::Left, 0, kCenter(*f.Button1)); },
       {Highlight, WindowText, HighlightText, HighlightText}},
      {"disabled", [](TForm1& f) { f.Button1->SetEnabled(false); }, {ButtonFace, GrayText, GrayText, kNone}},
  };
  for (const Case& c : cases) {
    for (float scale : kScales) {
      // Without this a round would inherit the last one's state: the pressed case leaves the mouse
      // button down and the disabled case leaves the button disabled.
      Reset();
      windows_.SetForcedColors(palette_);
      c.enter(*form_);
      const TBitmap bmp = Render(*form_, scale);
      const std::string what = std::string("button ") + c.name + " at " + std::to_string(scale);
      ExpectOnlyPalette(bmp, what);
      ExpectControl(bmp, *form_->Button1, scale, c.expected, what);
    }
  }
}

TEST_F(ForcedColors, TheComboBoxInEachStateKeepsItsArrowVisible) {
  struct Case {
    const char* name;
    void (*enter)(TForm1& form);
    Expected expected;
  };
  // Static for the same reason as in the button's test: the table's lambdas may not capture.
  static const auto kCenter = [](const TControl& c) {
    const TRectF r = c.AbsoluteRect();
    return TPointF{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  const std::vector<Case> cases = {
      {"closed", [](TForm1&) {}, {Window, WindowText, WindowText, kNone}},
      {"hot", [](TForm1& f) { f.MouseMove(0, kCenter(*f.ComboBox1)); }, {Window, Highlight, WindowText, kNone}},
      {"focused", [](TForm1& f) { f.SetFocused(f.ComboBox1); }, {Window, WindowText, WindowText, WindowText}},
      {"pressed",
       [](TForm1& f) { f.MouseDown(TMouseButton::Left, 0, kCenter(*f.ComboBox1)); },
       {Highlight, WindowText, HighlightText, HighlightText}},
  };
  for (const Case& c : cases) {
    for (float scale : kScales) {
      Reset();
      windows_.SetForcedColors(palette_);
      c.enter(*form_);
      const TBitmap bmp = Render(*form_, scale);
      const std::string what = std::string("combo box ") + c.name + " at " + std::to_string(scale);
      ExpectOnlyPalette(bmp, what);
      ExpectControl(bmp, *form_->ComboBox1, scale, c.expected, what);
      // The arrow: its holder is the right 18 units inside a 2-unit padding.
      const TRectF box = form_->ComboBox1->AbsoluteRect();
      // The left edge is 18 plus 2 units from the right one. The other sides are cut by 3 units to
      // keep the frame out, since a closed box's frame has the text's colour and would be counted
      // as the arrow.
      const TRect arrow = Device({box.Right - 20, box.Top + 3, box.Right - 3, box.Bottom - 3}, scale);
      EXPECT_GT(Count(bmp, arrow, palette_[c.expected.text]), 3) << what << ": the arrow in the text colour";
    }
  }
}

TEST_F(ForcedColors, TheListRowSelectedAndNotAndTheListFocused) {
  for (float scale : kScales) {
    Reset();
    windows_.SetForcedColors(palette_);
    TListBox& list = *form_->ListBox1;
    // The row is cut to the visible part of the list, as pixels beyond it belong to something
    // else. ViewportRect is relative to the list, hence the offset to the form's coordinates.
    const TRect row = Device(form_->ListBoxItem1->AbsoluteRect().Intersect(
                                 list.ViewportRect().Offset(list.AbsoluteRect().Left, list.AbsoluteRect().Top)),
                             scale);
    const std::string at = "scale " + std::to_string(scale);
    TBitmap bmp = Render(*form_, scale);
    EXPECT_EQ(Count(bmp, row, palette_[Highlight]), 0) << at;
    EXPECT_EQ(Count(bmp, row, palette_[HighlightText]), 0) << at;
    // Only fully covered pixels have the exact text colour; blended edges are left out. Selecting
    // changes the colours and not the glyphs, so the same number is expected in HighlightText
    // later.
    const int written = Count(bmp, row, palette_[WindowText]);
    EXPECT_GT(written, 0) << at;

    list.SetItemIndex(0);
    bmp = Render(*form_, scale);
    ExpectOnlyPalette(bmp, at + " selected");
    EXPECT_EQ(Count(bmp, row, palette_[WindowText]), 0) << at << ": the selected row's text takes HighlightText";
    EXPECT_EQ(Count(bmp, row, palette_[HighlightText]), written) << at << ": the same text, the same font";
    int other = 0;
    for (int y = row.Top; y < row.Bottom; ++y) {
      for (int x = row.Left; x < row.Right; ++x) {
        // Both ends count as between, so this takes plain fill, plain text and the antialiased
        // edges.
        other += Between(bmp.Pixel(x, y), palette_[Highlight], palette_[HighlightText]) ? 0 : 1;
      }
    }
    EXPECT_EQ(other, 0) << at << ": the row holds Highlight, HighlightText and their blends only";

    // The list's focus indicator shows although it has no focus effect of its own.
    ASSERT_TRUE(list.DisableFocusEffect);
    // The row is still selected from the step above, so the indicator has both backgrounds to
    // cross.
    form_->SetFocused(&list);
    bmp = Render(*form_, scale);
    const TRect focus = Device(Inset(list.AbsoluteRect(), kFocusIndicatorInset), scale);
    const std::set<TAlphaColor> ring = RingColors(bmp, focus, Thickness(scale));
    EXPECT_TRUE(ring.contains(palette_[WindowText])) << at;
    // Where it crosses the selected row, it is still there: the row is
    // painted before it.
    EXPECT_EQ(ring, std::set<TAlphaColor>{palette_[WindowText]}) << at;
  }
}

TEST_F(ForcedColors, TheOpenDropDownHighlightsItsRowInHighlightColours) {
  for (float scale : kScales) {
    Reset();
    windows_.SetForcedColors(palette_);
    TComboBox& combo = *form_->ComboBox1;
    form_->SetFocused(&combo);
    combo.DropDown();
    ASSERT_TRUE(combo.DroppedDown());
    TListBox& list = *combo.ListBox();
    list.SetHighlight(2);
    // The open list belongs to a root of its own, not to the form, so it is painted separately and
    // its rectangles are relative to the popup.
    auto* popup = dynamic_cast<TRoot*>(list.Parent());
    ASSERT_NE(popup, nullptr);
    const std::string at = "scale " + std::to_string(scale);
    const TBitmap bmp = Render(*popup, scale);
    ExpectOnlyPalette(bmp, at + " drop-down");
    EXPECT_EQ(RingColors(bmp, Device(list.AbsoluteRect(), scale), Thickness(scale)),
              std::set<TAlphaColor>{palette_[WindowText]})
        << at;
    for (int i = 0; i < list.Count(); ++i) {
      const TRect row = Device(list.ItemByIndex(i)->AbsoluteRect(), scale);
      // Rows lie one below another, so the first that reaches into the bottom frame ends the loop.
      // The frame is WindowText, and its pixels would spoil the counts of a cut-off row.
      if (row.Bottom > bmp.Height() - Thickness(scale)) break;
      const bool highlighted = i == 2;
      const std::string what = at + " row " + std::to_string(i);
      // The top right corner pixel stands for the row's fill, as the text is not expected to reach
      // it.
      EXPECT_EQ(bmp.Pixel(row.Right - 1, row.Top), palette_[highlighted ? Highlight : Window]) << what;
      EXPECT_GT(Count(bmp, row, palette_[highlighted ? HighlightText : WindowText]), 0) << what;
      EXPECT_EQ(Count(bmp, row, palette_[highlighted ? WindowText : HighlightText]), 0) << what;
    }
  }
}

TEST_F(ForcedColors, NoneAgainGivesBackTheSkinByteForByte) {
  TComboBox& combo = *form_->ComboBox1;
  form_->SetFocused(&combo);
  // Opened before the first painting, so that the same popup is compared before, during and after
  // the forced colours.
  combo.DropDown();
  auto* popup = dynamic_cast<TRoot*>(combo.ListBox()->Parent());
  ASSERT_NE(popup, nullptr);
  const auto bytes = [](const TBitmap& b) {
    // Widened before multiplying, so the pixel count is not computed in int.
    return std::vector<TAlphaColor>(b.Data(), b.Data() + static_cast<std::size_t>(b.Width()) * b.Height());
  };
  // Every scale before anything was forced, then forced, then not again.
  std::vector<std::vector<TAlphaColor>> before;
  for (float scale : kScales) {
    // Form first, then drop-down, for each scale: entries 0 and 1 are scale 1, 2 and 3 are 1.5, 4
    // and 5 are 2. The last loop reads them back with i++ and has to keep this order.
    before.push_back(bytes(Render(*form_, scale)));
    before.push_back(bytes(Render(*popup, scale)));
  }
  windows_.SetForcedColors(palette_);
  for (float scale : kScales) {
    // Shows that the palette really reached both roots; otherwise the comparison below would hold
    // without anything having changed.
    EXPECT_EQ(Render(*form_, scale).Pixel(1, 1), palette_[Window]);
    EXPECT_EQ(Render(*popup, scale).Pixel(0, 0), palette_[WindowText]) << "the drop-down's frame";
  }
  windows_.SetForcedColors(std::nullopt);
  std::size_t i = 0;
  for (float scale : kScales) {
    EXPECT_TRUE(bytes(Render(*form_, scale)) == before[i++]) << "form at " << scale;
    EXPECT_TRUE(bytes(Render(*popup, scale)) == before[i++]) << "drop-down at " << scale;
  }
}

TEST_F(ForcedColors, AChangeOfTheSystemsColoursPaintsEveryWindowWhole) {
  TComboBox& combo = *form_->ComboBox1;
  form_->SetFocused(&combo);
  combo.DropDown();
  HeadlessNativeWindow* formWindow = windows_.WindowOf(form_);
  HeadlessNativeWindow* popupWindow = windows_.PopupWindow();
  ASSERT_NE(formWindow, nullptr);
  ASSERT_NE(popupWindow, nullptr);
  auto* popup = dynamic_cast<TRoot*>(combo.ListBox()->Parent());
  // Forced first and then not forced, so both directions of the change must repaint both windows.
  for (const std::optional<TForcedColors>& colors : {std::optional(palette_), std::optional<TForcedColors>()}) {
    // Empties what opening the drop-down or the previous round had asked to repaint, so that the
    // next TakeDirty reports the colour change alone.
    static_cast<void>(formWindow->TakeDirty());
    static_cast<void>(popupWindow->TakeDirty());
    windows_.SetForcedColors(colors);
    EXPECT_EQ(formWindow->TakeDirty(), form_->ClientRect());
    EXPECT_EQ(popupWindow->TakeDirty(), popup->ClientRect());
    EXPECT_EQ(form_->ForcedColors() != nullptr, colors.has_value());
    EXPECT_EQ(popup->ForcedColors() != nullptr, colors.has_value());
  }
}

TEST_F(ForcedColors, AChangeOfStateThatOnlyTheForcedLookShowsIsPainted) {
  // The list box has no focus effect: with its skin the focus changes nothing.
  TListBox& list = *form_->ListBox1;
  HeadlessNativeWindow* window = windows_.WindowOf(form_);
  ASSERT_NE(window, nullptr);
  static_cast<void>(Render(*form_, 1));
  static_cast<void>(window->TakeDirty());
  form_->SetFocused(&list);
  EXPECT_TRUE(window->TakeDirty().IsEmpty()) << "the skin looks the same focused";
  // The focus is taken away again so that the second SetFocused is a real change; on a list that
  // already has it there would be nothing to repaint.
  form_->SetFocused(nullptr);
  windows_.SetForcedColors(palette_);
  // Turning the palette on asks for the whole window. That request is dropped here, or it would
  // hide whether the focus change asks for anything itself.
  static_cast<void>(window->TakeDirty());
  form_->SetFocused(&list);
  // Exactly the list's rectangle: the forced look now shows the focus, and the rest of the form
  // stays as painted.
  EXPECT_EQ(window->TakeDirty(), list.AbsoluteRect());
}

}  // namespace
