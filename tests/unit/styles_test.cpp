// The style system on the real form: styles built at load, lookup over the
// sources, the control's copy, layout of the combo box style, painting from
// the skin bitmap in every state and at every scale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "forms/Unit1.h"
#include "tests/unit/app_fixture.h"
#include "tests/unit/test_support.h"
#include "ui/controls/styleobjects.h"
#include "ui/controls/styling.h"
#include "ui/core/colors.h"
#include "ui/core/loader.h"
#include "ui/core/textcase.h"
#include "ui/graphics/png.h"
#include "ui/styles/stylebook.h"
#include "ui/styles/stylestream.h"
#include "ui/styles/trigger.h"

namespace {

using namespace ui;
using testing_support::Node;

// The form as the program creates it, with the real resources.
class StyledForm : public AppFixture {
 protected:
  // The form is made new for each test, after the base fixture has set up app_. The classes are
  // registered before CreateFromResource, which builds the controls the resource names by class.
  void SetUp() override {
    AppFixture::SetUp();
    RegisterStandardClasses();
    form_ = new TForm1(&app_);
    form_->CreateFromResource();
  }

  // The whole client area painted at a scale.
  TBitmap Paint(float scale) {
    // The size is rounded to whole device pixels: at scale 1.5 the 640 x 480 client area gives a
    // 960 x 720 bitmap. The canvas gets the same scale, so the form still paints in its own
    // unscaled coordinates.
    TBitmap target(static_cast<int>(std::lround(640 * scale)), static_cast<int>(std::lround(480 * scale)));
    TCanvas canvas(target, scale);
    form_->PaintRoot(canvas);
    return target;
  }

  // The result refers to the object held in the pool, so it changes when the pool's bitmap is
  // replaced; a test that means to restore the skin must copy it first. If the skin is missing,
  // the expectation fails and a static empty bitmap is returned, because a reference to a local
  // one would dangle.
  static const TMultiResBitmap& SkinVersions() {
    const auto* skin = DynamicCast<TBitmapObject>(FindInSource(GlobalStylePool(), kSkinBitmapName));
    EXPECT_NE(skin, nullptr);
    static TMultiResBitmap empty;
    return skin != nullptr ? skin->Versions() : empty;
  }

  // The skin's version drawn at a screen scale.
  static const TBitmap& Skin(float scale = 1.0F) {
    // A missing version fails the expectation but still yields a bitmap, static for the same
    // reason as in SkinVersions, so the caller gets a valid reference either way.
    const TBitmapVersion* version = SkinVersions().Version(scale);
    EXPECT_NE(version, nullptr);
    static TBitmap empty;
    return version != nullptr ? version->Bitmap() : empty;
  }

  // Writes an image next to the test binary and returns its path, for a
  // person to look at when a pixel check fails.
  static std::string WriteOut(const TBitmap& image, const std::string& name) {
    // The path is built from the working directory of the run. A file left there by an earlier run
    // under the same name is overwritten.
    const auto path = std::filesystem::current_path() / (name + ".png");
    const auto png = EncodePng(image);
    // Binary mode matters: in text mode Windows would turn each newline byte of the PNG data into
    // two bytes and spoil the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return path.string();
  }

  // Set by SetUp for each test, so a test may alter its controls and style book without putting
  // them back. Changes to the global style pool are another matter and have to be undone by the
  // test.
  TForm1* form_ = nullptr;
};

// True when the w x h block of `screen` at (ax, ay) is the block of `skin` at
// (bx, by) drawn over `behind` (the skin's corners are partly transparent).
bool SameBlock(const TBitmap& screen, int ax, int ay, const TBitmap& skin, int bx, int by, int w, int h,
               TAlphaColor behind) {
  // The comparison is exact, with no tolerance, so the expected value goes through BlendOver just
  // as a painted one would. The first pixel that differs ends the search.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (screen.Pixel(ax + x, ay + y) != BlendOver(behind, skin.Pixel(bx + x, by + y))) return false;
    }
  }
  return true;
}

// Only the four corners are compared. They are the part of a frame that cap insets keep
// unstretched, so they must match the skin pixel for pixel, while edges and middle are stretched
// to the control's size.
TEST_F(StyledForm, ComboFrameCornersAreTheCutOutCornersAtEachScale) {
  struct Case {
    float scale;
    TRect normal;  // the entry of NormalLink drawn at this scale
    int cap;       // its cap insets in device pixels
  };
  // Each rectangle is the one for scale 1 multiplied up: 168 becomes 252 at 1.5 and 336 at 2.
  // Halves need care: the bottom 197 * 1.5 = 295.5 is stored as 295, while the cap 5 * 1.5 = 7.5
  // is drawn as 8.
  const std::vector<Case> cases = {
      {1.0F, {4, 168, 84, 197}, 5},
      {1.5F, {6, 252, 126, 295}, 8},
      {2.0F, {8, 336, 168, 394}, 10},
  };
  for (const Case& c : cases) {
    const TBitmap image = Paint(c.scale);
    // The control's place is converted to device pixels with the scale used for painting, since
    // the bitmap is indexed in device pixels.
    const TRect combo = ToDevice(form_->ComboBox1->AbsoluteRect(), c.scale);
    const int k = c.cap;
    const TAlphaColor bg = form_->Background();
    // Right and Bottom lie one past the last pixel, so the far corners start at Right - k and
    // Bottom - k, both on the screen and in the skin.
    const bool corners =
        SameBlock(image, combo.Left, combo.Top, Skin(c.scale), c.normal.Left, c.normal.Top, k, k, bg) &&
        SameBlock(image, combo.Right - k, combo.Top, Skin(c.scale), c.normal.Right - k, c.normal.Top, k, k, bg) &&
        SameBlock(image, combo.Left, combo.Bottom - k, Skin(c.scale), c.normal.Left, c.normal.Bottom - k, k, k, bg) &&
        SameBlock(image, combo.Right - k, combo.Bottom - k, Skin(c.scale), c.normal.Right - k, c.normal.Bottom - k, k,
                  k, bg);
    // The streamed text is evaluated only when the expectation fails, so the picture is written
    // just for failing scales, for example as combo_corners_1.500000.png.
    EXPECT_TRUE(corners) << "scale " << c.scale << ": see "
                         << WriteOut(image, "combo_corners_" + std::to_string(c.scale));
  }
}

}  // namespace

namespace {

// A source holding a few named style trees, for the lookup table.
class FakeSource : public IStyleSource {
 public:
  explicit FakeSource(std::string tag) : owner_(nullptr), tag_(std::move(tag)) {}
  // The parts become direct children of the root in the order given, so tests can reach the second
  // name as Children()[1]. Only the root goes into roots_; a part can be reached by a dotted name
  // but not by its own name alone.
  TLayout* Add(const std::string& name, const std::vector<std::string>& parts = {}) {
    auto* root = new TLayout(&owner_);
    root->SetStyleName(name);
    for (const std::string& p : parts) {
      auto* part = new TLayout(&owner_);
      part->SetStyleName(p);
      part->SetParent(root);
    }
    roots_.push_back(root);
    return root;
  }
  // A part named `name` under `parent`.
  TLayout* AddPart(TLayout* parent, const std::string& name) {
    // The part is not entered in roots_, so FindStyleResource does not see it. Returning it lets a
    // test hang the next part below it and build a deep chain.
    auto* part = new TLayout(&owner_);
    part->SetStyleName(name);
    part->SetParent(parent);
    return part;
  }
  // The whole name is compared with each root in the order of adding, so of two roots with the
  // same name the first wins. Dots have no meaning here; splitting a name is left to the lookup
  // code under test.
  TComponent* FindStyleResource(std::string_view name) const override {
    // Counted before the search, so that misses are counted as well as hits.
    ++lookups;
    for (TLayout* r : roots_) {
      if (SameTextIgnoringCase(r->StyleName(), name)) return r;
    }
    return nullptr;
  }

 private:
  TComponent owner_;
  std::string tag_;
  std::vector<TLayout*> roots_;

 public:
  mutable int lookups = 0;  // calls of FindStyleResource
};

// Results are compared by address, so a style of the right name from the wrong source fails the
// test.
TEST(StyleLookup, OneOrderOverTheSources) {
  RegisterStandardClasses();
  FakeSource book("book"), active("active"), pool("pool");
  TLayout* bookCombo = book.Add("ComboBox1Style1", {"background", "content"});
  TLayout* activeCombo = active.Add("comboboxstyle", {"content"});
  TLayout* activeCheck = active.Add("checkboxstyle");
  // The same name as in the book. It must not be found, which shows that the book is asked first.
  TLayout* shadowed = active.Add("ComboBox1Style1");
  TLayout* bookDefault = book.Add("buttonstyle");
  active.Add("buttonstyle");
  // A resource name that itself holds a dot, so the lookup has to try the whole name before it
  // splits anything off.
  TLayout* bitmap = pool.Add("Windows 10 Desktopstyle.png");
  // The first list serves the requested name, the second the default names. The pool is only in
  // the first.
  const TStyleChain chain{{&book, &active, &pool}, {&book, &active}};
  struct Case {
    const char* name;
    std::vector<std::string> defaults;
    const TComponent* expected;
    // True only when a default name supplied the style. When nothing at all is found it stays
    // false, as in the NoSuchStyle row with the default nosuchdefault.
    bool isDefault;
  };
  // Take \"NoSuchStyle\" with the default comboboxstyle: no source holds the requested name, the
  // book has no comboboxstyle, the active style has one, so activeCombo comes back with isDefault
  // true. With \"Windows 10 Desktopstyle.png.x\" the bitmap is found as a prefix, but it has no
  // part x, so the result is null.
  const std::vector<Case> cases = {
      {"ComboBox1Style1", {"comboboxstyle"}, bookCombo, false},  // the book before the active style
      {"combobox1style1", {"comboboxstyle"}, bookCombo, false},
      {"COMBOBOX1STYLE1", {}, bookCombo, false},
      {"ComboBox1Style1.Content", {}, bookCombo->Children()[1], false},
      {"comboboxstyle.content", {}, activeCombo->Children()[0], false},
      {"Windows 10 Desktopstyle.png", {}, bitmap, false},  // the pool, a name with a dot
      {"NoSuchStyle", {"comboboxstyle"}, activeCombo, true},
      {"", {"comboboxstyle"}, activeCombo, true},
      {"ListBoxItem1Style1CheckBoxStyle1", {"checkboxstyle"}, activeCheck, true},
      {"", {"buttonstyle"}, bookDefault, true},  // a default in the book wins over the active style's
      {"NoSuchStyle", {"nosuchdefault"}, nullptr, false},
      {"Windows 10 Desktopstyle.png.x", {}, nullptr, false},
  };
  for (const Case& c : cases) {
    const TStyleFound found = LookupStyle(chain, c.name, c.defaults);
    EXPECT_EQ(found.style, c.expected) << c.name;
    EXPECT_EQ(found.isDefault, c.isDefault) << c.name;
  }
  // The pool serves named lookups only, never default names.
  EXPECT_EQ(LookupStyle(chain, "", {"Windows 10 Desktopstyle.png"}).style, nullptr);
  (void)shadowed;
}

// Adds as many segments as there are dots, numbered from 0: Dotted(\"Style\", \"p\", 2) gives
// \"Style.p0.p1\". The numbers match the names of the part chain, so the same helper makes names
// that exist and names that do not.
std::string Dotted(const std::string& first, const std::string& segment, int dots) {
  std::string name = first;
  for (int i = 0; i < dots; ++i) name += "." + segment + std::to_string(i);
  return name;
}

// The counts pin the cost as linear in the number of dots. A search that tried each way of
// splitting the name would find the same styles but fail here on the long names.
TEST(StyleLookup, DottedNamesCostOneSourceLookUpPerPrefix) {
  RegisterStandardClasses();
  FakeSource source("book");
  TLayout* style = source.Add("Style", {"background"});
  // A chain of 40 parts, each below the one before: p0 > p1 > ... > p39.
  std::vector<TLayout*> chain;
  // Moves down one level with each part, so chain[i] is the part \"p\" + i and lies i + 1 levels
  // below the root.
  TLayout* at = style;
  for (int i = 0; i < 40; ++i) {
    at = source.AddPart(at, "p" + std::to_string(i));
    chain.push_back(at);
  }
  // Its name has a dot and it has a part, so \"skin.png.frame\" can be found only if the split
  // falls at the last dot.
  TLayout* dottedResource = source.Add("skin.png", {"frame"});
  struct Case {
    std::string name;
    const TComponent* expected;
    int lookups;  // exactly: the whole name, then each prefix before a dot, until found
  };
  // Prefixes are tried longest first. \"Style.p0.p1\" asks for the whole name, then \"Style.p0\",
  // then \"Style\", which makes 3; the segments p0 and p1 are then followed inside the tree at no
  // further cost. \"skin.png.frame\" stops at \"skin.png\" after 2, where starting from the
  // shortest prefix would need 3. An empty prefix is not asked for, hence 1 for \".Style\".
  const std::vector<Case> cases = {
      {"Style", style, 1},
      {"style.BACKGROUND", style->Children()[0], 2},
      {"Style.p0.p1", chain[1], 3},
      {"Style.p39", chain[39], 2},  // a part at any depth
      {"Style.p0.p39", chain[39], 3},
      {Dotted("Style", "p", 40), chain[39], 41},
      {"Style.p1.p0", nullptr, 3},  // each segment below the one before
      {Dotted("Style", "nothing", 1), nullptr, 2},
      {Dotted("Style", "nothing", 2), nullptr, 3},
      {Dotted("Style", "nothing", 12), nullptr, 13},
      {Dotted("Style", "nothing", 40), nullptr, 41},
      {Dotted("NoSuchStyle", "p", 40), nullptr, 41},
      {".Style", nullptr, 1},   // no resource has an empty name
      {"..Style", nullptr, 2},  // "." is a name to try
      {"Style.", nullptr, 2},   // an empty segment names nothing
      {"Style..p0", nullptr, 3},
      {"Style.p0..p1", nullptr, 4},
      {".", nullptr, 1},
      {"skin.png", dottedResource, 1},
      {"skin.png.frame", dottedResource->Children()[0], 2},
      {"Skin.PNG.Frame", dottedResource->Children()[0], 2},
      {"skin.frame", nullptr, 2},
  };
  for (const Case& c : cases) {
    // The source is shared by all the cases, so the counter starts again for each.
    source.lookups = 0;
    EXPECT_EQ(FindInSource(source, c.name), c.expected) << c.name;
    EXPECT_EQ(source.lookups, c.lookups) << c.name;
  }
}

TEST_F(StyledForm, TheCheckBoxOfTheListItemStyleFallsThroughToTheDefaultCheckBoxStyle) {
  // The form's book does not hold the name; the active style's default does.
  const TStyleFound found =
      LookupStyle(StyleChainFor(*form_->ListBoxItem1), "ListBoxItem1Style1CheckBoxStyle1", {"checkboxstyle"});
  // Fatal, because the lines below dereference the style.
  ASSERT_NE(found.style, nullptr);
  EXPECT_TRUE(found.isDefault);
  EXPECT_EQ(StyleNameOf(*found.style), "checkboxstyle");
  // The same address, so the lookup hands out the active style's own object and not a copy of it.
  EXPECT_EQ(found.style, ActiveStyle().FindStyleResource("CheckBoxStyle"));
}

TEST_F(StyledForm, TheComboBoxCopiesItsStyleAndLaysItOutAt329By65) {
  TComboBox& combo = *form_->ComboBox1;
  // NeedStyle makes the copy that StyleCopy then returns, so it has to come first.
  ASSERT_TRUE(combo.NeedStyle());
  TControl* copy = combo.StyleCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(combo.Children().front(), copy) << "the copy is the first child";
  EXPECT_EQ(copy->Owner(), &combo);
  EXPECT_EQ(copy->StyleName(), "ComboBox1Style1");
  EXPECT_EQ(copy->Align, TAlignLayout::Contents);
  // A copy, not the style book's object.
  EXPECT_NE(copy, form_->StyleBook1->FindStyleResource("ComboBox1Style1"));
  // The part rectangles below are results of layout, so the layout is run before they are read.
  combo.ApplyLayout();
  auto rect = [&](const char* part) { return combo.PartRect(part, {}); };
  EXPECT_EQ(rect("background"), (TRectF{0, 0, 329, 65}));
  EXPECT_EQ(rect("CONTENT"), (TRectF{2, 2, 309, 63})) << "parts are found without regard to case";
  // The names lead down from here by position: the background holds one child, the holder, whose
  // first child is the arrow.
  auto* background = combo.FindStylePart("background");
  ASSERT_EQ(background->Children().size(), 1U);
  auto* holder = DynamicCast<TControl>(background->Children()[0]);
  auto* arrow = DynamicCast<TControl>(holder->Children()[0]);
  // AbsoluteRect is in the form's coordinates; moving it back by the combo box's own corner gives
  // coordinates inside the control. The holder spans 309 to 327 and begins exactly where the
  // content part ends.
  EXPECT_EQ(holder->AbsoluteRect().Offset(-combo.AbsoluteRect().Left, -combo.AbsoluteRect().Top),
            (TRectF{309, 2, 327, 63}));
  // The 12 x 10 arrow is centred in the 18 x 61 holder: 309 + (18 - 12) / 2 = 312 and 2 + (61 -
  // 10) / 2 = 27.5. The half pixel is kept, so layout must not round.
  EXPECT_EQ(arrow->AbsoluteRect().Offset(-combo.AbsoluteRect().Left, -combo.AbsoluteRect().Top),
            (TRectF{312, 27.5F, 324, 37.5F}));
  EXPECT_EQ(combo.PartFont("font"), (TFont{TFont{}.Family, 20, static_cast<unsigned>(TFontStyle::StrikeOut)}));
  // White is passed in and black expected, so the check cannot pass merely by getting the argument
  // back.
  EXPECT_EQ(combo.PartColor("foreground", claWhite), claBlack);
  // The copy takes no mouse input: the combo box keeps it.
  const TRectF at = combo.AbsoluteRect();
  EXPECT_EQ(form_->ComboBox1->Parent(), form_);
  // One point is near the frame's corner, the other lies on the arrow, at (318, 32) inside the
  // control. Both are covered by parts of the copy, yet the control itself must be the one
  // hovered.
  for (TPointF p : {TPointF{at.Left + 5, at.Top + 5}, TPointF{at.Left + 318, at.Top + 32}}) {
    form_->MouseMove(0, p);
    EXPECT_EQ(form_->Hovered(), &combo);
  }
}

TEST_F(StyledForm, AStoredHiddenRootIsShownInTheCopy) {
  // The copy shows whatever Visible its stored root has.
  auto* style = DynamicCast<TControl>(form_->StyleBook1->FindStyleResource("ComboBox1Style1"));
  ASSERT_NE(style, nullptr);
  style->SetVisible(false);
  // Drops the present copy, so that NeedStyle has to build a new one from the changed style.
  form_->ComboBox1->FreeStyle();
  ASSERT_TRUE(form_->ComboBox1->NeedStyle());
  EXPECT_TRUE(form_->ComboBox1->StyleCopy()->Visible());
}

TEST_F(StyledForm, CopiesReadEveryStoredValueThroughTheDescriptions) {
  auto* style = form_->StyleBook1->FindStyleResource("ComboBox1Style1");
  ASSERT_TRUE(form_->ComboBox1->NeedStyle());
  // Every stored value of the style reads back the same from the copy.
  std::function<void(const TObject&, const TObject&, const std::string&)> same = [&](const TObject& a, const TObject& b,
                                                                                     const std::string& path) {
    // Goes up through the parent classes, since each ClassInfo lists its own properties and the
    // inherited ones must match too.
    for (const ClassInfo* c = &a.GetClass(); c != nullptr; c = c->parent) {
      for (const PropInfo& p : c->properties) {
        // These three may differ by design: the copy is shown whatever was stored, is aligned to
        // Contents and leaves the mouse to its control. They are left out at each level, not just
        // at the root.
        if (p.IsValue() && p.name != "Visible" && p.name != "Align" && p.name != "HitTest") {
          EXPECT_TRUE(p.get(a) == p.get(b)) << path << "." << p.name;
        } else if (p.kind == PropKind::Object) {
          // The accessor takes a non-const object, hence the casts; nothing is changed through
          // them.
          same(*p.object(const_cast<TObject&>(a)), *p.object(const_cast<TObject&>(b)), path + "." + p.name);
        } else if (p.kind == PropKind::Collection) {
          auto& ca = static_cast<TCollection&>(*p.object(const_cast<TObject&>(a)));
          auto& cb = static_cast<TCollection&>(*p.object(const_cast<TObject&>(b)));
          // A fatal assertion inside the lambda leaves only this call. It keeps the loop below
          // from reading past the shorter collection, while the calls further up go on.
          ASSERT_EQ(ca.Count(), cb.Count()) << path << "." << p.name;
          for (std::size_t i = 0; i < ca.Count(); ++i) {
            same(ca.Item(i), cb.Item(i), path + "." + p.name + "[" + std::to_string(i) + "]");
          }
        }
      }
    }
    // Children are compared by position, so the copy must keep their order as well as their
    // number.
    if (auto* va = DynamicCast<TVisualObject>(const_cast<TObject*>(&a))) {
      auto* vb = DynamicCast<TVisualObject>(const_cast<TObject*>(&b));
      ASSERT_EQ(va->Children().size(), vb->Children().size()) << path;
      for (std::size_t i = 0; i < va->Children().size(); ++i) {
        same(*va->Children()[i], *vb->Children()[i], path + "/" + std::to_string(i));
      }
    }
  };
  same(*style, *form_->ComboBox1->StyleCopy(), "ComboBox1Style1");
  // A sample of the stored values, read generically.
  auto* background = form_->ComboBox1->FindStylePart("background");
  const auto& pressed = static_cast<TButtonStyleObject*>(background)->PressedLink;
  ASSERT_EQ(pressed.Count(), 3U);
  // The three links stand for the scales 1, 1.5 and 2. The pressed cut-out ends at 259 at scale 1,
  // so the link at index 2 ends at 518.
  EXPECT_EQ(pressed.Link(1).GetPropertyValue("Scale").single, 1.5F);
  EXPECT_EQ(pressed.Link(2).SourceRect.GetPropertyValue("Bottom").single, 518.0F);
  auto* font = DynamicCast<TFontObject>(form_->ComboBox1->FindStylePart("font"));
  EXPECT_EQ(font->Font.GetPropertyValue("StyleExt").bytes,
            (std::vector<std::uint8_t>{8, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}));
}

TEST_F(StyledForm, BadStylesFailAtLoadWithResourceOffsetAndPath) {
  auto P = [](const char* name, Value v) { return MakeProperty(name, std::move(v)); };
  // Wraps the objects under test in a root named S1, the same name the stream's index uses, so
  // that only the intended error can occur.
  auto style = [&](std::vector<ObjectNode> children) {
    return Node("TLayout", {P("StyleName", Value::String("S1"))}, std::move(children));
  };
  auto link = [&](float l, float t, float r, float b) {
    return PropertyList{P("SourceRect.Left", Value::Single(l)), P("SourceRect.Top", Value::Single(t)),
                        P("SourceRect.Right", Value::Single(r)), P("SourceRect.Bottom", Value::Single(b))};
  };
  // Takes the list by value and returns it, so the scale is added to a copy of the link.
  auto scaled = [&](PropertyList props, float scale) {
    props.push_back(P("Scale", Value::Single(scale)));
    return props;
  };
  auto styleExt = [](std::vector<std::uint8_t> b) { return Value::Binary(std::move(b)); };
  struct Case {
    const char* name;
    ObjectNode tree;
    // Part of the expected message; the full text may hold more around it.
    const char* message;
    const char* path;
  };
  // The expected path names an object by its StyleName and, where it has none, by its class in
  // angle brackets: \"S1.background\" but \"S1.<TLayout>.<TButtonStyleObject>\". Most errors end
  // at the object. The NaN scale is refused while the property is being read, so its path goes on
  // to NormalLink[0].
  const std::vector<Case> cases = {
      {"SourceLookup names nothing",
       style({Node("TButtonStyleObject",
                   {P("StyleName", Value::String("background")), P("SourceLookup", Value::String("none.png"))})}),
       "SourceLookup 'none.png' names no bitmap", "S1.background"},
      {"link outside the bitmap",
       style({Node("TLayout", {},
                   {Node("TButtonStyleObject", {P("SourceLookup", Value::String(kSkinBitmapName)),
                                                P("NormalLink", Value::Collection({link(0, 0, 9000, 10)}))})})}),
       "source rectangle lies outside", "S1.<TLayout>.<TButtonStyleObject>"},
      {"link of scale 0",
       style({Node("TButtonStyleObject", {P("SourceLookup", Value::String(kSkinBitmapName)),
                                          P("NormalLink", Value::Collection({scaled(link(0, 0, 1, 1), 0.0F)}))})}),
       "a link has scale 0", "S1.<TButtonStyleObject>"},
      {"link of a negative scale",
       style({Node("TButtonStyleObject", {P("SourceLookup", Value::String(kSkinBitmapName)),
                                          P("NormalLink", Value::Collection({scaled(link(0, 0, 1, 1), -0.125F)}))})}),
       "a link has scale -0.125", "S1.<TButtonStyleObject>"},
      {"link of a tiny positive scale",
       style({Node("TButtonStyleObject", {P("SourceLookup", Value::String(kSkinBitmapName)),
                                          P("NormalLink", Value::Collection({scaled(link(0, 0, 1, 1), 1e-30F)}))})}),
       "a link has scale 0 (a finite scale of at least 0.01 is needed)", "S1.<TButtonStyleObject>"},
      {"link of a scale just below the least",
       style({Node("TButtonStyleObject", {P("SourceLookup", Value::String(kSkinBitmapName)),
                                          P("NormalLink", Value::Collection({scaled(link(0, 0, 1, 1), 0.009F)}))})}),
       "a link has scale 0.009", "S1.<TButtonStyleObject>"},
      {"link of scale NaN (refused when read)",
       style({Node(
           "TButtonStyleObject",
           {P("SourceLookup", Value::String(kSkinBitmapName)),
            P("NormalLink", Value::Collection({scaled(link(0, 0, 1, 1), std::numeric_limits<float>::quiet_NaN())}))})}),
       "property 'Scale': value is not finite", "S1.<TButtonStyleObject>.NormalLink[0]"},
      {"condition that cannot be read",
       style({Node("TButtonStyleObject", {P("StyleName", Value::String("b")), P("HotTrigger", Value::String("Hot"))})}),
       "'Hot' is not a condition", "S1.b"},
      {"font record too short",
       style({Node("TFontObject", {P("StyleName", Value::String("font")), P("Font.StyleExt", styleExt({8, 4}))})}),
       "has 13 bytes, not 2", "S1.font"},
      {"weight out of range",
       style({Node("TFontObject", {P("StyleName", Value::String("font")),
                                   P("Font.StyleExt", styleExt({0, 11, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}))})}),
       "weight ordinal 11 is out of range", "S1.font"},
      {"slant out of range",
       style({Node("TFontObject", {P("Font.StyleExt", styleExt({0, 4, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}))})}),
       "slant ordinal 3", "S1.<TFontObject>"},
      {"stretch out of range",
       style({Node("TFontObject", {P("Font.StyleExt", styleExt({0, 4, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 1}))})}),
       "stretch ordinal", "S1.<TFontObject>"},
      {"unknown colour",
       style({Node("TBrushObject", {P("StyleName", Value::String("fg")), P("Brush.Color", Value::Ident("claSky"))})}),
       "'claSky' is not a colour", "S1.fg"},
      {"colour out of range", style({Node("TBrushObject", {P("Brush.Color", Value::UInt(0x1FFFFFFFFULL))})}),
       "out of range", "S1.<TBrushObject>"},
      {"negative colour", style({Node("TBrushObject", {P("Brush.Color", Value::Int(-1))})}), "out of range",
       "S1.<TBrushObject>"},
      {"unknown class", style({Node("TNoSuchStyleObject", {})}), "unknown class", "S1.<TNoSuchStyleObject>"},
      {"index name not the root's StyleName", Node("TLayout", {P("StyleName", Value::String("Other"))}),
       "its root's StyleName is 'Other'", "S1"},
  };
  for (const Case& c : cases) {
    auto* book = new TStyleBook(form_);
    book->SetName("Book");
    auto& item = static_cast<TStyleCollectionItem&>(book->Styles.Add());
    // The tree is stored under the index name S1. In the last case the root calls itself Other,
    // and that mismatch is the error.
    item.ResourcesBin = WriteStyleStream({{"S1", c.tree}});
    try {
      book->Loaded();
      // Not fatal, like the expectations below, so the book is still deleted and the remaining
      // cases run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      EXPECT_EQ(e.Path(), c.path) << c.name << ": " << e.what();
      EXPECT_EQ(e.Source(), "Book.Styles[0].ResourcesBin") << c.name;
      // The offset is inside the style stream, within the style's tree.
      EXPECT_GT(e.Offset(), kStyleSignatureLength) << c.name;
      EXPECT_LT(e.Offset(), item.ResourcesBin.size()) << c.name;
    }
    // Checked after the failed load: a style is either fully built or absent from the container.
    EXPECT_EQ(book->Built().Count(), 0U) << c.name << ": nothing half-built stays";
    delete book;
  }
}

TEST_F(StyledForm, ColoursAndFontsReadInEveryStoredForm) {
  auto P = [](const char* name, Value v) { return MakeProperty(name, std::move(v)); };
  TBrushObject brush(nullptr);
  // One brush takes all the values in turn, so each must replace the one before. Int(0xFFFFFFFF)
  // is 4294967295, the largest colour, and is accepted, whereas the -1 in the load test is refused
  // as out of range.
  for (const auto& [value, expected] : std::vector<std::pair<Value, TAlphaColor>>{{Value::Ident("claBlue"), claBlue},
                                                                                  {Value::Ident("clablack"), claBlack},
                                                                                  {Value::UInt(0xFF102030), 0xFF102030},
                                                                                  {Value::Int(0xFFFFFFFF), 0xFFFFFFFF},
                                                                                  {Value::Int(0), 0}}) {
    ApplyProperties(brush, {P("Brush.Color", value)}, "t", "b");
    EXPECT_EQ(brush.Brush.Color, expected);
  }
  TFontObject font(nullptr);
  // The four values read back below all differ, so two fields mixed up in reading would show.
  const std::vector<std::uint8_t> record = {0x05, 7, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0};
  ApplyProperties(font,
                  {P("Font.StyleExt", Value::Binary(record)), P("Font.Family", Value::String("Consolas")),
                   P("Font.Size", Value::Int(56))},
                  "t", "f");
  EXPECT_EQ(font.Font.StyleExt.simple, 0x05);
  EXPECT_EQ(font.Font.StyleExt.weight, 7U);
  EXPECT_EQ(font.Font.StyleExt.slant, 1U);
  EXPECT_EQ(font.Font.StyleExt.stretch, 8U);
  // Writing the record again gives the same bytes, so reading loses nothing.
  EXPECT_EQ(font.Font.GetStyleExt(), record);
  EXPECT_EQ(font.Font.ToFont(),
            (TFont{"Consolas", 56,
                   static_cast<unsigned>(TFontStyle::Bold) | static_cast<unsigned>(TFontStyle::Italic) |
                       static_cast<unsigned>(TFontStyle::Underline),
                   7, 1, 8}))
      << "weight, slant and stretch reach the font engine";
}

TEST_F(StyledForm, AStyleThatCannotBePaintedFallsBackToTheDefaultAndIsReportedOnce) {
  std::vector<std::string> reports;
  // The handler holds a reference to the local list, so it is taken off again at the end of the
  // test, before the list is gone.
  SetStyleProblemHandler([&](const std::string& m) { reports.push_back(m); });
  Paint(1.0F);
  ASSERT_EQ(form_->ComboBox1->StyleCopy()->StyleName(), "ComboBox1Style1");
  // The bitmap is replaced by one too small for the style's links.
  const TMultiResBitmap skin = SkinVersions();
  GlobalStylePool().AddBitmap(kSkinBitmapName, TBitmap(16, 16, claWhite));
  // Frees the copy made from the good bitmap, so the next paint has to apply the style again and
  // meets the small one.
  form_->ComboBox1->FreeStyle();
  Paint(1.0F);
  // The second paint with the small bitmap must not add another report.
  Paint(1.0F);
  GlobalStylePool().AddBitmap(kSkinBitmapName, skin);
  // The active style remembers the default style that failed on the small
  // bitmap: read it afresh for the tests that run after this one.
  ResetActiveStyle();
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find("ComboBox1"), std::string::npos) << reports[0];
  // Only reports that name the combo box are counted, since other controls use the same skin and
  // may report problems of their own.
  std::size_t aboutCombo = 0;
  for (const auto& r : reports) aboutCombo += r.find("ComboBox1") != std::string::npos ? 1 : 0;
  EXPECT_EQ(aboutCombo, 1U) << "reported once";
  SetStyleProblemHandler(nullptr);
}

TEST_F(StyledForm, StatesSwitchTheComboFrame) {
  // Paints the form afresh on each call, so the check covers the way from input state to pixels.
  // Two opposite corners are enough to tell the cut-outs apart.
  auto corners = [&](const TRect& normal, int cap) {
    const TBitmap image = Paint(1.0F);
    const TRect combo = ToDevice(form_->ComboBox1->AbsoluteRect(), 1.0F);
    return SameBlock(image, combo.Left, combo.Top, Skin(), normal.Left, normal.Top, cap, cap, form_->Background()) &&
           SameBlock(image, combo.Right - cap, combo.Bottom - cap, Skin(), normal.Right - cap, normal.Bottom - cap, cap,
                     cap, form_->Background());
  };
  // Three cut-outs of equal size, 80 x 29, one below the other at steps of 31: 168, 199, 230.
  const TRect normal{4, 168, 84, 197}, hot{4, 199, 84, 228}, pressed{4, 230, 84, 259};
  EXPECT_TRUE(corners(normal, 5));
  const TRectF at = form_->ComboBox1->AbsoluteRect();
  // The steps from here on build on each other, so their order matters: the press starts from a
  // hovering pointer, and the look after it depends on the focus gained by the press.
  form_->MouseMove(0, {at.Left + 50, at.Top + 20});
  EXPECT_TRUE(corners(hot, 5)) << "hot";
  form_->MouseDown(TMouseButton::Left, 0, {at.Left + 50, at.Top + 20});
  EXPECT_TRUE(corners(pressed, 5)) << "pressed";
  // The pointer leaves while the button is still held, so the pressed look must go although no
  // release has come yet.
  form_->MouseMove(0, {at.Left - 50, at.Top - 20});
  EXPECT_TRUE(corners(hot, 5)) << "focused with the pointer away (the focused cut-outs are the hot ones)";
  form_->MouseUp(TMouseButton::Left, 0, {at.Left - 50, at.Top - 20});
  // The release outside does not end the focused look; moving the focus to another control does,
  // and that brings the normal frame back.
  form_->SetFocused(form_->Button1);
  EXPECT_TRUE(corners(normal, 5)) << "normal again";
}

// The colour a style's brush part gives (the window background reads
// "background" of "backgroundstyle" this way): found by its style name at any
// depth without regard to case; anything else gives the fallback.
TEST(BrushColorOf, NamedBrushPartElseFallback) {
  TComponent owner(nullptr);
  auto* style = new TLayout(&owner);
  auto* inner = new TLayout(&owner);
  inner->SetParent(style);
  auto* brush = new TBrushObject(&owner);
  brush->SetStyleName("Background");
  brush->Brush.Color = 0xFF102030;
  // The brush hangs two levels below the style root, so a search of direct children alone would
  // miss it.
  brush->SetParent(inner);
  auto* frame = new TLayout(&owner);
  frame->SetStyleName("frame");
  frame->SetParent(style);
  const struct {
    const char* name;
    TAlphaColor expected;
  } cases[] = {
      {"background", 0xFF102030},  // nested, other letter case
      {"BACKGROUND", 0xFF102030},
      {"frame", claWhite},  // a part, but no brush
      {"missing", claWhite},
  };
  for (const auto& c : cases) EXPECT_EQ(BrushColorOf(*style, c.name, claWhite), c.expected) << c.name;
}

TEST(StyleLookup, NamesAreComparedIgnoringTheCaseOfAsciiLettersOnly) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  // \"@\" and \"`\" differ in the same bit, 0x20, as \"A\" and \"a\", so a comparison that simply
  // masks that bit would wrongly call them equal. The last pair is a capital and a small A with
  // diaeresis in UTF-8, which must stay different.
  const std::vector<Case> cases = {
      {"ListBoxItem1Style1", "listboxitem1style1", true},
      {"True", "TRUE", true},
      {"claWhite", "CLAwhite", true},
      {"", "", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"@", "`", false},  // one bit apart, but not letters
      {"[", "{", false},
      {"\xC3\x84", "\xC3\xA4", false},  // bytes outside ASCII compare exactly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    // Asked the other way round as well, since the result must not depend on which name is stored
    // and which is looked for.
    EXPECT_EQ(SameTextIgnoringCase(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
  // Everything that compares names uses it: colour identifiers, condition
  // values.
  EXPECT_EQ(ColorFromIdent("CLAWHITE"), claWhite);
  EXPECT_TRUE(TTrigger::Parse("IsPressed=tRUE").has_value());
}

}  // namespace

namespace {

// Loading a style checks its objects whether or not an application object or
// the standard classes were set up first (this test makes neither).
TEST(StyleChecks, RunOnAStyleLoadedBeforeAnyApplication) {
  RegisterStyleObjectClasses();
  GlobalStylePool().AddBitmap("eight.png", TBitmap(8, 8, claWhite));
  auto P = [](const char* name, Value v) { return MakeProperty(name, std::move(v)); };
  // Builds a style whose one link runs from (0, 0) to (right, 4). The right edge is exclusive, so
  // in the 8 x 8 bitmap 8 still fits and 9 lies outside.
  auto image = [&](const char* source, float right) {
    const PropertyList link = {P("SourceRect.Left", Value::Single(0)), P("SourceRect.Top", Value::Single(0)),
                               P("SourceRect.Right", Value::Single(right)), P("SourceRect.Bottom", Value::Single(4))};
    return Node("TLayout", {P("StyleName", Value::String("S1"))},
                {Node("TButtonStyleObject",
                      {P("StyleName", Value::String("background")), P("SourceLookup", Value::String(source)),
                       P("NormalLink", Value::Collection({link}))})});
  };
  struct Case {
    const char* name;
    ObjectNode tree;
    const char* message;  // empty: loads
  };
  const std::vector<Case> cases = {
      {"a SourceLookup that names no bitmap", image("none.png", 4), "SourceLookup 'none.png' names no bitmap"},
      {"a link outside the bitmap", image("eight.png", 9), "source rectangle lies outside the 8 x 8 bitmap"},
      {"a link inside the bitmap", image("eight.png", 8), ""},
  };
  for (const Case& c : cases) {
    // Declared before the container, so it is destroyed after it. The objects that Load builds
    // with this owner are thus not outlived by a dead owner while the container still exists.
    TComponent owner(nullptr);
    TStyleContainer styles;
    // Stays empty when nothing is thrown, which is how a case that should load is told from one
    // that should fail.
    std::string message;
    try {
      styles.Load(WriteStyleStream({{"S1", c.tree}}), "STYLE", owner);
    } catch (const EStreamError& e) {
      message = e.what();
    }
    if (std::string(c.message).empty()) {
      EXPECT_EQ(message, "") << c.name;
      EXPECT_NE(styles.FindStyleResource("S1"), nullptr) << c.name;
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
  }
  // The pool is shared by the whole process, so the bitmap added here is removed, along with
  // anything else the pool holds.
  GlobalStylePool().Clear();
}

}  // namespace
