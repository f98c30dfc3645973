// How a root paints a window's dirty rectangle in bands of bounded size.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/unit/app_fixture.h"
#include "ui/controls/root.h"
#include "ui/graphics/boxtext.h"
#include "ui/graphics/canvas.h"

namespace {

using namespace ui;

TEST(PaintBands, CoverTheDirtyRectangleOnceWithinTheBound) {
  struct Case {
    TRect dirty;
    int maxPixels;
    std::vector<TRect> expected;
  };
  const std::vector<Case> cases = {
      {{0, 0, 640, 480},
       64 * 1024,
       {{0, 0, 640, 102}, {0, 102, 640, 204}, {0, 204, 640, 306}, {0, 306, 640, 408}, {0, 408, 640, 480}}},
      {{103, 79, 432, 144}, 64 * 1024, {{103, 79, 432, 144}}},  // a hover change: one band
      {{5, 7, 9, 10}, 4, {{5, 7, 9, 8}, {5, 8, 9, 9}, {5, 9, 9, 10}}},
      {{0, 0, 100, 3}, 10, {{0, 0, 100, 1}, {0, 1, 100, 2}, {0, 2, 100, 3}}},  // wider than the bound: one row each
      {{10, 10, 10, 20}, 1000, {}},                                            // empty
      {{0, 0, 1280, 960}, 64 * 1024, {}},                                      // checked below by sums
  };
  for (const Case& c : cases) {
    const std::vector<TRect> bands = PaintBands(c.dirty, c.maxPixels);
    if (!c.expected.empty() || c.dirty.IsEmpty()) {
      ASSERT_EQ(bands.size(), c.expected.size());
      for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].Left, c.expected[i].Left);
        EXPECT_EQ(bands[i].Top, c.expected[i].Top);
        EXPECT_EQ(bands[i].Right, c.expected[i].Right);
        EXPECT_EQ(bands[i].Bottom, c.expected[i].Bottom);
      }
    }
    // Whatever the case: adjacent, in order, inside the bound, all of it.
    int next = c.dirty.Top;
    for (const TRect& b : bands) {
      EXPECT_EQ(b.Top, next);
      EXPECT_EQ(b.Left, c.dirty.Left);
      EXPECT_EQ(b.Right, c.dirty.Right);
      EXPECT_TRUE(b.Width() * b.Height() <= c.maxPixels || b.Height() == 1);
      next = b.Bottom;
    }
    if (!c.dirty.IsEmpty()) {
      EXPECT_EQ(next, c.dirty.Bottom);
    }
  }
}

// The real form painted through bands: every pixel of the dirty rectangle
// is presented exactly once, by a band of bounded size that lies inside the
// rectangle, and comes out as one paint of the whole rectangle draws it.
class PaintDirty : public Form1Fixture {};

TEST_F(PaintDirty, BandsCoverTheDirtyRectangleOnceAndPaintAsOnePaintDoes) {
  struct Case {
    float scale;
    TRect dirty;
    int maxPixels;
  };
  const Case cases[] = {
      {1.0F, {0, 0, 640, 480}, 64 * 1024},  // the whole window
      {1.0F, {97, 73, 441, 203}, 5000},     // the combo box and more, in many bands
      {1.5F, {0, 0, 960, 720}, 64 * 1024},  // the whole window at 150 %
      {1.5F, {150, 100, 700, 330}, 7777},   // bands that end between rows of controls
      {1.0F, {300, 120, 301, 400}, 1},      // one pixel a band
  };
  for (const Case& c : cases) {
    HeadlessNativeWindow native(c.scale);
    form_->SetNative(&native);
    const int width = static_cast<int>(640 * c.scale);
    const int height = static_cast<int>(480 * c.scale);
    // One paint of the whole rectangle.
    TBitmap whole(width, height, claNull);
    {
      TCanvas canvas(whole, c.scale);
      canvas.IntersectClipDevice(c.dirty);
      form_->PaintRoot(canvas);
    }
    // The same through bands; everything outside the rectangle stays as it was.
    constexpr TAlphaColor kUntouched = 0x12345678;
    TBitmap shown(width, height, kUntouched);
    std::vector<int> times(static_cast<std::size_t>(width) * height, 0);
    int expectedTop = c.dirty.Top;
    form_->PaintDirty(c.dirty, c.maxPixels, [&](const TRect& band, const TBitmap& pixels) {
      EXPECT_EQ(band.Top, expectedTop) << "bands go top to bottom without gaps";
      expectedTop = band.Bottom;
      EXPECT_EQ(band.Left, c.dirty.Left);
      EXPECT_EQ(band.Right, c.dirty.Right);
      EXPECT_TRUE(band.Width() * band.Height() <= c.maxPixels || band.Height() == 1);
      ASSERT_EQ(pixels.Width(), band.Width());
      ASSERT_EQ(pixels.Height(), band.Height());
      for (int y = 0; y < band.Height(); ++y) {
        for (int x = 0; x < band.Width(); ++x) {
          shown.SetPixel(band.Left + x, band.Top + y, pixels.Pixel(x, y));
          ++times[static_cast<std::size_t>(band.Top + y) * width + band.Left + x];
        }
      }
    });
    EXPECT_EQ(expectedTop, c.dirty.Bottom) << "the bands reach the bottom";
    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= c.dirty.Left && x < c.dirty.Right && y >= c.dirty.Top && y < c.dirty.Bottom;
        const int n = times[static_cast<std::size_t>(y) * width + x];
        ASSERT_EQ(n, inside ? 1 : 0) << x << "," << y;
        const TAlphaColor expected = inside ? whole.Pixel(x, y) : kUntouched;
        if (shown.Pixel(x, y) != expected && ++mismatches <= 3) {
          ADD_FAILURE() << "scale " << c.scale << " pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// The buffer of a small repaint is kept for the next; a whole window's
// is not kept after its paint.
TEST_F(PaintDirty, OnlyASmallBandBufferIsKept) {
  HeadlessNativeWindow native(1.0F);
  form_->SetNative(&native);
  const auto ignore = [](const TRect&, const TBitmap&) {};
  form_->PaintDirty({0, 0, 640, 480}, 64 * 1024, ignore);
  EXPECT_EQ(form_->KeptBandPixels(), 0U);
  form_->PaintDirty({352, 152, 432, 174}, 64 * 1024, ignore);  // Button1 under the pointer
  EXPECT_EQ(form_->KeptBandPixels(), 80U * 22U);
  form_->PaintDirty({0, 0, 640, 480}, 64 * 1024, ignore);
  EXPECT_EQ(form_->KeptBandPixels(), 0U);
}

// A buffer the window keeps (a drop-down's) paints what the root's own
// paints, band for band, keeps its storage from one paint to the next, and
// leaves the root's buffer as it was.
TEST_F(PaintDirty, AWindowsOwnBufferPaintsAsTheRootsAndKeepsItsStorage) {
  HeadlessNativeWindow native(1.0F);
  form_->SetNative(&native);
  using Bands = std::vector<std::pair<TRect, std::vector<std::uint32_t>>>;
  const auto collect = [](Bands& out) {
    return [&out](const TRect& band, const TBitmap& pixels) {
      out.emplace_back(band, std::vector<std::uint32_t>(pixels.Data(), pixels.Data() + pixels.StoredPixels()));
    };
  };
  form_->PaintDirty({352, 152, 432, 174}, 64 * 1024, [](const TRect&, const TBitmap&) {});
  ASSERT_EQ(form_->KeptBandPixels(), 80U * 22U);
  TBitmap kept;
  kept.Reserve(64 * 1024);
  const std::uint32_t* storage = nullptr;
  const TRect cases[] = {
      {0, 0, 640, 480},      // the whole window, in five bands
      {97, 73, 441, 203},    // the combo box and more, one band
      {352, 152, 432, 174},  // Button1 under the pointer
      {0, 0, 640, 102},      // exactly one full band
  };
  for (const TRect& dirty : cases) {
    Bands own;
    Bands through;
    form_->PaintDirty(dirty, 64 * 1024, collect(own));
    form_->PaintDirty({352, 152, 432, 174}, 64 * 1024, [](const TRect&, const TBitmap&) {});
    form_->PaintDirty(dirty, 64 * 1024, kept, collect(through));
    ASSERT_EQ(through.size(), own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(through[i].first, own[i].first) << i;
      EXPECT_TRUE(through[i].second == own[i].second) << "band " << i << " of " << dirty.Left << "," << dirty.Top;
    }
    if (storage == nullptr) storage = kept.Data();
    EXPECT_EQ(kept.Data(), storage) << "the buffer's storage is reused";
    EXPECT_EQ(form_->KeptBandPixels(), 80U * 22U) << "the root's own buffer is untouched";
  }
}

}  // namespace
