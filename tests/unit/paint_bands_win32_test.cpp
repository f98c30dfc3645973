// How the window paints a dirty rectangle in bands of bounded size.
#include <gtest/gtest.h>

#include <vector>

#include "ui/win32/paint_bands.h"

namespace {

using ui::TRect;
using ui::win32::PaintBands;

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
    if (!c.dirty.IsEmpty()) EXPECT_EQ(next, c.dirty.Bottom);
  }
}

}  // namespace
