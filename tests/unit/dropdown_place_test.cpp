// Where the drop-down opens on the screen: below, above, or shortened to whole
// rows on the side with more room, kept inside the monitor's work area. One
// table of exact results in device pixels of the screen.
#include "ui/graphics/dropdown_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui;

std::string Show(const TDropDownPlace& p) {
  return "(" + std::to_string(p.rect.Left) + "," + std::to_string(p.rect.Top) + ")-(" + std::to_string(p.rect.Right) +
         "," + std::to_string(p.rect.Bottom) + ")" + (p.above ? " above" : " below") + " rows " +
         std::to_string(p.rows);
}

// The combo box's list of Tryout: eight rows of 19 units and a frame of 2
// units above and below, in pixels at a scale.
struct Rows {
  std::vector<float> heights;
  float chrome;
};
Rows Eight(float scale) { return {std::vector<float>(8, 19 * scale), 4 * scale}; }

// Work areas of a 1920x1080 monitor with the task bar at an edge, and a
// 1280x1024 one to the left of and higher than the primary.
constexpr TRect kTaskBarBottom{0, 0, 1920, 1040};
constexpr TRect kTaskBarTop{0, 40, 1920, 1080};
constexpr TRect kTaskBarLeft{62, 0, 1920, 1080};
constexpr TRect kSecondary{-1280, -200, 0, 824};

TEST(PlaceDropDown, BelowAboveOrShortenedInsideTheWorkArea) {
  struct Case {
    const char* what;
    TRect work;
    TRect anchor;
    Rows rows;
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
    const TDropDownPlace got = PlaceDropDown({c.work, c.anchor, c.anchor.Width(), c.rows.heights, c.rows.chrome});
    EXPECT_EQ(got, c.expected) << c.what << ": got " << Show(got) << ", expected " << Show(c.expected);
  }
}

TEST(PlaceDropDown, AnEmptyListIsItsFrameOnly) {
  const TDropDownPlace got = PlaceDropDown({kTaskBarBottom, {100, 100, 429, 122}, 329, {}, 4});
  EXPECT_EQ(got, (TDropDownPlace{{100, 122, 429, 126}, false, 0})) << Show(got);
}

}  // namespace
