// The skin bitmap: the embedded image is what the generator draws, its region
// table is documented as it is drawn, and every region holds art of its own
// that tells states and scales apart.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/unit/test_support.h"
#include "tools/skingen/skinart.h"
#include "ui/graphics/png.h"

namespace {

using namespace ui;
using skingen::SkinRegion;

const SkinRegion& Find(const std::string& name, float scale) {
  for (const SkinRegion& r : skingen::SkinRegions()) {
    if (r.name == name && r.scale == scale) return r;
  }
  throw std::runtime_error("no region " + name);
}

// The pixels of `r` as a list, for comparisons.
std::vector<TAlphaColor> Cut(const TBitmap& bmp, const TRect& r) {
  std::vector<TAlphaColor> out;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) out.push_back(bmp.Pixel(x, y));
  return out;
}

TEST(SkinBitmap, DocumentedTableIsTheDrawnOne) {
  std::ifstream in(std::string(TRYOUT_SOURCE_DIR) + "/styles/skin-regions.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), skingen::RegionsMarkdown()) << "run: skingen --regions > styles/skin-regions.md";
}

TEST(SkinBitmap, EmbeddedImageIsTheGeneratedOne) {
  LinkedResources resources(LinkedForms());
  const auto bytes = resources.Find(skingen::kSkinFileName);
  ASSERT_TRUE(bytes.has_value());
  TBitmap embedded;
  ASSERT_TRUE(DecodePng(bytes->data(), bytes->size(), embedded, nullptr));
  const TBitmap drawn = skingen::DrawSkin();
  ASSERT_EQ(embedded.Width(), drawn.Width());
  ASSERT_EQ(embedded.Height(), drawn.Height());
  EXPECT_GE(drawn.Width(), 381);
  EXPECT_GE(drawn.Height(), 749);
  EXPECT_TRUE(Cut(embedded, {0, 0, drawn.Width(), drawn.Height()}) ==
              Cut(drawn, {0, 0, drawn.Width(), drawn.Height()}));
}

TEST(SkinBitmap, EveryRegionIsInsideAndHasArt) {
  const TBitmap skin = skingen::DrawSkin();
  for (const SkinRegion& r : skingen::SkinRegions()) {
    SCOPED_TRACE(r.name + " " + std::to_string(r.scale));
    EXPECT_EQ(r.rect.Intersect({0, 0, skin.Width(), skin.Height()}), r.rect);
    // Glyphs are thin: a twentieth of the area, mostly covered, is enough.
    int covered = 0;
    for (TAlphaColor c : Cut(skin, r.rect)) covered += (c >> 24) >= 0x80 ? 1 : 0;
    EXPECT_GT(covered, std::max(4, r.rect.Width() * r.rect.Height() / 20));
    // Caps fit in the rectangle.
    EXPECT_LE(r.caps.Left + r.caps.Right, static_cast<float>(r.rect.Width()));
    EXPECT_LE(r.caps.Top + r.caps.Bottom, static_cast<float>(r.rect.Height()));
  }
}

// Only the rectangles that the stored styles place on top of each other share
// pixels; the regions of the default styles have their own room.
TEST(SkinBitmap, OnlyTheStoredRectanglesShare) {
  std::map<std::string, std::vector<std::string>> shared;
  for (const SkinRegion& r : skingen::SkinRegions()) {
    const auto with = skingen::SharedWith(r);
    std::ostringstream key;
    key << r.name << " " << r.scale;
    if (!with.empty()) shared[key.str()] = with;
  }
  const std::set<std::string> expected = {
      "combo.normal 1.5", "combo.normal 2",          "combo.hot 1.5",    "combo.hot 2",
      "combo.pressed 1",  "combo.pressed 1.5",       "combo.pressed 2",  "combo.arrow 1",
      "combo.arrow 1.5",  "combo.arrow.pressed 1.5", "accessory.more 1", "accessory.checkmark 1"};
  std::set<std::string> actual;
  for (const auto& [k, v] : shared) actual.insert(k);
  EXPECT_EQ(actual, expected);
}

TEST(SkinBitmap, StatesAndScalesLookDifferent) {
  const TBitmap skin = skingen::DrawSkin();
  auto corner = [&](const SkinRegion& r) {
    const int cx = std::max(static_cast<int>(r.caps.Left), 4);
    const int cy = std::max(static_cast<int>(r.caps.Top), 4);
    return Cut(skin, {r.rect.Left, r.rect.Top, r.rect.Left + cx, r.rect.Top + cy});
  };
  const std::vector<std::vector<std::string>> groups = {
      {"combo.normal", "combo.hot", "combo.pressed"},
      {"button.normal", "button.hot", "button.pressed", "button.focused"},
      {"listbox.frame", "popup.frame", "listitem.selection", "listitem.hot"},
      {"checkbox.normal", "checkbox.hot", "checkbox.pressed", "checkbox.checked.normal", "checkbox.checked.hot",
       "checkbox.checked.pressed"},
  };
  for (float scale : {1.0F, 1.5F, 2.0F}) {
    for (const auto& group : groups) {
      for (std::size_t i = 0; i < group.size(); ++i) {
        for (std::size_t j = i + 1; j < group.size(); ++j) {
          const SkinRegion& a = Find(group[i], scale);
          const SkinRegion& b = Find(group[j], scale);
          const bool framed = a.caps.Left > 0;
          EXPECT_NE(framed ? corner(a) : Cut(skin, a.rect), framed ? corner(b) : Cut(skin, b.rect))
              << group[i] << " and " << group[j] << " at " << scale;
        }
      }
    }
  }
  // The corners of one state differ between scales (size and drawing), so a
  // wrong scale shows.
  for (const char* name : {"combo.normal", "button.normal", "checkbox.checked.normal"}) {
    const SkinRegion& a = Find(name, 1.0F);
    const SkinRegion& b = Find(name, 1.5F);
    const SkinRegion& c = Find(name, 2.0F);
    EXPECT_LT(a.rect.Width(), b.rect.Width());
    EXPECT_LT(b.rect.Width(), c.rect.Width());
  }
  // The pressed arrow at 1.5 is the same art, cut one pixel further right.
  const SkinRegion& arrow = Find("combo.arrow", 1.5F);
  const SkinRegion& pressed = Find("combo.arrow.pressed", 1.5F);
  EXPECT_EQ(pressed.rect, arrow.rect.Offset(1, 0));
  EXPECT_NE(Cut(skin, arrow.rect), Cut(skin, pressed.rect));
}

}  // namespace
