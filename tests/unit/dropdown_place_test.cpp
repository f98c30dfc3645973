// Where the drop-down opens on the screen: below, above, or shortened to whole
// rows on the side with more room, kept inside the monitor's work area. One
// table of exact results in device pixels of the screen.
#include "ui/graphics/dropdown_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui;

// Text for failure messages. Callers that have only a rectangle fill in the side and the row count
// with dummies, so the tail of the text then says nothing about the result.
std::string Show(const TDropDownPlace& p) {
  return "(" + std::to_string(p.rect.Left) + "," + std::to_string(p.rect.Top) + ")-(" + std::to_string(p.rect.Right) +
         "," + std::to_string(p.rect.Bottom) + ")" + (p.above ? " above" : " below") + " rows " +
         std::to_string(p.rows);
}

// The combo box's list of Tryout: eight rows of 19 units and a frame of 2
// units above and below, in pixels at a scale.
struct Rows {
  // One height per row, top to bottom, in device pixels. They may be fractional: only the sum with
  // the frame is rounded up, so five rows at 1.5 take ceil(5 x 28.5 + 6) = 149 pixels.
  std::vector<float> heights;
  // Height of the frame's top and bottom together, counted once however many rows are shown.
  float chrome;
};
Rows Eight(float scale) { return {std::vector<float>(8, 19 * scale), 4 * scale}; }

// Work areas of a 1920x1080 monitor with the task bar at an edge, and a
// 1280x1024 one to the left of and higher than the primary.
constexpr TRect kTaskBarBottom{0, 0, 1920, 1040};
constexpr TRect kTaskBarTop{0, 40, 1920, 1080};
// The left edge is not 0, so a list whose combo box starts at x = 20 has to move to x = 62 and
// keep its width.
constexpr TRect kTaskBarLeft{62, 0, 1920, 1080};
// Both origins are negative and the right edge is 0, so clamping to zero instead of to the work
// area's own edges would fail here.
constexpr TRect kSecondary{-1280, -200, 0, 824};

// The whole list goes below if it fits, else above if it fits there; otherwise the roomier side
// gets as many whole rows as fit, below on a tie. With 150 pixels above, 106 below and rows of 38,
// (150 - 8) / 38 gives 3 rows, 122 pixels high, so the top is 150 - 122 = 28. If not even one row
// fits, one is still shown, past the work area's edge.
TEST(PlaceDropDown, BelowAboveOrShortenedInsideTheWorkArea) {
  struct Case {
    const char* what;
    TRect work;
    // The combo box on the screen. It may lie partly or wholly outside the work area; the list
    // then starts from the nearest edge inside, as with an anchor top of 1050 and a work area
    // ending at 1040: 1040 - 156 = 884.
    TRect anchor;
    Rows rows;
    // Rectangle, whether it is above the anchor, and the number of rows visible at once.
    TDropDownPlace expected;
  };
  // Full heights: 156 at 1.0, ceil(6 + 8 x 28.5) = 234 at 1.5, 312 at 2.0.
  const Case cases[] = {
      {"room below, 1.0", kTaskBarBottom, {100, 100, 429, 122}, Eight(1), {{100, 122, 429, 278}, false, 8}},
      {"room below, 1.5", kTaskBarTop, {300, 100, 794, 133}, Eight(1.5F), {{300, 133, 794, 367}, false, 8}},
      {"under a top task bar: below, from the work area's top",
       kTaskBarTop,
       {300, 10, 600, 43},
       Eight(1.5F),
       {{300, 43, 600, 277}, false, 8}},
      {"near the bottom task bar at 2.0: above",
       kTaskBarBottom,
       {200, 900, 858, 944},
       Eight(2),
       {{200, 588, 858, 900}, true, 8}},
      {"room below exactly", {0, 0, 1920, 278}, {100, 100, 429, 122}, Eight(1), {{100, 122, 429, 278}, false, 8}},
      {"a pixel short below, less room above: below with 7 rows",
       {0, 0, 1920, 277},
       {100, 100, 429, 122},
       Eight(1),
       {{100, 122, 429, 259}, false, 7}},
      {"neither side, more room above at 2.0: 3 whole rows",
       {0, 0, 800, 300},
       {10, 150, 110, 194},
       Eight(2),
       {{10, 28, 110, 150}, true, 3}},
      {"neither side, more room below at 1.5: 5 whole rows",
       {0, 40, 1024, 300},
       {300, 100, 600, 133},
       Eight(1.5F),
       {{300, 133, 600, 282}, false, 5}},
      {"as much room above as below: below",
       {0, 0, 400, 244},
       {0, 100, 100, 144},
       Eight(2),
       {{0, 144, 100, 228}, false, 2}},
      {"rows of their own heights: whole rows only",
       {0, 0, 400, 134},
       {0, 30, 100, 54},
       {{19, 56, 19}, 4},
       {{0, 54, 100, 133}, false, 2}},
      {"no row fits anywhere: one row, above", {0, 0, 400, 30}, {0, 5, 100, 27}, Eight(1), {{0, -18, 100, 5}, true, 1}},
      {"left task bar, combo partly under it: shifted right",
       kTaskBarLeft,
       {20, 100, 349, 122},
       Eight(1),
       {{62, 122, 391, 278}, false, 8}},
      {"partly off the right edge: shifted left",
       kTaskBarBottom,
       {1800, 100, 2129, 122},
       Eight(1),
       {{1591, 122, 1920, 278}, false, 8}},
      {"wider than the work area: as wide as it",
       {0, 0, 200, 600},
       {50, 10, 350, 32},
       Eight(1),
       {{0, 32, 200, 188}, false, 8}},
      {"partly off the bottom edge: above, from its top",
       kTaskBarBottom,
       {100, 1030, 429, 1052},
       Eight(1),
       {{100, 874, 429, 1030}, true, 8}},
      {"wholly under the task bar: above the work area's bottom",
       kTaskBarBottom,
       {100, 1050, 429, 1072},
       Eight(1),
       {{100, 884, 429, 1040}, true, 8}},
      {"secondary monitor, near its bottom: above",
       kSecondary,
       {-400, 780, -71, 802},
       Eight(1),
       {{-400, 624, -71, 780}, true, 8}},
      {"secondary monitor, partly off its top left corner",
       kSecondary,
       {-1300, -210, -971, -188},
       Eight(1),
       {{-1280, -188, -951, -32}, false, 8}},
      {"secondary monitor at 1.5, near its bottom right",
       kSecondary,
       {-300, 700, 194, 733},
       Eight(1.5F),
       {{-494, 466, 0, 700}, true, 8}},
  };
  for (const Case& c : cases) {
    // The list asks for the anchor's own width and prefers to open below; the empty braces leave
    // flipping, sliding and shortening all allowed.
    const TDropDownPlace got =
        PlaceDropDown({c.work, c.anchor, c.anchor.Width(), c.rows.heights, c.rows.chrome, TPopupSide::Below, {}});
    EXPECT_EQ(got, c.expected) << c.what << ": got " << Show(got) << ", expected " << Show(c.expected);
  }
}

// What the request allows: the side it prefers, and whether the list may
// flip, slide or be shortened.
TEST(PlaceDropDown, KeepsToTheSideAndTheAdjustmentsTheRequestAllows) {
  struct Case {
    const char* what;
    TRect anchor;
    // Only a preference while flipping is allowed; without flipping the list stays on this side
    // even when the other has room for all rows.
    TPopupSide side;
    TPopupAdjust adjust;
    TDropDownPlace expected;
  };
  constexpr TPopupAdjust kAll{};
  // The flags are flip, slide and shorten, in that order. Without flipping, 100 pixels above leave
  // (100 - 4) / 19 = 5 whole rows, 99 pixels high, so the top is at 1.
  constexpr TPopupAdjust kNoFlip{false, true, true};
  constexpr TPopupAdjust kNoShorten{true, true, false};
  // With nothing allowed the work area has no effect: 922 + 156 = 1078 passes its bottom at 1040,
  // and the right edge stays at 2129.
  constexpr TPopupAdjust kNone{false, false, false};
  const Case cases[] = {
      {"above preferred, room above", {100, 400, 429, 422}, TPopupSide::Above, kAll, {{100, 244, 429, 400}, true, 8}},
      {"above preferred, no room: flipped below",
       {100, 100, 429, 122},
       TPopupSide::Above,
       kAll,
       {{100, 122, 429, 278}, false, 8}},
      {"above preferred, no flip: stays above, 5 whole rows",
       {100, 100, 429, 122},
       TPopupSide::Above,
       kNoFlip,
       {{100, 1, 429, 100}, true, 5}},
      {"near the bottom, no flip: stays below, 6 whole rows",
       {200, 900, 529, 922},
       TPopupSide::Below,
       kNoFlip,
       {{200, 922, 529, 1040}, false, 6}},
      {"near the bottom, no shortening: flipped, whole",
       {200, 900, 529, 922},
       TPopupSide::Below,
       kNoShorten,
       {{200, 744, 529, 900}, true, 8}},
      {"nothing may change: below, whole, past the work area and its right edge",
       {1800, 900, 2129, 922},
       TPopupSide::Below,
       kNone,
       {{1800, 922, 2129, 1078}, false, 8}},
  };
  // The same 156 pixels in each case, so that only anchor, side and adjustments make the
  // difference.
  const Rows rows = Eight(1);
  for (const Case& c : cases) {
    const TDropDownPlace got =
        PlaceDropDown({kTaskBarBottom, c.anchor, c.anchor.Width(), rows.heights, rows.chrome, c.side, c.adjust});
    EXPECT_EQ(got, c.expected) << c.what << ": got " << Show(got) << ", expected " << Show(c.expected);
  }
}

// A request in the owner's units, resolved where the window system found its
// anchor on the screen. The popup keeps the size it asked for, in units,
// where it got all it asked for at its owner's scale; else it gets what the
// placement left, in its own units.
TEST(ResolvePopup, ConvertsUnitsToTheMonitorAndBack) {
  // Request sizes and the geometry are in units; the spot and the place's rectangle are in screen
  // pixels.
  struct Case {
    const char* what;
    float rowHeight;
    int rowCount;
    float width;
    // The anchor as found on the screen, the work area there, and that monitor's scale, which
    // turns the requested rows and frame into pixels.
    TScreenSpot spot;
    // Differs from the spot's scale when the owner is still scaled for another monitor. With the
    // owner at 1.0 and the monitor at 2.0, the list stays 329 pixels wide, which is 164.5 of the
    // popup's units.
    float ownerScale;
    TPopupPlace place;
    // Width, height, side and rows for laying out the list. Heights are not read back from rounded
    // pixels when nothing was cut: one row of 19 and the frame at 1.5 need 34.5 pixels, the window
    // gets 35, yet the height stays 23 and not 35 / 1.5.
    TPopupGeometry geometry;
  };
  // In the owner's units and the same for all cases; the expected places follow the spot's anchor
  // instead, which differs in some of them.
  const TRectF anchor{100, 100, 429, 122};
  const Case cases[] = {
      {"room below at 1.0",
       19,
       8,
       329,
       {{100, 122 - 22, 429, 122}, kTaskBarBottom, 1},
       1,
       {{100, 122, 429, 278}, 1},
       {329, 156, false, 8}},
      {"at 1.5 the window is whole pixels: the list fills its width, its rows keep their units",
       19.25F,
       3,
       329,
       {{155, 150, 648, 183}, kTaskBarBottom, 1.5F},
       1.5F,
       {{155, 183, 648, 276}, 1.5F},
       {493 / 1.5F, 3 * 19.25F + 4, false, 3}},
      {"the anchor on a monitor at 2.0, its owner at 1.0: the monitor's units",
       19,
       8,
       329,
       {{100, 100, 429, 122}, kTaskBarBottom, 2},
       1,
       {{100, 122, 429, 434}, 2},
       {164.5F, 156, false, 8}},
      {"shortened above: what the placement left",
       19,
       8,
       329,
       {{100, 100, 429, 122}, {0, 0, 1920, 200}, 1},
       1,
       {{100, 1, 429, 100}, 1},
       {329, 99, true, 5}},
      {"wider than the anchor",
       19,
       1,
       400,
       {{150, 150, 644, 183}, kTaskBarBottom, 1.5F},
       1.5F,
       {{150, 183, 750, 218}, 1.5F},
       {400, 23, false, 1}},
  };
  for (const Case& c : cases) {
    TPopupRequest request;
    request.anchor = anchor;
    request.width = c.width;
    // Makes rowCount rows of equal height, still in units; scaling them is left to ResolvePopup.
    request.rows.assign(static_cast<std::size_t>(c.rowCount), c.rowHeight);
    request.chrome = 4;
    const TResolvedPopup got = ResolvePopup(request, c.spot, c.ownerScale);
    // Only the rectangle matters in this message; the side and the zero rows are fillers.
    EXPECT_EQ(got.place, c.place) << c.what << ": " << Show({got.place.rect, false, 0});
    EXPECT_EQ(got.geometry, c.geometry) << c.what << ": " << got.geometry.width << " x " << got.geometry.height
                                        << (got.geometry.above ? " above " : " below ") << got.geometry.rows;
  }
}

// The minimum of one row holds only for a list that has rows: with none, the height is the frame's
// 4 pixels, from 122 to 126, and the row count is 0.
TEST(PlaceDropDown, AnEmptyListIsItsFrameOnly) {
  const TDropDownPlace got = PlaceDropDown({kTaskBarBottom, {100, 100, 429, 122}, 329, {}, 4, TPopupSide::Below, {}});
  EXPECT_EQ(got, (TDropDownPlace{{100, 122, 429, 126}, false, 0})) << Show(got);
}

}  // namespace
