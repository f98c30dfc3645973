// The skin bitmap: the embedded image is what the generator draws, its region
// table is documented as it is drawn, and every region holds art of its own
// that tells states and scales apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/unit/test_support.h"
#include "tools/skingen/compactpng.h"
#include "tools/skingen/skinart.h"
#include "ui/graphics/multires.h"
#include "ui/graphics/png.h"
#include "ui/graphics/rowimage.h"

namespace {

using namespace ui;
using skingen::SkinRegion;

// A copy: callers pass names as string literals, and newer compilers take a
// reference returned while a temporary argument lives for a dangling one.
SkinRegion Find(const std::string& name, float scale) {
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

// The version of `scale` as the generator draws it, drawn once per test run.
const TBitmap& Version(float scale) {
  static const std::vector<TBitmap> versions = [] {
    std::vector<TBitmap> out;
    for (const float s : skingen::kSkinScales) out.push_back(skingen::DrawSkin(s));
    return out;
  }();
  for (std::size_t i = 0; i < std::size(skingen::kSkinScales); ++i) {
    if (skingen::kSkinScales[i] == scale) return versions[i];
  }
  throw std::runtime_error("no version " + skingen::ScaleText(scale));
}

// The generator's own PNG writer: whatever filter it takes, the file decodes to
// exactly the bitmap's pixels, colour under full transparency included; so
// does its row image.
TEST(SkinBitmap, CompactPngKeepsEveryPixel) {
  std::vector<TBitmap> images;
  images.emplace_back(1, 1, 0x00FF8040U);  // transparent, with colour
  TBitmap noisy(7, 5);                     // rows of 28 bytes: no filter spans a whole word
  std::uint32_t state = 12345;
  for (int y = 0; y < noisy.Height(); ++y) {
    for (int x = 0; x < noisy.Width(); ++x) {
      state = state * 1664525U + 1013904223U;
      // Every third pixel fully transparent, the others of any alpha.
      noisy.SetPixel(x, y, (x + y) % 3 == 0 ? (state & 0x00FFFFFFU) : state);
    }
  }
  images.push_back(noisy);
  images.push_back(skingen::DrawSkin(1.5F));

  for (std::size_t i = 0; i < images.size(); ++i) {
    const TBitmap& image = images[i];
    std::vector<std::vector<std::uint8_t>> files;
    for (std::uint8_t filter = 0; filter <= 4; ++filter) files.push_back(skingen::EncodePngWithFilter(image, filter));
    files.push_back(skingen::EncodeCompactPng(image));
    files.push_back(skingen::EncodeRowImage(image));  // as the program stores its skin
    for (std::size_t f = 0; f < files.size(); ++f) {
      SCOPED_TRACE("image " + std::to_string(i) + ", encoding " + std::to_string(f));
      TBitmap decoded;
      std::string error;
      const bool rows = f + 1 == files.size();
      ASSERT_TRUE(rows ? DecodeRowImage(files[f].data(), files[f].size(), decoded, &error)
                       : DecodePng(files[f].data(), files[f].size(), decoded, &error))
          << error;

      ASSERT_EQ(decoded.Width(), image.Width());
      ASSERT_EQ(decoded.Height(), image.Height());
      for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) ASSERT_EQ(decoded.Pixel(x, y), image.Pixel(x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(skingen::EncodePngWithFilter(images[0], 5).empty());
  EXPECT_TRUE(skingen::EncodeCompactPng(TBitmap()).empty());
  EXPECT_TRUE(skingen::EncodeRowImage(TBitmap()).empty());
}

TEST(SkinBitmap, DocumentedTableIsTheDrawnOne) {
  std::ifstream in(std::string(TRYOUT_SOURCE_DIR) + "/styles/skin-regions.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), skingen::RegionsMarkdown()) << "run: skingen --regions > styles/skin-regions.md";
}

// The linked-in versions are what the generator draws, and loading them as one
// multi-version bitmap gives the three scales.
TEST(SkinBitmap, EmbeddedVersionsAreTheGeneratedOnes) {
  LinkedResources resources(LinkedForms());
  TMultiResBitmap skin;
  std::string error;
  ASSERT_TRUE(LoadMultiResBitmap(resources, skingen::kSkinFileName, skin, &error)) << error;
  ASSERT_EQ(skin.Scales(), (std::vector<float>{1.0F, 1.5F, 2.0F}));
  for (const TBitmapVersion& v : skin.Versions()) {
    SCOPED_TRACE(v.scale);
    const TBitmap& drawn = Version(v.scale);
    ASSERT_EQ(v.Bitmap().Width(), drawn.Width());
    ASSERT_EQ(v.Bitmap().Height(), drawn.Height());
    EXPECT_TRUE(Cut(v.Bitmap(), {0, 0, drawn.Width(), drawn.Height()}) ==
                Cut(drawn, {0, 0, drawn.Width(), drawn.Height()}));
  }
  EXPECT_GE(skin.Version(2.0F)->Bitmap().Width(), 381);
  EXPECT_GE(skin.Version(2.0F)->Bitmap().Height(), 749);
}

TEST(SkinBitmap, EveryRegionIsInsideAndHasArt) {
  for (const float scale : skingen::kSkinScales) {
    const TBitmap& skin = Version(scale);
    for (const SkinRegion& r : skingen::SkinRegions()) {
      if (r.scale != scale) continue;
      SCOPED_TRACE(r.name + " " + skingen::ScaleText(r.scale));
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
}

// Within one version no two regions share a pixel, except the 1.5 arrow and
// its pressed cut one pixel to the right; and a version holds nothing outside
// its own regions.
TEST(SkinBitmap, RegionsOfOneVersionDoNotOverlap) {
  const auto& regions = skingen::SkinRegions();
  std::vector<std::string> overlaps;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    for (std::size_t j = i + 1; j < regions.size(); ++j) {
      const SkinRegion& a = regions[i];
      const SkinRegion& b = regions[j];
      if (a.scale != b.scale || a.rect.Intersect(b.rect).IsEmpty()) continue;
      overlaps.push_back(a.name + " " + b.name + " " + skingen::ScaleText(a.scale));
    }
  }
  EXPECT_EQ(overlaps, (std::vector<std::string>{"combo.arrow combo.arrow.pressed 1.5"}));

  for (const float scale : skingen::kSkinScales) {
    const TBitmap& skin = Version(scale);
    int stray = 0;
    for (int y = 0; y < skin.Height(); ++y) {
      for (int x = 0; x < skin.Width(); ++x) {
        if (skin.Pixel(x, y) == claNull) continue;
        const bool inRegion = std::any_of(regions.begin(), regions.end(), [&](const SkinRegion& r) {
          return r.scale == scale && x >= r.rect.Left && x < r.rect.Right && y >= r.rect.Top && y < r.rect.Bottom;
        });
        stray += inRegion ? 0 : 1;
      }
    }
    EXPECT_EQ(stray, 0) << "pixels outside the regions of version " << scale;
  }
}

// What damaged the frames when one bitmap served every scale: the 2.0 combo
// frame lies where the 1.5 hot and pressed frames are. Each version now holds
// its own frame whole: its corners and edges are the frame's colours.
TEST(SkinBitmap, ComboFramesAreWholeInTheirVersion) {
  for (const char* name : {"combo.normal", "combo.hot", "combo.pressed"}) {
    for (const float scale : skingen::kSkinScales) {
      const SkinRegion r = Find(name, scale);
      const TBitmap& skin = Version(scale);
      SCOPED_TRACE(std::string(name) + " " + skingen::ScaleText(scale));
      const int midX = (r.rect.Left + r.rect.Right) / 2;
      const int midY = (r.rect.Top + r.rect.Bottom) / 2;
      // The border at the middle of each edge, and the fill in the middle.
      const TAlphaColor border = skin.Pixel(midX, r.rect.Top);
      EXPECT_EQ(border >> 24, 0xFFU);
      EXPECT_EQ(skin.Pixel(midX, r.rect.Bottom - 1), border);
      EXPECT_EQ(skin.Pixel(r.rect.Left, midY), border);
      EXPECT_EQ(skin.Pixel(r.rect.Right - 1, midY), border);
      const TAlphaColor fill = skin.Pixel(midX, midY);
      EXPECT_NE(fill, border);
      EXPECT_EQ(fill >> 24, 0xFFU);
      // The same fill all along the middle row between the caps.
      const int cap = static_cast<int>(r.caps.Left);
      for (int x = r.rect.Left + cap; x < r.rect.Right - cap; ++x) ASSERT_EQ(skin.Pixel(x, midY), fill) << x;
      // Rounded corners: the outermost corner pixel is not fully covered.
      EXPECT_LT(skin.Pixel(r.rect.Left, r.rect.Top) >> 24, 0xFFU);
      EXPECT_LT(skin.Pixel(r.rect.Right - 1, r.rect.Bottom - 1) >> 24, 0xFFU);
    }
  }
}

TEST(SkinBitmap, StatesAndScalesLookDifferent) {
  auto cut = [](const SkinRegion& r) { return Cut(Version(r.scale), r.rect); };
  auto corner = [](const SkinRegion& r) {
    const int cx = std::max(static_cast<int>(r.caps.Left), 4);
    const int cy = std::max(static_cast<int>(r.caps.Top), 4);
    return Cut(Version(r.scale), {r.rect.Left, r.rect.Top, r.rect.Left + cx, r.rect.Top + cy});
  };
  const std::vector<std::vector<std::string>> groups = {
      {"combo.normal", "combo.hot", "combo.pressed"},
      {"button.normal", "button.hot", "button.pressed", "button.focused"},
      {"listbox.frame", "popup.frame", "listitem.selection", "listitem.hot"},
      {"checkbox.normal", "checkbox.hot", "checkbox.pressed", "checkbox.checked.normal", "checkbox.checked.hot",
       "checkbox.checked.pressed"},
      {"accessory.more", "accessory.checkmark", "accessory.detail"},
  };
  for (float scale : skingen::kSkinScales) {
    for (const auto& group : groups) {
      for (std::size_t i = 0; i < group.size(); ++i) {
        for (std::size_t j = i + 1; j < group.size(); ++j) {
          const SkinRegion a = Find(group[i], scale);
          const SkinRegion b = Find(group[j], scale);
          const bool framed = a.caps.Left > 0;
          EXPECT_NE(framed ? corner(a) : cut(a), framed ? corner(b) : cut(b))
              << group[i] << " and " << group[j] << " at " << scale;
        }
      }
    }
  }
  // The corners of one state differ between scales (size and drawing), so a
  // wrong scale shows.
  for (const char* name : {"combo.normal", "button.normal", "checkbox.checked.normal"}) {
    const SkinRegion a = Find(name, 1.0F);
    const SkinRegion b = Find(name, 1.5F);
    const SkinRegion c = Find(name, 2.0F);
    EXPECT_LT(a.rect.Width(), b.rect.Width());
    EXPECT_LT(b.rect.Width(), c.rect.Width());
  }
  // The pressed arrow at 1.5 is the same art, cut one pixel further right.
  const SkinRegion arrow = Find("combo.arrow", 1.5F);
  const SkinRegion pressed = Find("combo.arrow.pressed", 1.5F);
  EXPECT_EQ(pressed.rect, arrow.rect.Offset(1, 0));
  EXPECT_NE(cut(arrow), cut(pressed));
}

}  // namespace
