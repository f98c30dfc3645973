// The software canvas: exact pixel edges at every scale, clipping, bitmap
// drawing without bleeding, and text placement through the text seam.
#include "ui/graphics/canvas.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ui/graphics/boxtext.h"

namespace {

using namespace ui;

constexpr TAlphaColor kRed = 0xFFFF0000;
constexpr TAlphaColor kGreen = 0xFF00FF00;

TEST(Canvas, RectanglesLandOnRoundedDevicePixels) {
  struct Case {
    float scale;
    TRectF rect;
    TRect expected;
  };
  const std::vector<Case> cases = {
      {1.0F, {1, 2, 4, 5}, {1, 2, 4, 5}},
      {1.5F, {1, 1, 3, 3}, {2, 2, 5, 5}},  // 1.5 rounds up, 4.5 rounds up
      {2.0F, {0.5F, 0, 2, 1}, {1, 0, 4, 2}},
      {1.25F, {3, 0, 5, 1}, {4, 0, 6, 1}},  // 3.75 -> 4, 6.25 -> 6
  };
  for (const Case& c : cases) {
    TBitmap bmp(12, 12, claWhite);
    TCanvas canvas(bmp, c.scale);
    canvas.FillRect(c.rect, kRed);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool inside =
            x >= c.expected.Left && x < c.expected.Right && y >= c.expected.Top && y < c.expected.Bottom;
        ASSERT_EQ(bmp.Pixel(x, y), inside ? kRed : claWhite) << "scale " << c.scale << " at " << x << "," << y;
      }
    }
  }
}

TEST(Canvas, NeighbouringRectanglesShareEdgesWithoutGapsAtFractionalScales) {
  for (float scale : {1.25F, 1.5F, 1.75F}) {
    TBitmap bmp(40, 4, claWhite);
    TCanvas canvas(bmp, scale);
    for (int i = 0; i < 10; ++i)
      canvas.FillRect({static_cast<float>(i) * 3.1F, 0, static_cast<float>(i + 1) * 3.1F, 2}, i % 2 ? kRed : kGreen);
    const int end = static_cast<int>(std::lround(31.0F * scale));
    for (int x = 0; x < end; ++x) EXPECT_NE(bmp.Pixel(x, 0), claWhite) << "gap at " << x << " scale " << scale;
  }
}

TEST(Canvas, ClipAndTranslateAreSavedAndRestored) {
  TBitmap bmp(10, 10, claWhite);
  TCanvas canvas(bmp, 1);
  canvas.Save();
  canvas.Translate(2, 2);
  canvas.IntersectClip({0, 0, 3, 3});
  canvas.FillRect({-5, -5, 50, 50}, kRed);
  canvas.Restore();
  canvas.FillRect({9, 9, 10, 10}, kGreen);
  EXPECT_EQ(bmp.Pixel(1, 1), claWhite);
  EXPECT_EQ(bmp.Pixel(2, 2), kRed);
  EXPECT_EQ(bmp.Pixel(4, 4), kRed);
  EXPECT_EQ(bmp.Pixel(5, 5), claWhite);
  EXPECT_EQ(bmp.Pixel(9, 9), kGreen);
}

TEST(Canvas, FramesAreAtLeastOnePixelAndStayInside) {
  TBitmap bmp(10, 10, claWhite);
  TCanvas canvas(bmp, 1.5F);
  canvas.DrawFrame({0, 0, 6, 6}, 1, kRed);  // 9x9 pixels, frame 2 px (1.5 rounds to 2)
  EXPECT_EQ(bmp.Pixel(0, 0), kRed);
  EXPECT_EQ(bmp.Pixel(1, 4), kRed);
  EXPECT_EQ(bmp.Pixel(2, 4), claWhite);
  EXPECT_EQ(bmp.Pixel(8, 8), kRed);
  EXPECT_EQ(bmp.Pixel(9, 9), claWhite);
}

TEST(Canvas, BitmapsScaleWithoutReadingOutsideTheSourceRectangle) {
  // A 2x2 green block inside a red atlas: stretched, no red may bleed in.
  TBitmap atlas(6, 6, kRed);
  for (int y = 2; y < 4; ++y) {
    for (int x = 2; x < 4; ++x) atlas.SetPixel(x, y, kGreen);
  }
  TBitmap bmp(8, 8, claWhite);
  TCanvas canvas(bmp, 1);
  canvas.DrawBitmap(atlas, {2, 2, 4, 4}, {0, 0, 7, 7});
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) ASSERT_EQ(bmp.Pixel(x, y), kGreen) << x << "," << y;
  }
  EXPECT_EQ(bmp.Pixel(7, 7), claWhite);
}

// Text engine stand-in: every character is a solid block one em wide.
class BlockText : public ITextEngine {
 public:
  TTextMetrics Measure(const std::string& s, const TFont& f, float scale) override {
    return {static_cast<float>(s.size()) * f.Size * scale, f.Size * scale};
  }
  TTextLine Layout(const std::string& s, const TFont& f, float scale) override {
    const TTextMetrics m = Measure(s, f, scale);
    auto mask = std::make_shared<TAlphaMask>(TAlphaMask{static_cast<int>(m.width), static_cast<int>(m.height), {}});
    mask->coverage.assign(static_cast<std::size_t>(mask->width) * mask->height, 255);
    TTextLine line;
    line.width = mask->width;
    line.height = mask->height;
    line.ascent = mask->height;
    line.glyphs.push_back({mask, 0, 0});
    return line;
  }
};

TEST(Canvas, TextIsAlignedAndClippedToItsRectangle) {
  BlockText engine;
  SetTextEngine(&engine);
  TBitmap bmp(40, 20, claWhite);
  TCanvas canvas(bmp, 2);
  TFont font;
  font.Size = 4;  // 8 px per character at scale 2
  canvas.FillText({2, 1, 12, 9}, "abc", font, kRed, TTextAlign::Leading, TTextAlign::Center);
  SetTextEngine(nullptr);
  // The rectangle is x 4..24, y 2..18: the text starts at its left edge,
  // is vertically centred (8 px of 16) and is cut at its right edge.
  EXPECT_EQ(bmp.Pixel(3, 10), claWhite);
  EXPECT_EQ(bmp.Pixel(4, 10), kRed);
  EXPECT_EQ(bmp.Pixel(23, 10), kRed);
  EXPECT_EQ(bmp.Pixel(24, 10), claWhite);
  EXPECT_EQ(bmp.Pixel(10, 5), claWhite);
  EXPECT_EQ(bmp.Pixel(10, 6), kRed);
  EXPECT_EQ(bmp.Pixel(10, 13), kRed);
  EXPECT_EQ(bmp.Pixel(10, 14), claWhite);
}

}  // namespace

namespace {

TEST(Canvas, CoordinatesOfAnyMagnitudeSaturate) {
  // Stored sizes may be huge; device coordinates stay bounded and exact
  // where they matter.
  const float inf = std::numeric_limits<float>::infinity();
  const int limit = static_cast<int>(ui::kDeviceLimit);
  struct Case {
    ui::TRectF rect;
    float scale;
    ui::TRect expected;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4}, 2.0F, {2, 4, 6, 8}},
      {{-3e38F, -3e38F, 3e38F, 3e38F}, 2.0F, {-limit, -limit, limit, limit}},  // 6e38 is infinite in float
      {{-inf, 0, inf, 1}, 1.0F, {-limit, 0, limit, 1}},
      {{std::numeric_limits<float>::quiet_NaN(), 0, 5, 1}, 1.0F, {0, 0, 5, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::ToDevice(c.rect, c.scale), c.expected) << c.rect.Left;

  ui::TBitmap bmp(8, 8, ui::claWhite);
  ui::TCanvas canvas(bmp, 2.0F);
  canvas.FillRect({-3e38F, -3e38F, 3e38F, 3e38F}, 0xFFFF0000);
  EXPECT_EQ(bmp.Pixel(7, 7), 0xFFFF0000U);
  canvas.DrawFrame({-3e38F, -3e38F, 3e38F, 3e38F}, 1, 0xFF00FF00);
  canvas.FillTriangle({-3e38F, -3e38F}, {3e38F, -3e38F}, {0, 3e38F}, 0xFF0000FF);
  canvas.FillTriangle({0, 0}, {inf, 0}, {0, inf}, 0xFF0000FF);
  EXPECT_EQ(bmp.Width(), 8);
}

}  // namespace

namespace {

// A canvas on a band of a surface draws every pixel of that band exactly as
// a canvas on the whole surface does, at integer and fractional scales.
TEST(Canvas, BandsWithAnOriginDrawExactlyAsTheWholeSurface) {
  TBoxTextEngine engine;
  SetTextEngine(&engine);
  TBitmap source(4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) source.SetPixel(x, y, 0xFF000000U | static_cast<TAlphaColor>(x * 60 + y * 3000));
  }
  auto scene = [&](TCanvas& c) {
    c.Clear(claWhite);
    c.FillRect({1.3F, 2.5F, 17.5F, 9.25F}, kRed);
    c.FillRect({3, 3, 30, 14}, 0x8000FF00);  // blended
    c.DrawFrame({0.5F, 0.5F, 31.5F, 19.5F}, 1.5F, 0xFF0000FF);
    c.FillTriangle({4, 12}, {20.5F, 13}, {11, 18.75F}, 0xC0404040);
    c.Save();
    c.Translate(5.5F, 1.5F);
    c.IntersectClip({0, 0, 20, 12});
    c.DrawBitmap(source, {0, 0, 4, 4}, {2, 2, 13.5F, 9});  // stretched
    c.DrawBitmapDevice(source, {1, 1, 3, 3}, {1, 1, 3, 3});
    TFont font;
    font.Size = 5;
    font.Style = static_cast<unsigned>(TFontStyle::Underline);
    c.FillText({1, 1, 19, 11}, "Band", font, 0xFF101080, TTextAlign::Center, TTextAlign::Center);
    c.Restore();
  };
  for (const float scale : {1.0F, 1.25F, 1.5F, 1.75F, 2.0F}) {
    const int w = static_cast<int>(32 * scale);
    const int h = static_cast<int>(20 * scale);
    TBitmap whole(w, h);
    TCanvas all(whole, scale);
    scene(all);
    // Bands of odd sizes, starting at odd places, and a dirty clip inside them.
    const TRect dirty{3, 2, w - 1, h - 3};
    for (const int rows : {1, 3, 7, 64}) {
      for (int top = dirty.Top; top < dirty.Bottom; top += rows) {
        const TRect band{dirty.Left, top, dirty.Right, std::min(dirty.Bottom, top + rows)};
        TBitmap part(band.Width(), band.Height(), 0x12345678);
        TCanvas canvas(part, scale, {band.Left, band.Top});
        canvas.IntersectClipDevice(dirty);
        EXPECT_EQ(canvas.ClipDevice().Top, band.Top);
        scene(canvas);
        for (int y = 0; y < band.Height(); ++y) {
          for (int x = 0; x < band.Width(); ++x) {
            ASSERT_EQ(part.Pixel(x, y), whole.Pixel(band.Left + x, band.Top + y))
                << "scale " << scale << ", band rows " << rows << ", device " << band.Left + x << "," << band.Top + y;
          }
        }
      }
    }
  }
  SetTextEngine(nullptr);
}

}  // namespace
