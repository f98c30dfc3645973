// Pure geometry: the alignment layout of style objects and the nine-slice cut
// of images, as tables of exact results.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

#include "ui/core/saturate.h"
#include "ui/graphics/align.h"
#include "ui/graphics/nineslice.h"

namespace ui {
// googletest finds PrintTo by argument-dependent lookup, so the overloads stand in namespace ui
// with the rectangle types and not in the unnamed namespace below. They also serve the vectors
// compared in the tables, whose elements are printed through them.
void PrintTo(const TRectF& r, std::ostream* os) {
  *os << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}
void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}
}  // namespace ui

namespace {

using namespace ui;

// Keeps the tables short: an item has no margins and is visible unless a case says otherwise. The
// braces fill TAlignItem by position, so the order here must follow its fields.
TAlignItem Item(TAlignLayout align, TRectF bounds, TEdgesF margins = {}, bool visible = true) {
  return {align, bounds, margins, visible};
}

// Follows one style down three levels, feeding the size found for a parent into the layout of its
// children. Results come back in the order the items were given.
TEST(AlignChildren, ComboBoxStyleAt329x65) {
  // Root: "background" Contents, "content" Client with margins, "font" and
  // "foreground" without alignment.
  const auto root = AlignChildren(329, 65, {},
                                  {Item(TAlignLayout::Contents, TRectF::FromSize(0, 0, 151, 55)),
                                   Item(TAlignLayout::Client, TRectF::FromSize(2, 2, 129, 51), {2, 2, 20, 2}),
                                   Item(TAlignLayout::None, TRectF::FromSize(0, 0, 50, 50)),
                                   Item(TAlignLayout::None, TRectF::FromSize(4, 4, 50, 50))});
  ASSERT_EQ(root.size(), 4U);
  EXPECT_EQ(root[0], (TRectF{0, 0, 329, 65}));
  // Client ignores its stored 129 x 51 and takes the room less its margins: right 329 - 20 = 309,
  // bottom 65 - 2 = 63. The unaligned items take no room from it.
  EXPECT_EQ(root[1], (TRectF{2, 2, 309, 63}));
  EXPECT_EQ(root[2], TRectF::FromSize(0, 0, 50, 50));
  EXPECT_EQ(root[3], TRectF::FromSize(4, 4, 50, 50));

  // The arrow holder docks right inside the background's padding.
  const auto background =
      AlignChildren(329, 65, {2, 2, 2, 2}, {Item(TAlignLayout::Right, TRectF::FromSize(131, 2, 18, 51))});
  // Only the stored width counts for a right dock: the right edge is 329 - 2 = 327 and the left
  // 327 - 18 = 309. The height stretches between the paddings, 2 to 63, which gives the 18 x 61
  // used next.
  EXPECT_EQ(background[0], (TRectF{309, 2, 327, 63}));

  // The 12 x 10 arrow is centred in the 18 x 61 holder.
  const auto holder = AlignChildren(18, 61, {}, {Item(TAlignLayout::Center, TRectF::FromSize(0, 0, 12, 10))});
  // (18 - 12) / 2 = 3 and (61 - 10) / 2 = 25.5. The half stays, as this layout works in floats and
  // does not round to pixels.
  EXPECT_EQ(holder[0], (TRectF{3, 25.5F, 15, 35.5F}));
}

TEST(AlignChildren, ListItemStyleHiddenPartsTakeNoSpace) {
  auto items = std::vector<TAlignItem>{
      Item(TAlignLayout::Left, TRectF::FromSize(2, 1, 16, 17), {2, 1, 2, 1}, false),  // glyph, no image
      Item(TAlignLayout::Client, TRectF::FromSize(3, 1, 152, 53), {3, 1, 3, 1}),      // text
      Item(TAlignLayout::Left, TRectF::FromSize(0, 0, 20, 19), {}, false),            // check
      Item(TAlignLayout::MostRight, TRectF::FromSize(0, 0, 22, 44), {}, false),       // accessories
      Item(TAlignLayout::MostRight, TRectF::FromSize(0, 0, 22, 44), {}, false),
      Item(TAlignLayout::MostRight, TRectF::FromSize(0, 0, 22, 44), {}, false),
  };
  auto r = AlignChildren(196, 49, {}, items);
  // With the five others hidden, the text has the whole 196 x 49 less its own margins: 196 - 3 =
  // 193 and 49 - 1 = 48.
  EXPECT_EQ(r[1], (TRectF{3, 1, 193, 48}));
  // Hidden items keep their stored bounds.
  EXPECT_EQ(r[0], TRectF::FromSize(2, 1, 16, 17));
  EXPECT_EQ(r[3], TRectF::FromSize(0, 0, 22, 44));

  // Shown, they take their room: glyph and check from the left, the
  // accessories outermost from the right, in stored order.
  for (auto& item : items) item.visible = true;
  r = AlignChildren(196, 49, {}, items);
  // The glyph uses 2 + 16 + 2 = 20 units with its margins, which is why the check after it starts
  // at 20.
  EXPECT_EQ(r[0], (TRectF{2, 1, 18, 48}));
  EXPECT_EQ(r[2], (TRectF{20, 0, 40, 49}));
  EXPECT_EQ(r[3], (TRectF{174, 0, 196, 49}));
  EXPECT_EQ(r[4], (TRectF{152, 0, 174, 49}));
  EXPECT_EQ(r[5], (TRectF{130, 0, 152, 49}));
  // The text is stored second but laid out after every docked item. The edges leave 40 to 130, and
  // its margins of 3 make that 43 to 127.
  EXPECT_EQ(r[1], (TRectF{43, 1, 127, 48}));
}

TEST(AlignChildren, EdgesDockInOrderMostFirstAndNothingGoesNegative) {
  struct Case {
    const char* what;
    float w, h;
    TEdgesF padding;
    std::vector<TAlignItem> items;
    std::vector<TRectF> expected;
  };
  // Edges are given as left, top, right, bottom. In the first case the padding leaves 2 to 76
  // vertically: Top takes 2 to 12, Bottom ends at 76 - 2 = 74 and starts at 54, and its top margin
  // of 1 ends the client at 53. In the last case Left keeps its full 30 in a parent of 10, the
  // room left is empty at 10, and the client's margin puts both its sides at 11 instead of giving
  // a negative width.
  const std::vector<Case> cases = {
      {"top, bottom, then client in what is left",
       100,
       80,
       {1, 2, 3, 4},
       {Item(TAlignLayout::Top, TRectF::FromSize(0, 0, 10, 10)), Item(TAlignLayout::Client, {}),
        Item(TAlignLayout::Bottom, TRectF::FromSize(0, 0, 10, 20), {0, 1, 0, 2})},
       {{1, 2, 97, 12}, {1, 12, 97, 53}, {1, 54, 97, 74}}},
      {"MostLeft docks outside Left although stored after it",
       100,
       10,
       {},
       {Item(TAlignLayout::Left, TRectF::FromSize(0, 0, 10, 5)),
        Item(TAlignLayout::MostLeft, TRectF::FromSize(0, 0, 20, 5))},
       {{20, 0, 30, 10}, {0, 0, 20, 10}}},
      {"Center in the room the edges leave, Contents ignores padding",
       100,
       50,
       {5, 5, 5, 5},
       {Item(TAlignLayout::Right, TRectF::FromSize(0, 0, 30, 1)),
        Item(TAlignLayout::Center, TRectF::FromSize(0, 0, 20, 10)), Item(TAlignLayout::Contents, {}, {1, 1, 1, 1})},
       {{65, 5, 95, 45}, {25, 20, 45, 30}, {1, 1, 99, 49}}},
      {"a parent too small: the client shrinks to nothing",
       10,
       10,
       {},
       {Item(TAlignLayout::Left, TRectF::FromSize(0, 0, 30, 1)), Item(TAlignLayout::Client, {}, {1, 1, 1, 1})},
       {{0, 0, 30, 10}, {11, 1, 11, 9}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AlignChildren(c.w, c.h, c.padding, c.items), c.expected) << c.what;
  }
}

// Checks that the pieces cover `dst` exactly once and read only from `src`.
void ExpectTiles(const std::vector<TSlicePair>& pieces, const TRect& src, const TRect& dst) {
  // One counter for each destination pixel, row by row. The index is taken relative to the corner
  // of `dst`, so a destination away from the origin works too.
  std::vector<int> hits(static_cast<std::size_t>(dst.Width() * dst.Height()), 0);
  for (const TSlicePair& p : pieces) {
    // A rectangle equals its intersection with another only when it lies wholly inside it.
    EXPECT_EQ(p.src.Intersect(src), p.src) << "source piece outside the source rectangle";
    EXPECT_EQ(p.dst.Intersect(dst), p.dst) << "destination piece outside the destination";
    for (int y = p.dst.Top; y < p.dst.Bottom; ++y)
      for (int x = p.dst.Left; x < p.dst.Right; ++x)
        ++hits[static_cast<std::size_t>((y - dst.Top) * dst.Width() + x - dst.Left)];
  }
  // Gaps and overlaps are summed first, so a wrong cut fails with two totals and not with one
  // message per pixel.
  int gaps = 0;
  int overlaps = 0;
  for (int h : hits) {
    gaps += h == 0 ? 1 : 0;
    overlaps += h > 1 ? 1 : 0;
  }
  EXPECT_EQ(gaps, 0);
  EXPECT_EQ(overlaps, 0);
}

TEST(NineSlice, ComboFrameAtEveryScale) {
  // window scale, entry source rectangle and caps, destination (the 329 x 65
  // combo box in device pixels), expected column and row boundaries.
  struct Case {
    float windowScale;
    float entryScale;
    TRect src;
    // In pixels of the source entry, the same on all four sides.
    float cap;
    TRect dst;
    // Four boundaries enclose three columns; `ys` does the same for the rows.
    int xs[4];
    int ys[4];
  };
  const std::vector<Case> cases = {
      {1.0F, 1.0F, {4, 168, 84, 197}, 5, {0, 0, 329, 65}, {0, 5, 324, 329}, {0, 5, 60, 65}},
      // 125 %: the 1.5 entry, caps 8 * 1.25 / 1.5 = 6.67 -> 7 pixels.
      {1.25F, 1.5F, {6, 252, 126, 295}, 8, {0, 0, 411, 81}, {0, 7, 404, 411}, {0, 7, 74, 81}},
      {1.5F, 1.5F, {6, 252, 126, 295}, 8, {0, 0, 494, 98}, {0, 8, 486, 494}, {0, 8, 90, 98}},
      // 175 %: the 2.0 entry, caps 10 * 1.75 / 2 = 8.75 -> 9 pixels.
      {1.75F, 2.0F, {8, 336, 168, 394}, 10, {0, 0, 576, 114}, {0, 9, 567, 576}, {0, 9, 105, 114}},
      {2.0F, 2.0F, {8, 336, 168, 394}, 10, {0, 0, 658, 130}, {0, 10, 648, 658}, {0, 10, 120, 130}},
      // Away from the origin.
      {1.25F, 1.5F, {6, 252, 126, 295}, 8, {13, 27, 424, 108}, {13, 20, 417, 424}, {27, 34, 101, 108}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.windowScale);
    const int cap = static_cast<int>(c.cap);
    // The entry is already drawn at its own scale, so the caps are scaled only by what remains:
    // 1.5 / 1.5 = 1 keeps a cap of 8 at 8 pixels.
    const auto pieces = NineSlice(c.src, {c.cap, c.cap, c.cap, c.cap}, c.dst, c.windowScale / c.entryScale);
    // Fatal, because the loops below index all nine pieces.
    ASSERT_EQ(pieces.size(), 9U);
    // The source is cut at the unscaled caps; only the destination caps follow the scale. For the
    // 1.5 entry the columns are cut at 6, 14, 118 and 126.
    const int sxs[4] = {c.src.Left, c.src.Left + cap, c.src.Right - cap, c.src.Right};
    const int sys[4] = {c.src.Top, c.src.Top + cap, c.src.Bottom - cap, c.src.Bottom};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        // Pieces come row by row from the top left, so row 1, column 2 is piece 5.
        const TSlicePair& p = pieces[(static_cast<std::size_t>(row) * 3) + static_cast<std::size_t>(col)];
        EXPECT_EQ(p.src, (TRect{sxs[col], sys[row], sxs[col + 1], sys[row + 1]})) << row << "," << col;
        EXPECT_EQ(p.dst, (TRect{c.xs[col], c.ys[row], c.xs[col + 1], c.ys[row + 1]})) << row << "," << col;
      }
    }
    ExpectTiles(pieces, c.src, c.dst);
  }
}

TEST(NineSlice, DestinationSmallerThanTheCapsShrinksThemProportionally) {
  struct Case {
    const char* what;
    TRect src;
    TEdgesF caps;
    TRect dst;
    float capScale;
    std::vector<TSlicePair> expected;
  };
  // Caps that do not fit share the destination in proportion: 6 + 2 into 4 halves both, and the
  // source columns 6 to 8 between them are not drawn. In the second case each cap wants 10 of 7
  // pixels and gets 3.5; the first rounds to 4 and the second takes the remaining 3. Where caps
  // exceed the source, the left keeps its 4 and the right gets the last 2, so no source is left
  // for the middle and destination columns 4 to 18 get no piece.
  const std::vector<Case> cases = {
      {"4 pixels for caps 6 + 2: split 3 + 1, no middle",
       {0, 0, 10, 4},
       {6, 0, 2, 0},
       {0, 0, 4, 4},
       1.0F,
       {{{0, 0, 6, 4}, {0, 0, 3, 4}}, {{8, 0, 10, 4}, {3, 0, 4, 4}}}},
      {"both directions, caps 5 at scale 2 into 7 x 3",
       {0, 0, 20, 20},
       {5, 5, 5, 5},
       {10, 10, 17, 13},
       2.0F,
       {{{0, 0, 5, 5}, {10, 10, 14, 12}},  // 3.5 rounds to 4, 1.5 to 2
        {{15, 0, 20, 5}, {14, 10, 17, 12}},
        {{0, 15, 5, 20}, {10, 12, 14, 13}},
        {{15, 15, 20, 20}, {14, 12, 17, 13}}}},
      {"no caps: one piece", {3, 3, 9, 7}, {}, {0, 0, 100, 50}, 1.5F, {{{3, 3, 9, 7}, {0, 0, 100, 50}}}},
      {"caps larger than the source are limited to it",
       {0, 0, 6, 6},
       {4, 0, 4, 0},
       {0, 0, 20, 6},
       1.0F,
       {{{0, 0, 4, 6}, {0, 0, 4, 6}}, {{4, 0, 6, 6}, {18, 0, 20, 6}}}},
      {"empty destination", {0, 0, 6, 6}, {1, 1, 1, 1}, {5, 5, 5, 9}, 1.0F, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NineSlice(c.src, c.caps, c.dst, c.capScale), c.expected) << c.what;
  }
}

// The widths 15, 16 and 17 lie around the two caps of 8 at scale 1, where the middle column
// appears. The source is larger than its caps both ways, so a middle exists to fill whatever the
// caps leave, as ExpectTiles demands.
TEST(NineSlice, NoSeamsForAnySizeAtFractionalScales) {
  const TRect src{6, 252, 126, 295};
  for (float capScale : {1.0F, 0.8333F, 0.875F, 1.25F, 1.5F, 1.75F}) {
    for (int w : {1, 2, 7, 15, 16, 17, 100, 411}) {
      for (int h : {1, 5, 16, 81}) {
        const TRect dst{3, 4, 3 + w, 4 + h};
        SCOPED_TRACE(testing::Message() << "capScale " << capScale << " size " << w << "x" << h);
        ExpectTiles(NineSlice(src, {8, 8, 8, 8}, dst, capScale), src, dst);
      }
    }
  }
}

TEST(CenterImage, OwnSizeCentredOnWholePixels) {
  struct Case {
    TSize size;
    float capScale;
    TRect dst;
    TRect expected;
  };
  // The scaled size is rounded before it is centred. In the third case (19 - 12) / 2 = 3.5 becomes
  // 3, leaving 4 on the right. An image larger than the room is neither shrunk nor clipped: (20 -
  // 24) / 2 = -2 puts it outside on both sides.
  const std::vector<Case> cases = {
      {{12, 10}, 1.0F, {312, 28, 324, 38}, {312, 28, 324, 38}},          // the combo arrow at 100 %
      {{18, 15}, 1.25F / 1.5F, {390, 34, 405, 47}, {390, 34, 405, 47}},  // 15 x 12.5 -> 15 x 13
      {{12, 10}, 1.0F, {0, 0, 19, 61}, {3, 25, 15, 35}},                 // odd room: extra pixel right/bottom
      {{24, 20}, 1.0F, {0, 0, 20, 10}, {-2, -5, 22, 15}},                // larger than the room
  };
  for (const Case& c : cases) EXPECT_EQ(CenterImage(c.size, c.capScale, c.dst), c.expected);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

TEST(Saturate, FloatsBecomeIntegersWithinRange) {
  struct Case {
    // A double, since a float cannot hold 2147483646.6: its neighbours there are 128 apart.
    double v;
    std::int32_t floor, ceil, round;
  };
  // The tiny values show that floor and ceil look at the sign and not at closeness to zero: -1e-30
  // floors to -1. Beyond the 32-bit range the nearest limit is returned, and NaN gives 0.
  const std::vector<Case> cases = {
      {0.0, 0, 0, 0},
      {2.5, 2, 3, 3},  // halves away from zero
      {-2.5, -3, -2, -3},
      {1e-30, 0, 1, 0},
      {-1e-30, -1, 0, 0},
      {2147483646.6, 2147483646, kMaxInt, kMaxInt},
      {2147483647.0, kMaxInt, kMaxInt, kMaxInt},
      {2147483648.0, kMaxInt, kMaxInt, kMaxInt},
      {-2147483648.0, kMinInt, kMinInt, kMinInt},
      {-2147483649.5, kMinInt, kMinInt, kMinInt},
      {3e38, kMaxInt, kMaxInt, kMaxInt},
      {-3e38, kMinInt, kMinInt, kMinInt},
      {kInf, kMaxInt, kMaxInt, kMaxInt},
      {-kInf, kMinInt, kMinInt, kMinInt},
      {kNaN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloorToInt(c.v), c.floor) << c.v;
    EXPECT_EQ(CeilToInt(c.v), c.ceil) << c.v;
    EXPECT_EQ(RoundToInt(c.v), c.round) << c.v;
  }
  // Device coordinates: at most 2^29 either way, NaN is 0.
  const std::vector<std::pair<float, TRect>> device = {
      {1.0F, {1, 2, 3, 4}},
      {3e38F, {536870912, 536870912, 536870912, 536870912}},
      {-kInf, {-536870912, -536870912, -536870912, -536870912}},
      {kNaN, {0, 0, 0, 0}},
  };
  // Beyond the limit all four edges meet at the same value, so the rectangle becomes empty. With
  // 2^29 as the limit, even the distance between the two extremes, 2^30, fits in 32 bits.
  for (const auto& [scale, expected] : device) EXPECT_EQ(ToDevice({1, 2, 3, 4}, scale), expected) << scale;
}

// Extreme inputs must end in one of four ordinary cuts, named below, with no overflow on the way.
TEST(NineSlice, CapsAndScalesAtTheEdgesOfTheFloats) {
  // A tiny link scale makes capScale huge: the caps fill the destination
  // half and half, as any caps larger than it do.
  const TRect src{0, 0, 10, 10};
  const TRect dst{0, 0, 20, 20};
  const std::vector<TSlicePair> halves = {{{0, 0, 2, 2}, {0, 0, 10, 10}},
                                          {{8, 0, 10, 2}, {10, 0, 20, 10}},
                                          {{0, 8, 2, 10}, {0, 10, 10, 20}},
                                          {{8, 8, 10, 10}, {10, 10, 20, 20}}};
  // A NaN scale removes the caps from the destination only. The source is still cut at 2 and 8, so
  // its middle alone is stretched over everything and the corners have no area to fill.
  const std::vector<TSlicePair> middleOnly = {{{2, 2, 8, 8}, {0, 0, 20, 20}}};
  // Negative or NaN caps count as zero in the source too, so nothing is cut off.
  const std::vector<TSlicePair> whole = {{{0, 0, 10, 10}, {0, 0, 20, 20}}};
  // The first cap is limited to the source's 10 and leaves 0 for the opposite one. At scale 1 it
  // covers 10 x 10, and the rest of the destination gets no piece.
  const std::vector<TSlicePair> corner = {{{0, 0, 10, 10}, {0, 0, 10, 10}}};
  struct Case {
    const char* what;
    TEdgesF caps;
    float capScale;
    std::vector<TSlicePair> expected;
  };
  const std::vector<Case> cases = {
      {"capScale 1e30", {2, 2, 2, 2}, 1e30F, halves},
      {"capScale 3e38", {2, 2, 2, 2}, 3e38F, halves},
      {"capScale infinite", {2, 2, 2, 2}, kInf, halves},
      {"capScale NaN: no caps", {2, 2, 2, 2}, kNaN, middleOnly},
      {"caps 3e38 take the whole source as the first corner", {3e38F, 3e38F, 3e38F, 3e38F}, 1.0F, corner},
      {"caps -3e38 are none", {-3e38F, -3e38F, -3e38F, -3e38F}, 1.0F, whole},
      {"caps NaN are none", {kNaN, kNaN, kNaN, kNaN}, 1.0F, whole},
  };
  for (const Case& c : cases) EXPECT_EQ(NineSlice(src, c.caps, dst, c.capScale), c.expected) << c.what;
  // The image at its own size stays within device coordinates.
  EXPECT_EQ(CenterImage({10, 10}, 1e30F, dst), (TRect{-268435446, -268435446, 268435466, 268435466}));
  // A NaN scale gives a size of 0, centred at (20 - 0) / 2 = 10: an empty rectangle at a defined
  // place.
  EXPECT_EQ(CenterImage({10, 10}, kNaN, dst), (TRect{10, 10, 10, 10}));
}

}  // namespace

namespace {

TEST(Rect, UnionHoldsBothAndAnEmptyOneAddsNothing) {
  struct Case {
    TRect a, b, want;
  };
  // The first two cases swap the operands, as the order must not matter. The rectangle at 100 is
  // 100 high but has no width; counting it would stretch the result to 100, 200. The last two
  // touch only at a corner, and the result is the box around both, including area that belongs to
  // neither.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 8}, {0, 0, 20, 10}},
      {{5, 5, 20, 8}, {0, 0, 10, 10}, {0, 0, 20, 10}},
      {{}, {3, 4, 5, 6}, {3, 4, 5, 6}},
      {{3, 4, 5, 6}, {}, {3, 4, 5, 6}},
      {{3, 4, 5, 6}, {100, 100, 100, 200}, {3, 4, 5, 6}},  // zero width: empty
      {{-5, -5, 0, 0}, {0, 0, 5, 5}, {-5, -5, 5, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a.Union(c.b), c.want);
}

}  // namespace
