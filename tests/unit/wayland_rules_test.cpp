// The Wayland backend's plain rules: the scale a surface paints at and its
// buffer, the drop-down's positioner and what a configure gives it, key
// repeat and the wheel.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "ui/wayland/rules.h"

using ui::TPopupGeometry;
using ui::TPopupRequest;
using ui::TPopupSide;
using ui::TRect;
using ui::TSize;
using ui::wayland::TSurfaceScale;

namespace {

TEST(WaylandScale, FractionalWinsElseTheLargestEnteredOutput) {
  struct Case {
    std::optional<std::uint32_t> preferred120;
    std::vector<int> outputs;
    int fallback;
    TSurfaceScale want;
  };
  const Case cases[] = {
      {std::nullopt, {}, 1, {1, 1, false}},      // nothing known yet
      {std::nullopt, {}, 2, {2, 2, false}},      // before the first enter: the largest output
      {std::nullopt, {1}, 2, {1, 1, false}},     // entered a scale-1 output on a mixed desk
      {std::nullopt, {1, 2}, 1, {2, 2, false}},  // across two: the sharper one
      {std::nullopt, {3, 0}, 1, {3, 3, false}},  // an output gone (0) counts for nothing
      {std::nullopt, {9}, 1, {5, 5, false}},     // held to 500 %
      {std::nullopt, {0}, 0, {1, 1, false}},     // nothing usable: 1
      {180, {1}, 1, {1.5F, 1, true}},            // fractional: through a viewport
      {150, {2}, 2, {1.25F, 1, true}},           // the preferred scale beats the outputs'
      {240, {}, 1, {2, 1, true}},                // a whole number from the fractional protocol
      {210, {}, 1, {1.75F, 1, true}},
      {60, {}, 1, {1, 1, true}},   // below 100 %: held
      {0, {2}, 1, {2, 2, false}},  // a zero preferred scale means nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.preferred120 ? static_cast<int>(*c.preferred120) : -1));
    const TSurfaceScale got = ui::wayland::ChooseScale(c.preferred120, c.outputs, c.fallback);
    EXPECT_FLOAT_EQ(got.scale, c.want.scale);
    EXPECT_EQ(got.bufferScale, c.want.bufferScale);
    EXPECT_EQ(got.viewport, c.want.viewport);
  }
}

TEST(WaylandScale, BufferSizes) {
  struct Case {
    TSize logical;
    TSurfaceScale scale;
    TSize want;
  };
  const Case cases[] = {
      {{640, 480}, {1, 1, false}, {640, 480}},     {{640, 480}, {2, 2, false}, {1280, 960}},
      {{640, 480}, {1.25F, 1, true}, {800, 600}},  {{640, 480}, {1.5F, 1, true}, {960, 720}},
      {{640, 480}, {1.75F, 1, true}, {1120, 840}}, {{329, 137}, {1.5F, 1, true}, {494, 206}},  // halves round up
      {{329, 137}, {1.25F, 1, true}, {411, 171}},  {{0, -5}, {2, 2, false}, {2, 2}},           // never empty
      {{0, 0}, {1.5F, 1, true}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.logical.Width << "x" << c.logical.Height << " @" << c.scale.scale);
    EXPECT_EQ(ui::wayland::BufferSize(c.logical, c.scale), c.want);
  }
}

TPopupRequest Request(ui::TRectF anchor, float width, int rows, float row, float chrome) {
  TPopupRequest r;
  r.anchor = anchor;
  r.width = width;
  r.rows.assign(static_cast<std::size_t>(rows), row);
  r.chrome = chrome;
  return r;
}

TEST(WaylandPopup, PositionerFromTheRequest) {
  // The combo box of Form1 and its seven rows.
  TPopupRequest r = Request({103, 79, 432, 144}, 329, 7, 19, 4);
  ui::wayland::TPositioner p = ui::wayland::PositionerFor(r);
  EXPECT_EQ(p.anchor, (TRect{103, 79, 432, 144}));
  EXPECT_EQ(p.size, (TSize{329, 137}));
  EXPECT_FALSE(p.above);
  EXPECT_TRUE(p.flip && p.slide && p.resize);

  // Fractions round outwards (anchor) and up (size); above; nothing adjustable.
  r = Request({10.5F, 20.25F, 100.5F, 40.75F}, 90.2F, 3, 18.5F, 2);
  r.side = TPopupSide::Above;
  r.adjust = {false, false, false};
  p = ui::wayland::PositionerFor(r);
  EXPECT_EQ(p.anchor, (TRect{10, 20, 101, 41}));
  EXPECT_EQ(p.size, (TSize{91, 58}));  // 3 x 18.5 + 2 = 57.5
  EXPECT_TRUE(p.above);
  EXPECT_FALSE(p.flip || p.slide || p.resize);

  // A positioner refuses empty rectangles: never asked for one.
  r = Request({5, 5, 5, 5}, 0, 0, 0, 0);
  p = ui::wayland::PositionerFor(r);
  EXPECT_EQ(p.anchor, (TRect{5, 5, 6, 6}));
  EXPECT_EQ(p.size, (TSize{1, 1}));

  // Absurd values saturate instead of overflowing.
  r = Request({0, 0, std::numeric_limits<float>::infinity(), 10}, 1e30F, 1, 1e30F, 0);
  p = ui::wayland::PositionerFor(r);
  EXPECT_GT(p.anchor.Right, 0);
  EXPECT_GT(p.size.Width, 0);
  EXPECT_GT(p.size.Height, 0);
}

TEST(WaylandPopup, GeometryFromTheConfigure) {
  const TPopupRequest r = Request({103, 79, 432, 144}, 329, 7, 19, 4);
  struct Case {
    const char* what;
    TRect configured;  // relative to the form's surface
    TPopupGeometry want;
  };
  const Case cases[] = {
      {"below, everything", {103, 144, 432, 281}, {329, 137, false, 7}},
      {"flipped above", {103, -58, 432, 79}, {329, 137, true, 7}},
      {"slid sideways", {50, 144, 379, 281}, {329, 137, false, 7}},
      {"shortened to 100: five whole rows (99)", {103, 144, 432, 244}, {329, 100, false, 5}},
      {"shortened to 98: four", {103, 144, 432, 242}, {329, 98, false, 4}},
      {"shortened below one row: still one", {103, 144, 432, 150}, {329, 6, false, 1}},
      {"narrower than asked", {103, 144, 400, 281}, {297, 137, false, 7}},
      {"taller than asked: every row", {103, 144, 432, 300}, {329, 137, false, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ui::wayland::PopupGeometryFor(r, c.configured), c.want);
  }
  // No rows at all: nothing to shorten.
  const TPopupRequest empty = Request({0, 0, 100, 20}, 100, 0, 19, 4);
  EXPECT_EQ(ui::wayland::PopupGeometryFor(empty, {0, 20, 100, 22}), (TPopupGeometry{100, 2, false, 0}));
}

TEST(WaylandPopup, TheListFillsTheBuffersWholePixels) {
  const TPopupGeometry g{329, 137, false, 7};
  // 329 units at 1.5 are 493.5 pixels: the buffer has 494, and the list fills them.
  EXPECT_FLOAT_EQ(ui::wayland::FillBufferWidth(g, {494, 206}, 1.5F).width, 494.0F / 1.5F);
  // Exact at 1 and 2: the width asked for.
  EXPECT_EQ(ui::wayland::FillBufferWidth(g, {329, 137}, 1), g);
  EXPECT_EQ(ui::wayland::FillBufferWidth(g, {658, 274}, 2), g);
  // The height and the rows never change.
  const TPopupGeometry filled = ui::wayland::FillBufferWidth(g, {411, 171}, 1.25F);
  EXPECT_EQ(filled.height, g.height);
  EXPECT_EQ(filled.rows, g.rows);
  EXPECT_EQ(ui::wayland::FillBufferWidth(g, {494, 206}, 0), g);  // no scale: left alone
}

TEST(WaylandInput, KeyRepeat) {
  struct Case {
    std::int32_t rate;
    std::int32_t delay;
    std::optional<ui::wayland::TKeyRepeat> want;
  };
  const Case cases[] = {
      {25, 600, ui::wayland::TKeyRepeat{600, 40}},  // the usual
      {33, 250, ui::wayland::TKeyRepeat{250, 30}},
      {0, 600, std::nullopt},  // repeat off
      {-3, 600, std::nullopt},
      {5000, 100, ui::wayland::TKeyRepeat{100, 1}},  // at most one a millisecond
      {25, -10, ui::wayland::TKeyRepeat{0, 40}},
      {25, 99999, ui::wayland::TKeyRepeat{10000, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << "/s after " << c.delay << " ms");
    EXPECT_EQ(ui::wayland::KeyRepeatFor(c.rate, c.delay), c.want);
  }
}

TEST(WaylandInput, Wheel) {
  struct Case {
    int discrete;
    double continuous;
    int want;
  };
  const Case cases[] = {
      {1, 10, -120},   // one notch towards the user: down, as a negative delta
      {-1, -10, 120},  // one notch away
      {2, 20, -240},
      {0, 10, -120},  // no notches counted: the distance
      {0, -5, 60},    // half a notch of a touchpad
      {0, 0, 0},
      {0, std::numeric_limits<double>::quiet_NaN(), 0},
      {0, 1e300, -1000000},  // held
      {3, 1, -360},          // notches beat the distance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.discrete << " notches, " << c.continuous);
    EXPECT_EQ(ui::wayland::WheelDelta(c.discrete, c.continuous), c.want);
  }
}

// The heap goes back to the system after each paint of the start-up's first
// seconds, and never before the first frame or for later paints.
TEST(WaylandHeap, TrimmedAfterThePaintsOfTheStartOnly) {
  using ui::wayland::kHeapTrimAfterFirstFrameMs;
  struct Case {
    bool painted;
    std::int64_t msSinceFirstFrame;
    bool trim;
  };
  const Case cases[] = {
      {true, -1, false},  // no first frame yet: the decoding may still need its buffers
      {true, 0, true},    // the first frame
      {true, 150, true},  // the other buffers, the first configures
      {true, kHeapTrimAfterFirstFrameMs, true},
      {true, kHeapTrimAfterFirstFrameMs + 1, false},  // later paints keep their heap
      {false, 10, false},                             // nothing painted since the last trim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.painted << " " << c.msSinceFirstFrame);
    EXPECT_EQ(ui::wayland::TrimHeapBeforeWait(c.painted, c.msSinceFirstFrame), c.trim);
  }
}

}  // namespace

// A request's arguments, read from its signature as the library reads a
// variadic call: versions and nullable marks skipped, every letter its kind,
// anything else or too many refused.
TEST(WaylandRequests, ArgumentsFollowTheSignature) {
  using ui::wayland::TArgument;
  struct Case {
    const char* signature;
    bool ok;
    std::vector<TArgument> want;
  };
  const Case cases[] = {
      {"", true, {}},
      {"n", true, {TArgument::NewId}},  // wl_compositor.create_surface
      {"usun", true, {TArgument::Uint, TArgument::String, TArgument::Uint, TArgument::NewId}},  // wl_registry.bind
      {"nhi", true, {TArgument::NewId, TArgument::Fd, TArgument::Int}},                         // wl_shm.create_pool
      {"?oii", true, {TArgument::Object, TArgument::Int, TArgument::Int}},                      // wl_surface.attach
      {"3ffff", true, {TArgument::Fixed, TArgument::Fixed, TArgument::Fixed, TArgument::Fixed}},
      {"2?s", true, {TArgument::String}},
      {"a", true, {TArgument::Array}},
      {"nio", true, {TArgument::NewId, TArgument::Int, TArgument::Object}},
      {"x", false, {}},
      {"uuuuu", false, {}},  // beyond a capacity of 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    TArgument out[4] = {};
    std::size_t count = 99;
    EXPECT_EQ(ui::wayland::SignatureArguments(c.signature, out, 4, count), c.ok);
    if (c.ok) EXPECT_EQ(std::vector<TArgument>(out, out + count), c.want);
  }
}
