// Where the form's window opens: its designed place where it fits in the
// monitor's work area, else moved in with its top-left corner kept on the
// work area. One table of exact results in device pixels of the screen.
#include "ui/graphics/window_place.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ui;

std::string Show(const TRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ")";
}

TEST(FitInWorkArea, DesignedPlaceWhereItFitsElseMovedInTopLeftFirst) {
  // A 1920x1080 monitor with a 40-pixel task bar at the bottom, and one of
  // 1280x1024 to the left of it and higher.
  const TRect bottomBar{0, 0, 1920, 1040};
  const TRect leftMonitor{-1280, -200, 0, 824};
  struct Case {
    const char* what;
    TRect window;
    TRect work;
    TRect expected;
  };
  const Case cases[] = {
      // Form1's client at its designed place (540, 270) units: at 100 % it fits.
      {"fits at 100 %", {540, 270, 1180, 750}, bottomBar, {540, 270, 1180, 750}},
      {"exactly to the edges", {1280, 560, 1920, 1040}, bottomBar, {1280, 560, 1920, 1040}},
      {"the work area itself", bottomBar, bottomBar, bottomBar},
      // At 200 % the 1280x960 client at (1080, 540) runs 440 px past the
      // right and 460 px past the bottom: moved in, whole.
      {"200 %: moved in", {1080, 540, 2360, 1500}, bottomBar, {640, 80, 1920, 1040}},
      {"one pixel past the right", {1281, 100, 1921, 580}, bottomBar, {1280, 100, 1920, 580}},
      {"one pixel past the bottom", {100, 561, 740, 1041}, bottomBar, {100, 560, 740, 1040}},
      {"left of the work area", {-50, 100, 590, 580}, bottomBar, {0, 100, 640, 580}},
      {"above the work area", {100, -30, 740, 450}, bottomBar, {100, 0, 740, 480}},
      // Larger than the work area: the top-left corner on it, the rest past
      // the far edges; the size never changes.
      {"wider than the work area", {300, 100, 2300, 500}, bottomBar, {0, 100, 2000, 500}},
      {"taller than the work area", {300, 100, 940, 1300}, bottomBar, {300, 0, 940, 1200}},
      {"larger both ways", {-500, -500, 2500, 2500}, bottomBar, {0, 0, 3000, 3000}},
      // A monitor at negative coordinates.
      {"fits on the left monitor", {-1000, -100, -360, 380}, leftMonitor, {-1000, -100, -360, 380}},
      {"past the left monitor's bottom", {-1000, 500, -360, 980}, leftMonitor, {-1000, 344, -360, 824}},
      {"past the left monitor's top-left", {-1500, -300, -860, 180}, leftMonitor, {-1280, -200, -640, 280}},
      // Nothing known of the monitor: the designed place stands.
      {"no work area", {1080, 540, 2360, 1500}, TRect{}, {1080, 540, 2360, 1500}},
  };
  for (const Case& c : cases) {
    const TRect got = FitInWorkArea(c.window, c.work);
    EXPECT_EQ(Show(got), Show(c.expected)) << c.what;
  }
}

}  // namespace
