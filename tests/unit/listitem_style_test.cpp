// The list item style "ListBoxItem1Style1" on the real form: its stored
// values, the layout of its parts in ListBoxItem1, the text and its colour
// drawn through a recording canvas, and what the drop-down makes of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/app_fixture.h"
#include "ui/controls/styleobjects.h"
#include "ui/controls/styling.h"
#include "ui/graphics/boxtext.h"
#include "ui/styles/stylebook.h"
#include "ui/styles/stylestream.h"

namespace {

using namespace ui;
using Kind = TDrawRecord::Kind;

class ListItemStyle : public Form1Fixture {
 protected:
  // The whole client area, painted into a recording canvas.
  std::unique_ptr<TRecordingCanvas> Paint(float scale = 1) {
    auto canvas = std::make_unique<TRecordingCanvas>(static_cast<int>(std::lround(640 * scale)),
                                                     static_cast<int>(std::lround(480 * scale)), scale);
    form_->PaintRoot(*canvas);
    return canvas;
  }

  static std::vector<TDrawRecord> Find(const TRecordingCanvas& c, Kind kind, const std::string& text) {
    std::vector<TDrawRecord> found;
    std::copy_if(c.records.begin(), c.records.end(), std::back_inserter(found),
                 [&](const TDrawRecord& r) { return r.kind == kind && r.text == text; });
    return found;
  }

  TListBoxItem& Item() { return *form_->ListBoxItem1; }
  TActiveStyleTextObject* TextPart() { return DynamicCast<TActiveStyleTextObject>(Item().FindStylePart("text")); }
};

TEST_F(ListItemStyle, TheStyleStreamListsTheListItemStyleFirst) {
  const auto& stored = form_->StyleBook1->StoredStyles();
  ASSERT_EQ(stored.size(), 2U);
  EXPECT_EQ(stored[0].name, "ListBoxItem1Style1");
  EXPECT_EQ(stored[1].name, "ComboBox1Style1");
}

TEST_F(ListItemStyle, FontRecordBytesSurviveSourceStreamObjectsStream) {
  const std::vector<std::uint8_t> underline = {0x04, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
  const std::vector<std::uint8_t> strikeOut = {0x08, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
  // Source -> stream: the stored trees hold the bytes as written.
  std::vector<StoredStyle> stored = form_->StyleBook1->StoredStyles();
  auto storedBytes = [](ObjectNode& node, const std::string& prop) -> Property* {
    for (Property& p : node.properties) {
      if (p.name == prop) return &p;
    }
    return nullptr;
  };
  ObjectNode& textNode = stored[0].tree.children.at(1);
  ObjectNode& fontNode = stored[1].tree.children.back().className == "TFontObject"
                             ? stored[1].tree.children.back()
                             : stored[1].tree.children.at(stored[1].tree.children.size() - 2);
  Property* textExt = storedBytes(textNode, "TextSettings.Font.StyleExt");
  Property* fontExt = storedBytes(fontNode, "Font.StyleExt");
  ASSERT_NE(textExt, nullptr);
  ASSERT_NE(fontExt, nullptr);
  EXPECT_EQ(textExt->Get().bytes, underline);
  EXPECT_EQ(fontExt->Get().bytes, strikeOut);
  // Stream -> objects: the built styles read the same record back.
  auto* text = DynamicCast<TActiveStyleTextObject>(
      FindByStyleName(*DynamicCast<TVisualObject>(form_->StyleBook1->FindStyleResource("ListBoxItem1Style1")), "text"));
  auto* font = DynamicCast<TFontObject>(
      FindByStyleName(*DynamicCast<TVisualObject>(form_->StyleBook1->FindStyleResource("ComboBox1Style1")), "font"));
  ASSERT_NE(text, nullptr);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(text->TextSettings.Font.GetPropertyValue("StyleExt").bytes, underline);
  EXPECT_EQ(font->Font.GetPropertyValue("StyleExt").bytes, strikeOut);
  EXPECT_EQ(text->TextSettings.Font.ToFont(),
            (TFont{"Consolas", 56, static_cast<unsigned>(TFontStyle::Underline), 4, 0, 4}));
  // Objects -> stream: writing what the objects hold gives the same stream.
  const std::vector<std::uint8_t> original = WriteStyleStream(stored);
  textExt->value = {text->TextSettings.Font.GetPropertyValue("StyleExt")};
  fontExt->value = {font->Font.GetPropertyValue("StyleExt")};
  EXPECT_EQ(WriteStyleStream(stored), original);
}

TEST_F(ListItemStyle, StoredValuesOfTheParts) {
  auto* style = DynamicCast<TControl>(form_->StyleBook1->FindStyleResource("listboxitem1style1"));
  ASSERT_NE(style, nullptr);
  EXPECT_FALSE(style->Visible()) << "the stored root is hidden";
  EXPECT_EQ(style->Align, TAlignLayout::Center);
  auto* text = DynamicCast<TActiveStyleTextObject>(FindByStyleName(*style, "text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->TextSettings.Font.Family, "Consolas");
  EXPECT_EQ(text->TextSettings.Font.Size, 56);
  EXPECT_EQ(text->TextSettings.FontColor, claBlue);
  EXPECT_EQ(text->ActiveColor, claBlack);
  EXPECT_EQ(text->ActiveTrigger, TStyleTrigger::Selected);
  EXPECT_EQ(text->TextSettings.HorzAlign, TTextAlign::Leading);
  EXPECT_FALSE(text->TextSettings.WordWrap);
  EXPECT_FALSE(text->ShadowVisible);
  auto* check = DynamicCast<TCheckBox>(FindByStyleName(*style, "check"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->StyleLookup(), "ListBoxItem1Style1CheckBoxStyle1");
  EXPECT_FALSE(check->Visible());
  EXPECT_FALSE(check->CanFocus);
  EXPECT_TRUE(check->DisableFocusEffect);
  auto* glyph = DynamicCast<TGlyph>(FindByStyleName(*style, "glyphstyle"));
  ASSERT_NE(glyph, nullptr);
  EXPECT_TRUE(glyph->GetAutoHide());
  // Each accessory image: ActiveLink stored before SourceLink, both the same.
  for (const char* name : {"accessorymore", "accessorycheckmark", "accessorydetail"}) {
    auto* layout = DynamicCast<TLayout>(FindByStyleName(*style, name));
    ASSERT_NE(layout, nullptr) << name;
    EXPECT_FALSE(layout->Visible()) << name;
    EXPECT_EQ(layout->Align, TAlignLayout::MostRight) << name;
    ASSERT_EQ(layout->Children().size(), 1U);
    auto* image = DynamicCast<TActiveStyleObject>(layout->Children()[0]);
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->WrapMode, TImageWrapMode::Center);
    ASSERT_EQ(image->ActiveLink.Count(), 3U);
    ASSERT_EQ(image->SourceLink.Count(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(image->ActiveLink.Link(i).Scale, image->SourceLink.Link(i).Scale);
      EXPECT_TRUE(image->ActiveLink.Link(i).SourceRect.GetPropertyValue("Right") ==
                  image->SourceLink.Link(i).SourceRect.GetPropertyValue("Right"));
    }
  }
  const auto& stored = form_->StyleBook1->StoredStyles()[0].tree;
  for (std::size_t i = 3; i < 6; ++i) {
    const PropertyList& props = stored.children.at(i).children.at(0).properties;
    auto at = [&](const char* name) {
      return std::find_if(props.begin(), props.end(), [&](const Property& p) { return p.name == name; }) -
             props.begin();
    };
    EXPECT_LT(at("ActiveLink"), at("SourceLink")) << stored.children.at(i).properties.front().Get().text;
  }
}

TEST_F(ListItemStyle, HiddenPartsTakeNoSpaceAndTheTextPartIsTheItemLessItsMargins) {
  Paint();
  ASSERT_NE(Item().StyleCopy(), nullptr);
  EXPECT_TRUE(Item().StyleCopy()->Visible()) << "the copy is shown although the stored root is hidden";
  EXPECT_EQ(Item().StyleCopy()->StyleName(), "ListBoxItem1Style1");
  EXPECT_FALSE(Item().FindStylePart("glyphstyle")->Visible()) << "a glyph without an image hides itself";
  EXPECT_FALSE(Item().FindStylePart("check")->Visible());
  EXPECT_EQ(Item().Width(), 196);
  EXPECT_EQ(Item().Height(), 49);
  EXPECT_EQ(Item().PartRect("text", {}), (TRectF{3, 1, 193, 48}));
  // A glyph with an image is shown and takes its place at the left.
  auto* glyph = DynamicCast<TGlyph>(Item().FindStylePart("glyphstyle"));
  glyph->SetImageIndex(0);
  Item().StyleCopy()->ApplyLayout();
  EXPECT_TRUE(glyph->Visible());
  EXPECT_EQ(Item().PartRect("text", {}), (TRectF{23, 1, 193, 48}));
}

TEST_F(ListItemStyle, TheTextIsBlueUntilTheItemIsSelectedThenBlack) {
  ASSERT_FALSE(Item().IsSelected());
  auto before = Paint();
  auto text = Find(*before, Kind::Text, "ListBoxItem1");
  ASSERT_EQ(text.size(), 1U);
  EXPECT_EQ(text[0].color, claBlue);
  EXPECT_EQ(text[0].font, (TFont{"Consolas", 56, static_cast<unsigned>(TFontStyle::Underline), 4, 0, 4}));
  // Hovering and focusing the list do not select the item.
  form_->MouseMove(0, {150, 230});
  form_->SetFocused(form_->ListBox1);
  EXPECT_EQ(Find(*Paint(), Kind::Text, "ListBoxItem1")[0].color, claBlue);
  // A click selects it: black.
  form_->MouseDown(TMouseButton::Left, 0, {150, 230});
  form_->MouseUp(TMouseButton::Left, 0, {150, 230});
  ASSERT_TRUE(Item().IsSelected());
  EXPECT_EQ(Find(*Paint(), Kind::Text, "ListBoxItem1")[0].color, claBlack);
  // And back.
  Item().SetIsSelected(false);
  EXPECT_EQ(Find(*Paint(), Kind::Text, "ListBoxItem1")[0].color, claBlue);
}

TEST_F(ListItemStyle, LargeTextIsCentredOnItsPartAndClippedOnlyByTheViewport) {
  for (float scale : {1.0F, 1.5F, 2.0F}) {
    auto canvas = Paint(scale);
    const auto text = Find(*canvas, Kind::Text, "ListBoxItem1");
    const auto underline = Find(*canvas, Kind::Underline, "ListBoxItem1");
    ASSERT_EQ(text.size(), 1U);
    ASSERT_EQ(underline.size(), 1U);
    const TRect part = ToDevice(TRectF{106 + 3, 208 + 1, 106 + 193, 208 + 48}, scale);
    const TRect viewport = ToDevice(TRectF{106, 208, 302, 404}, scale);
    const int em = static_cast<int>(std::lround(56 * scale));
    const int line = em + em / 4;
    // Left-aligned, one line, never shrunk: taller than the part, centred on it.
    EXPECT_EQ(text[0].rect.Left, part.Left) << scale;
    EXPECT_EQ(text[0].rect.Height(), line) << scale;
    EXPECT_EQ(text[0].rect.Top, part.Top + static_cast<int>(std::floor((part.Height() - line) / 2.0))) << scale;
    EXPECT_EQ(text[0].rect.Width(), 12 * (em / 2)) << "not wrapped, not shrunk";
    EXPECT_GT(text[0].rect.Height(), part.Height());
    // Clipped by the list box's viewport, not by the part or the item.
    EXPECT_EQ(text[0].clip, viewport) << scale;
    // The underline lies inside the viewport's height (the line is wider
    // than the list, which cuts it at its right edge) and is drawn in the
    // text colour across the visible width.
    const TRect u = underline[0].rect.Intersect(viewport);
    EXPECT_EQ(u.Top, underline[0].rect.Top) << scale;
    EXPECT_EQ(u.Bottom, underline[0].rect.Bottom) << scale;
    EXPECT_EQ(u.Left, part.Left) << scale;
    EXPECT_EQ(u.Right, viewport.Right) << scale;
    EXPECT_GT(u.Bottom, ToDevice(TRectF{0, 208 + 49, 1, 208 + 50}, scale).Top) << "below the item's own bounds";
    for (int x = u.Left; x < u.Right; ++x) {
      ASSERT_EQ(canvas->Pixels().Pixel(x, u.Top), claBlue) << scale << " x " << x;
    }
  }
}

TEST_F(ListItemStyle, NoCheckBoxOrAccessoryIsDrawnInTheList) {
  auto canvas = Paint(2);
  const TRect viewport = ToDevice(TRectF{106, 208, 302, 404}, 2);
  for (const TDrawRecord& r : canvas->records) {
    // The list box's own frame fills the viewport; nothing smaller is drawn in it.
    if (r.kind == Kind::Bitmap && r.rect.Intersect(viewport) == r.rect) {
      EXPECT_EQ(r.rect, viewport);
    }
  }
  // The item's text is the only text in the list.
  for (const TDrawRecord& r : canvas->records) {
    if (r.kind == Kind::Text && r.clip.Intersect(viewport) == r.clip) {
      EXPECT_EQ(r.text, "ListBoxItem1");
    }
  }
}

TEST_F(ListItemStyle, TheDropDownNamesTheItemStyleAndStaysAReadableList) {
  TComboBox& combo = *form_->ComboBox1;
  TListBox& list = *combo.ListBox();
  EXPECT_EQ(list.StyleLookup(), "ListBoxItem1Style1");
  form_->Button1->Click();
  combo.DropDown();
  ASSERT_TRUE(combo.DroppedDown());
  ASSERT_TRUE(list.NeedStyle());
  // The item style has no list box parts: the drop-down keeps its frame.
  EXPECT_EQ(list.StyleCopy()->StyleName(), "dropdownstyle");
  const float border = 2 * TListBox::kInset + 2 * TComboBox::kPopupPadding;
  EXPECT_EQ(windows_.popupRect.Height(), 7 * 18 + border);
  // Seven rows of 18 units, the chosen one highlighted, text in the rows' font.
  auto* popup = dynamic_cast<TRoot*>(list.Parent());
  ASSERT_NE(popup, nullptr);
  TRecordingCanvas canvas(329, static_cast<int>(7 * 18 + border), 1);
  popup->PaintRoot(canvas);
  int rows = 0;
  for (const TDrawRecord& r : canvas.records) {
    if (r.kind != Kind::Text) continue;
    ++rows;
    EXPECT_LT(r.font.Size, 18) << r.text << ": the rows' text fits them";
    EXPECT_NE(r.color, claBlue) << "rows are not written in the item style's colour";
  }
  EXPECT_EQ(rows, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list.ItemByIndex(i)->Height(), 18);
  EXPECT_EQ(list.ItemByIndex(0)->StyleState("IsSelected"), true) << "the highlighted row";
  list.SetHighlight(3);
  EXPECT_EQ(list.ItemByIndex(0)->StyleState("IsSelected"), false);
  EXPECT_EQ(list.ItemByIndex(3)->StyleState("IsSelected"), true);
}

}  // namespace
