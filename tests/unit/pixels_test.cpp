// The canvas's row loops against a plain per-pixel painter: blending,
// clear and fill on odd sizes and clips, stretched images whose rows or
// columns are alike; and the cache of laid-out text lines.
#include "ui/graphics/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/graphics/boxtext.h"
#include "ui/graphics/canvas.h"
#include "ui/graphics/textcache.h"

namespace {

using namespace ui;

// Blending written out with divisions and early returns, as a reference.
TAlphaColor ReferenceOver(TAlphaColor dst, TAlphaColor color, unsigned coverage = 255) {
  // The added 127 rounds the division to nearest: alpha 192 at coverage 128 gives 24703 / 255, so
  // 96.
  const unsigned a = ((color >> 24) * coverage + 127) / 255;
  if (a == 0) return dst;
  // Only alpha 255 at coverage 255 gets here, since 254 * 255 + 127 = 64897 still divides to 254.
  // The colour's own alpha byte is therefore already the right result.
  if (a == 255) return color;
  // The two weights sum to 255, so a mixed channel stays within a byte and needs no clamp.
  auto mix = [a](unsigned d, unsigned s) { return (s * a + d * (255 - a) + 127) / 255; };
  // The destination's alpha counts only here; the colour channels are weighted by a alone. The sum
  // cannot pass 255, because the second term is at most 255 - a, so the shift below loses no bits.
  const unsigned outA = a + ((dst >> 24) * (255 - a) + 127) / 255;
  return (outA << 24) | (mix((dst >> 16) & 0xFF, (color >> 16) & 0xFF) << 16) |
         (mix((dst >> 8) & 0xFF, (color >> 8) & 0xFF) << 8) | mix(dst & 0xFF, color & 0xFF);
}

TEST(Pixels, OverEqualsTheReferenceForEveryAlphaAndChannel) {
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned d = 0; d < 256; ++d) {
      for (unsigned s = 0; s < 256; ++s) {
        // Green runs against red and blue here, and blue against the others in the colour below.
        // Each channel still meets every pair of values at every alpha, and a kernel that swaps
        // channels fails.
        const TAlphaColor dst = (d << 24) | (d << 16) | ((255 - d) << 8) | d;
        const TAlphaColor color = (a << 24) | (s << 16) | (s << 8) | (255 - s);
        ASSERT_EQ(pixels::Over(dst, color, 255), ReferenceOver(dst, color)) << a << " " << d << " " << s;
      }
    }
  }
  // Coverage below full, as text masks give it.
  for (unsigned k = 0; k < 256; ++k) {
    // Steps of 5 still reach both ends, 0 and 255, and keep the number of combinations down.
    for (unsigned d = 0; d < 256; d += 5) {
      const TAlphaColor dst = 0xFF000000 | (d << 8);
      // A translucent colour makes coverage and alpha multiply. The opaque colour on the next line
      // leaves a equal to k, so there the coverage alone is the weight.
      ASSERT_EQ(pixels::Over(dst, 0xC0FF4020, k), ReferenceOver(dst, 0xC0FF4020, k)) << k << " " << d;
      ASSERT_EQ(BlendOver(dst, 0xFF123456, k), ReferenceOver(dst, 0xFF123456, k)) << k << " " << d;
    }
  }
}

// A background with every pixel different, so that a pixel written in the
// wrong place shows.
TBitmap Pattern(int w, int h) {
  TBitmap bmp(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // 37 and 53 are odd, so red differs between columns and green between rows up to 256 of
      // each. Pixel (3, 2) is 0x806F6A06: red 111, green 106, blue 6. Alpha 0x80 makes a blend
      // change the alpha byte too.
      bmp.SetPixel(x, y,
                   0x80000000U | static_cast<TAlphaColor>(((x * 37) & 0xFF) << 16) |
                       static_cast<TAlphaColor>(((y * 53) & 0xFF) << 8) | static_cast<TAlphaColor>((x * y) & 0xFF));
    }
  }
  return bmp;
}

TEST(Pixels, ClearAndFillTouchExactlyTheClippedRectangle) {
  struct Case {
    int width;
    int height;
    TRect clip;
    // Whole numbers only: the canvas runs at scale 1 and the expected area below is cut to int, so
    // a fractional edge would not be modelled.
    TRectF fill;
    TAlphaColor color;
  };
  const std::vector<Case> cases = {
      {7, 5, {0, 0, 7, 5}, {1, 1, 6, 4}, 0xFFFF0000},      // odd sizes, opaque
      {13, 3, {0, 0, 13, 3}, {0, 0, 13, 3}, 0x80336699},   // whole canvas, translucent
      {9, 9, {2, 3, 7, 8}, {-4, -4, 20, 20}, 0xFF00FF00},  // fill beyond the canvas, clipped
      {9, 9, {2, 3, 7, 8}, {5, 1, 8, 4}, 0x40FFFFFF},      // fill across the clip's corner
      {17, 2, {1, 0, 16, 2}, {3, 0, 14, 1}, 0x01000000},   // nearly transparent
      {6, 6, {0, 0, 6, 6}, {2, 2, 2, 5}, 0xFF0000FF},      // empty
      {33, 4, {0, 1, 33, 3}, {0, 0, 33, 4}, 0xFE102030},   // long row, not quite opaque
  };
  for (const Case& c : cases) {
    for (const bool clear : {true, false}) {
      TBitmap bmp = Pattern(c.width, c.height);
      // Copied before the canvas draws, because the expected value of each pixel is worked out
      // from what was there before.
      const TBitmap before = bmp;
      TCanvas canvas(bmp, 1.0F);
      canvas.IntersectClipDevice(c.clip);
      if (clear) {
        canvas.Clear(c.color);
      } else {
        canvas.FillRect(c.fill, c.color);
      }
      // Clear covers the whole clip, while a fill covers only what it shares with it. For the
      // corner case, {5, 1, 8, 4} within {2, 3, 7, 8} leaves {5, 3, 7, 4}, two pixels.
      const TRect area = clear ? c.clip
                               : TRect{static_cast<int>(c.fill.Left), static_cast<int>(c.fill.Top),
                                       static_cast<int>(c.fill.Right), static_cast<int>(c.fill.Bottom)}
                                     .Intersect(c.clip);
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const bool inside = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
          TAlphaColor expected = before.Pixel(x, y);
          // Clear replaces the pixel, alpha included, even with a translucent colour; fill blends
          // over it.
          if (inside) expected = clear ? c.color : ReferenceOver(expected, c.color);
          ASSERT_EQ(bmp.Pixel(x, y), expected)
              << (clear ? "clear" : "fill") << " " << c.width << "x" << c.height << " at " << x << "," << y;
        }
      }
    }
  }
}

// Masks whose blocks are empty, full or mixed, with lengths around the
// block size: every pixel as the per-pixel blend gives it, none beyond.
TEST(Pixels, MaskRowsMatchThePerPixelBlend) {
  auto maskOf = [](int n, int kind) {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const auto u = static_cast<std::size_t>(i);
      switch (kind) {
        case 0: m[u] = 0; break;                                                 // empty
        case 1: m[u] = 255; break;                                               // full
        case 2: m[u] = (i / 16) % 2 == 0 ? 0 : 255; break;                       // empty and full blocks
        // The faint pixel is the last of its block, so a shortcut for empty blocks that tests
        // fewer than all 16 values would lose it. Lengths below 16 never reach it and are wholly
        // empty.
        case 3: m[u] = (i % 16 == 15) ? 1 : 0; break;                            // one faint pixel a block
        // One value of 254 must keep the block from being drawn as full.
        case 4: m[u] = (i % 16 == 7) ? 254 : 255; break;                         // nearly full
        default: m[u] = static_cast<std::uint8_t>((i * 73 + 11) & 0xFF); break;  // mixed
      }
    }
    return m;
  };
  // Zero, one, and one below, at and above one and two blocks; 70 is four blocks and a rest of
  // six. At zero the mask is an empty vector, so its data must not be read.
  for (const int n : {0, 1, 15, 16, 17, 31, 32, 33, 70}) {
    for (int kind = 0; kind <= 5; ++kind) {
      // Opaque, about half, and alpha 0, which must leave the row as it was under every mask.
      for (const TAlphaColor color : {0xFF2040C0U, 0x80FF8000U, 0x00FFFFFFU}) {
        const std::vector<std::uint8_t> mask = maskOf(n, kind);
        // One pixel more than is blended; the check after the loop uses it to catch a write past
        // the end.
        std::vector<TAlphaColor> row(static_cast<std::size_t>(n) + 1);
        for (std::size_t i = 0; i < row.size(); ++i)
          row[i] = 0x80000000U | static_cast<TAlphaColor>(i * 2654435761U >> 8);
        const std::vector<TAlphaColor> before = row;
        pixels::BlendRow(row.data(), mask.data(), n, color);
        for (int i = 0; i < n; ++i) {
          const auto u = static_cast<std::size_t>(i);
          ASSERT_EQ(row[u], ReferenceOver(before[u], color, mask[u])) << n << " kind " << kind << " at " << i;
        }
        EXPECT_EQ(row.back(), before.back()) << "wrote past the row, n " << n;
      }
    }
  }
}

// The bilinear stretch written per pixel, as a reference: weights by alpha,
// clamped to the source rectangle.
TAlphaColor ReferenceSample(const TBitmap& src, const TRect& s, const TRect& d, int x, int y) {
  const float sx = static_cast<float>(s.Width()) / static_cast<float>(d.Width());
  const float sy = static_cast<float>(s.Height()) / static_cast<float>(d.Height());
  // Pixel centres are mapped, hence the halves. Stretching 4 source columns to 25 gives sx = 0.16:
  // the first target pixel lands at -0.42 and is held at 0, the ninth at 0.86, between columns 0
  // and 1, and the last at 3.42, held at 3.
  const float fx =
      std::clamp((static_cast<float>(x - d.Left) + 0.5F) * sx - 0.5F, 0.0F, static_cast<float>(s.Width() - 1));
  const float fy =
      std::clamp((static_cast<float>(y - d.Top) + 0.5F) * sy - 0.5F, 0.0F, static_cast<float>(s.Height() - 1));
  const int x0 = static_cast<int>(fx);
  const int y0 = static_cast<int>(fy);
  // At the last column both neighbours are the same pixel, so nothing outside the source rectangle
  // is read, even when it is one pixel wide.
  const int x1 = std::min(x0 + 1, s.Width() - 1);
  const int y1 = std::min(y0 + 1, s.Height() - 1);
  const float ax = fx - static_cast<float>(x0);
  const float ay = fy - static_cast<float>(y0);
  const TAlphaColor p[4] = {src.Pixel(s.Left + x0, s.Top + y0), src.Pixel(s.Left + x1, s.Top + y0),
                            src.Pixel(s.Left + x0, s.Top + y1), src.Pixel(s.Left + x1, s.Top + y1)};
  const float w[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
  float a = 0;
  float r = 0;
  float g = 0;
  float b = 0;
  for (int i = 0; i < 4; ++i) {
    // Colours are summed by alpha as well as by distance, so a transparent pixel lends none.
    // Halfway between 0x00FFFFFF and 0xC0204080 the alpha is 96 and red stays 0x20, with no white
    // bleeding in.
    const float pa = static_cast<float>(p[i] >> 24) * w[i];
    a += pa;
    r += static_cast<float>((p[i] >> 16) & 0xFF) * pa;
    g += static_cast<float>((p[i] >> 8) & 0xFF) * pa;
    b += static_cast<float>(p[i] & 0xFF) * pa;
  }
  // All four pixels are transparent or without weight; returning here avoids dividing by zero
  // below.
  if (a <= 0) return 0;
  auto ch = [a](float v) { return static_cast<TAlphaColor>(std::clamp(std::lround(v / a), 0L, 255L)); };
  return (static_cast<TAlphaColor>(std::clamp(std::lround(a), 0L, 255L)) << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

TEST(Pixels, TheFirstAndLastPixelsOfAnotherColourAreFoundInRowsOfEveryLength) {
  // Rows around the block size the kernels compare at a time, with one
  // other pixel at each place, two, or none.
  constexpr std::uint32_t kBg = 0xFFF0F0F0U;
  for (int n = 0; n <= 49; ++n) {
    std::vector<std::uint32_t> row(static_cast<std::size_t>(n), kBg);
    // With nothing to find, the first is n and the end is 0, so a caller can tell by first >= end;
    // for an empty row both are 0.
    EXPECT_EQ(pixels::FirstOtherThan(row.data(), n, kBg), n);
    EXPECT_EQ(pixels::EndOfOtherThan(row.data(), n, kBg), 0);
    for (int a = 0; a < n; ++a) {
      for (int b = a; b < n; ++b) {
        std::vector<std::uint32_t> r = row;
        // This differs from the background in one bit of blue only, so the comparison has to take
        // in the whole pixel. When a equals b the next line overwrites it, leaving one other
        // pixel.
        r[static_cast<std::size_t>(a)] = kBg ^ 1U;
        r[static_cast<std::size_t>(b)] = 0xFF000000U;
        ASSERT_EQ(pixels::FirstOtherThan(r.data(), n, kBg), a) << n << " " << a << " " << b;
        ASSERT_EQ(pixels::EndOfOtherThan(r.data(), n, kBg), b + 1) << n << " " << a << " " << b;
      }
    }
  }
}

TEST(Pixels, StretchedImagesMatchThePerPixelStretch) {
  // Source images: one colour, rows alike (colour changes along a row),
  // columns alike (changes down the column), both, with transparent parts.
  enum class Kind { One, RowsAlike, ColumnsAlike, Any, Transparent };
  auto source = [](Kind kind) {
    TBitmap src(6, 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        TAlphaColor c = 0xFF3366CC;
        if (kind == Kind::RowsAlike) c = 0xFF000000U | static_cast<TAlphaColor>(x * 40) << 8;
        // Here the alpha falls from 255 to 55 down the rows, so the weighting by alpha is tested
        // as well.
        if (kind == Kind::ColumnsAlike) c = (static_cast<TAlphaColor>(255 - y * 50) << 24) | 0x00FF8000U;
        if (kind == Kind::Any)
          c = 0xFF000000U | static_cast<TAlphaColor>(x * 40) << 16 | static_cast<TAlphaColor>(y * 60);
        // The transparent pixels are white on purpose: a stretch that ignored alpha would show it
        // at their edges.
        if (kind == Kind::Transparent) c = (x + y) % 3 == 0 ? 0x00FFFFFFU : 0xC0204080U;
        src.SetPixel(x, y, c);
      }
    }
    return src;
  };
  struct Case {
    TRect srcRect;
    TRect dst;
    TRect clip;
  };
  const std::vector<Case> cases = {
      {{1, 1, 5, 4}, {2, 3, 27, 18}, {0, 0, 30, 20}},    // up, both ways
      {{0, 0, 6, 5}, {1, 1, 4, 3}, {0, 0, 30, 20}},      // down
      {{2, 0, 3, 5}, {0, 0, 29, 11}, {3, 2, 21, 9}},     // one column wide, clipped
      {{0, 2, 6, 3}, {5, 1, 12, 19}, {0, 4, 30, 20}},    // one row high, clipped
      {{1, 1, 5, 4}, {-7, -2, 40, 25}, {0, 0, 30, 20}},  // beyond the target
  };
  for (const Kind kind : {Kind::One, Kind::RowsAlike, Kind::ColumnsAlike, Kind::Any, Kind::Transparent}) {
    const TBitmap src = source(kind);
    for (const Case& c : cases) {
      TBitmap bmp = Pattern(30, 20);
      const TBitmap before = bmp;
      TCanvas canvas(bmp, 1.0F);
      canvas.IntersectClipDevice(c.clip);
      canvas.DrawBitmapDevice(src, c.srcRect, c.dst);
      // Clipping limits which pixels are written but must not move the sampling. For the target
      // starting at -7 the scale stays 4 / 47, and canvas column 0 samples at 0.138, not at the
      // source's edge.
      const TRect area = c.dst.Intersect(c.clip).Intersect({0, 0, 30, 20});
      for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
          const bool inside = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
          const TAlphaColor expected =
              inside ? ReferenceOver(before.Pixel(x, y), ReferenceSample(src, c.srcRect, c.dst, x, y))
                     : before.Pixel(x, y);
          // Equality is exact, so a stretch that takes a shortcut for equal rows or columns must
          // also round as the per-pixel one does.
          ASSERT_EQ(bmp.Pixel(x, y), expected) << "kind " << static_cast<int>(kind) << " at " << x << "," << y;
        }
      }
    }
  }
}

// A box engine that counts its layouts.
class CountingEngine : public TBoxTextEngine {
 public:
  TTextLine Layout(const std::string& utf8, const TFont& font, float scale) override {
    // Counts only calls that reach the engine, so a line served from the cache leaves the number
    // unchanged.
    ++layouts;
    return TBoxTextEngine::Layout(utf8, font, scale);
  }
  int layouts = 0;
};

class TextLines : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both are set for the whole process by pointer, and each test gets a fresh fixture, so every
    // test starts with an empty cache and a count of 0.
    SetTextLineCache(&lines_);
    SetTextEngine(&engine_);
  }
  void TearDown() override {
    // Runs before the members are destroyed, so no pointer to them outlives the test.
    SetTextEngine(nullptr);
    SetTextLineCache(nullptr);
  }
  TTextLineCache lines_;
  CountingEngine engine_;
};

TEST_F(TextLines, ALineIsLaidOutOnceAndAgainForAnotherFontOrScale) {
  TFont font;
  font.Size = 10;
  TBitmap first(80, 30, claWhite);
  TBitmap second(80, 30, claWhite);
  {
    TCanvas canvas(first, 1.0F);
    canvas.FillText({0, 0, 80, 30}, "Text", font, claBlack);
  }
  {
    TCanvas canvas(second, 1.0F);
    canvas.FillText({0, 0, 80, 30}, "Text", font, claBlack);
  }
  // Two canvases on two bitmaps shared one layout, so the cache does not belong to a canvas.
  EXPECT_EQ(engine_.layouts, 1);
  // The reused line draws the same pixels.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 80; ++x) ASSERT_EQ(first.Pixel(x, y), second.Pixel(x, y)) << x << "," << y;
  }
  TBitmap big(160, 60, claWhite);
  TCanvas canvas(big, 1.0F);
  TFont larger = font;
  larger.Size = 11;
  canvas.FillText({0, 0, 80, 30}, "Text", larger, claBlack);
  EXPECT_EQ(engine_.layouts, 2);
  TFont underlined = font;
  underlined.Style = static_cast<unsigned>(TFontStyle::Underline);
  canvas.FillText({0, 0, 80, 30}, "Text", underlined, claBlack);
  EXPECT_EQ(engine_.layouts, 3);
  // The same text and font at another scale count as another line; the bitmap is 160 by 60 to hold
  // 80 by 30 units at scale 2.
  TCanvas scaled(big, 2.0F);
  const float width = scaled.FillText({0, 0, 80, 30}, "Text", font, claBlack);
  EXPECT_EQ(engine_.layouts, 4);
  // The width does not grow with the scale: 4 * 0.5 * 10 = 20.
  EXPECT_FLOAT_EQ(width, 20.0F);  // four boxes of half an em, in units
  canvas.FillText({0, 0, 80, 30}, "Other", font, claBlack);
  EXPECT_EQ(engine_.layouts, 5);
  canvas.FillText({0, 0, 80, 30}, "Text", font, claBlack);
  // The very first line is still held after four others, which needs a default capacity of at
  // least five lines.
  EXPECT_EQ(engine_.layouts, 5);
}

TEST_F(TextLines, AnotherEngineLaysOutAgain) {
  TBitmap bmp(80, 30, claWhite);
  TCanvas canvas(bmp, 1.0F);
  canvas.FillText({0, 0, 80, 30}, "Text", TFont{}, claBlack);
  CountingEngine other;
  SetTextEngine(&other);
  canvas.FillText({0, 0, 80, 30}, "Text", TFont{}, claBlack);
  EXPECT_EQ(other.layouts, 1);
  // Put back before the local engine goes out of scope at the end of the test.
  SetTextEngine(&engine_);
  canvas.FillText({0, 0, 80, 30}, "Text", TFont{}, claBlack);
  // The line this engine laid out first is not reused after the switch and back, so its count goes
  // from 1 to 2.
  EXPECT_EQ(engine_.layouts, 2);
}

TEST(TextLineCache, TheLineUsedLeastRecentlyGoesFirst) {
  CountingEngine engine;
  // Room for two lines. The cache is called directly with its engine, so the fixture's
  // process-wide setup is not needed.
  TTextLineCache cache(2);
  const TFont font;
  cache.Layout(engine, "a", font, 1);
  cache.Layout(engine, "b", font, 1);
  cache.Layout(engine, "a", font, 1);  // "a" used last: "b" goes next
  cache.Layout(engine, "c", font, 1);
  EXPECT_EQ(engine.layouts, 3);
  EXPECT_EQ(cache.Size(), 2U);
  cache.Layout(engine, "a", font, 1);
  // "a" outlived the arrival of "c", and this hit makes it the latest used again.
  EXPECT_EQ(engine.layouts, 3);
  cache.Layout(engine, "b", font, 1);
  // "b" had been dropped for "c", so it is laid out a fourth time in all.
  EXPECT_EQ(engine.layouts, 4);
  cache.Clear();
  cache.Layout(engine, "b", font, 1);
  // "b" was the latest line used, yet it needs a new layout: Clear drops every line, whatever its
  // age.
  EXPECT_EQ(engine.layouts, 5);
}

}  // namespace
