// The X11 backend's plain rules: the screen's DPI from the resource database,
// image requests within the server's limit, the work area, the drop-down's
// grab retries and the icon's pixels for the window manager.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/x11/icon.h"
#include "ui/x11/rules.h"

using ui::TKey;
using ui::TRect;

namespace {

TEST(X11Dpi, XftDpiFromResourceManager) {
  struct Case {
    const char* resources;
    std::optional<int> dpi;
  };
  const Case cases[] = {
      {"Xft.dpi:\t144\n", 144},  // what xrdb -merge writes
      {"Xft.dpi: 192", 192},     // no newline at the end
      {"Xft.dpi:96\n", 96},
      {"  Xft.dpi  :  120  \r\n", 120},
      {"Xft.antialias:\t1\nXft.dpi:\t168\nXft.hinting:\t1\n", 168},
      {"Xft.dpi:\t96.4\n", 96},  // whole DPI, nearest
      {"Xft.dpi:\t96.5\n", 97},
      {"Xft.dpi:\t144.\n", 144},
      {"Xft.dpi:\t120\nXft.dpi:\t144\n", 144},  // the last line wins
      {"Xft.dpi:\t120\nXft.dpi:\tlarge\n", std::nullopt},
      {"", std::nullopt},
      {"Xft.antialias:\t1\n", std::nullopt},
      {"Xft.dpix:\t144\n", std::nullopt},
      {"xft.dpi:\t144\n", std::nullopt},  // resource names are case-sensitive
      {"*dpi:\t144\n", std::nullopt},
      {"Xft.dpi\t144\n", std::nullopt},   // no colon
      {"Xft.dpi:\n", std::nullopt},       // no value
      {"Xft.dpi:\tabc\n", std::nullopt},  // garbage
      {"Xft.dpi:\t144abc\n", std::nullopt},
      {"Xft.dpi:\t-96\n", std::nullopt},
      {"Xft.dpi:\t1.2.3\n", std::nullopt},
      {"Xft.dpi:\t.\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t23\n", std::nullopt},  // below kMinDpi
      {"Xft.dpi:\t24\n", 24},
      {"Xft.dpi:\t960\n", 960},
      {"Xft.dpi:\t961\n", std::nullopt},  // above kMaxDpi
      {"Xft.dpi:\t1e3\n", std::nullopt},
      {"Xft.dpi:\t99999999999999999999999999999\n", std::nullopt},  // huge
      {"Xft.dpi:\t0096\n", 96},
      {"Xft.dpi:\t0000000000000000000000000000000096\n", std::nullopt},  // longer than any number written as a DPI
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::x11::XftDpi(c.resources), c.dpi) << '"' << c.resources << '"';
  }
}

TEST(X11Dpi, ScaleIsDpiOver96HeldTo100To500PercentAndOneWithoutAUsableDpi) {
  struct Case {
    const char* resources;
    float scale;
  };
  const Case cases[] = {
      {"Xft.dpi:\t96\n", 1.0F},
      {"Xft.dpi:\t120\n", 1.25F},
      {"Xft.dpi:\t144\n", 1.5F},
      {"Xft.dpi:\t192\n", 2.0F},
      {"Xft.dpi:\t288\n", 3.0F},
      {"", 1.0F},
      {"Xft.dpi:\tx\n", 1.0F},
      {"Xft.dpi:\t5000\n", 1.0F},
      // Held to 100 % .. 500 %.
      {"Xft.dpi:\t24\n", 1.0F},
      {"Xft.dpi:\t72\n", 1.0F},
      {"Xft.dpi:\t95\n", 1.0F},
      {"Xft.dpi:\t480\n", 5.0F},
      {"Xft.dpi:\t481\n", 5.0F},
      {"Xft.dpi:\t960\n", 5.0F},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::x11::ScaleFromResources(c.resources), c.scale) << c.resources;
}

// Whether `pieces` cover `band` exactly once and each fits a request.
void ExpectCoverOnce(const TRect& band, const std::vector<TRect>& pieces, std::size_t maxBytes) {
  std::vector<int> covered(static_cast<std::size_t>(band.Width() * band.Height()), 0);
  for (const TRect& p : pieces) {
    ASSERT_FALSE(p.IsEmpty());
    ASSERT_EQ(p.Intersect(band), p) << "a piece outside the band";
    const std::size_t bytes = static_cast<std::size_t>(p.Width() * p.Height()) * 4;
    EXPECT_TRUE(bytes + ui::x11::kPutImageHeaderBytes <= maxBytes || bytes == 4) << bytes << " bytes";
    for (int y = p.Top; y < p.Bottom; ++y) {
      for (int x = p.Left; x < p.Right; ++x) {
        ++covered[static_cast<std::size_t>(y - band.Top) * static_cast<std::size_t>(band.Width()) +
                  static_cast<std::size_t>(x - band.Left)];
      }
    }
  }
  for (int n : covered) ASSERT_EQ(n, 1);
}

TEST(X11Images, PiecesOfABandForTheMaximumRequestLength) {
  struct Case {
    TRect band;
    std::size_t maxBytes;
    std::vector<TRect> pieces;
  };
  // 262140 bytes: the core protocol's limit without big requests.
  const Case cases[] = {
      {{0, 0, 0, 10}, 262140, {}},
      {{5, 5, 5, 5}, 262140, {}},
      // Fits whole.
      {{10, 20, 110, 70}, 262140, {{10, 20, 110, 70}}},
      // 640 wide: 102 rows fit (102 * 2560 + 24 <= 262140), a band of 102 rows is split in two.
      {{0, 0, 640, 102}, 262140, {{0, 0, 640, 102}}},
      {{0, 0, 640, 103}, 262140, {{0, 0, 640, 102}, {0, 102, 640, 103}}},
      {{0, 300, 640, 400}, 100 * 2560 + 24, {{0, 300, 640, 400}}},
      {{0, 300, 640, 401}, 100 * 2560 + 24, {{0, 300, 640, 400}, {0, 400, 640, 401}}},
      {{0, 300, 640, 400}, 100 * 2560 + 23, {{0, 300, 640, 399}, {0, 399, 640, 400}}},
      // A row too wide for one request goes in pieces of the columns that fit.
      {{0, 0, 10, 2},
       24 + 4 * 4,
       {{0, 0, 4, 1}, {4, 0, 8, 1}, {8, 0, 10, 1}, {0, 1, 4, 2}, {4, 1, 8, 2}, {8, 1, 10, 2}}},
      // A limit that holds not even the header still sends every pixel.
      {{0, 0, 2, 1}, 0, {{0, 0, 1, 1}, {1, 0, 2, 1}}},
      {{0, 0, 2, 1}, 24, {{0, 0, 1, 1}, {1, 0, 2, 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<TRect> got = ui::x11::PutImagePieces(c.band, c.maxBytes);
    EXPECT_EQ(got, c.pieces) << "band " << c.band.Left << "," << c.band.Top << " " << c.band.Width() << "x"
                             << c.band.Height() << ", limit " << c.maxBytes;
  }
}

TEST(X11Images, PiecesCoverBigBandsOnceWithinTheLimit) {
  // The largest band a paint hands over (64 K pixels) at several widths,
  // including one wider than a request can hold.
  const TRect bands[] = {{0, 0, 65536, 1}, {0, 0, 256, 256}, {3, 7, 3843, 24}, {0, 0, 1, 65536}};
  const std::size_t limits[] = {262140, 65536, 4096, 1000};
  for (const TRect& band : bands) {
    for (std::size_t limit : limits) ExpectCoverOnce(band, ui::x11::PutImagePieces(band, limit), limit);
  }
}

// A band drawn from rows of characters: '.' the background, others colours of their own.
ui::TBitmap Band(const std::vector<std::string>& rows) {
  ui::TBitmap b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, rows[y][x] == '.' ? 0xFFF0F0F0U : 0xFF000000U + rows[y][x]);
  }
  return b;
}

// What the server shows for the parts: each fill and image drawn in turn.
ui::TBitmap Shown(const ui::TBitmap& band, const std::vector<ui::x11::TBandPart>& parts) {
  ui::TBitmap out(band.Width(), band.Height(), 0x12345678U);
  for (const ui::x11::TBandPart& p : parts) {
    for (int y = p.rect.Top; y < p.rect.Bottom; ++y) {
      for (int x = p.rect.Left; x < p.rect.Right; ++x) out.SetPixel(x, y, p.fill ? p.colour : band.Pixel(x, y));
    }
  }
  return out;
}

TEST(X11Images, ABandGoesAsFillsOfItsBackgroundAndImagesOfWhatIsDrawn) {
  using Part = ui::x11::TBandPart;
  constexpr std::uint32_t bg = 0xFFF0F0F0U;
  constexpr std::uint32_t a = 0xFF000000U + 'a';
  constexpr std::uint32_t b = 0xFF000000U + 'b';
  constexpr std::uint32_t c = 0xFF000000U + 'c';
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<Part> parts;
    int minFill = ui::x11::kMinFillWidth;
  };
  const Case cases[] = {
      {"all background", {"....", "....", "...."}, {{{0, 0, 4, 3}, true, bg}}},
      {"rows of two colours",
       {"....", "aaaa", "aaaa", "...."},
       {{{0, 0, 4, 1}, true, bg}, {{0, 1, 4, 3}, true, a}, {{0, 3, 4, 4}, true, bg}}},
      {"a control between margins",
       {"......", "..ab..", ".a....", "......"},
       {{{0, 0, 6, 1}, true, bg},
        {{0, 1, 1, 3}, true, bg},
        {{1, 1, 4, 3}, false, 0},
        {{4, 1, 6, 3}, true, bg},
        {{0, 3, 6, 4}, true, bg}}},
      // The margins are of the colour the run's first row starts with.
      {"margins of another colour",
       {"b..b", "...."},
       {{{0, 0, 1, 1}, true, b}, {{1, 0, 3, 1}, false, 0}, {{3, 0, 4, 1}, true, b}, {{0, 1, 4, 2}, true, bg}}},
      // A row of the run that starts or ends otherwise: no margin there.
      {"drawn to both edges", {"ab..", ".b.a"}, {{{0, 0, 4, 2}, false, 0}}},
      {"one pixel", {"a"}, {{{0, 0, 1, 1}, true, a}}},
      // Equal rows: inside them, a run of one colour at least minFill wide
      // is filled; a shorter one goes with the image around it.
      {"the inside of a box",
       {"a....a", "a....a", "a....a"},
       {{{0, 0, 1, 3}, true, a}, {{1, 0, 5, 3}, true, bg}, {{5, 0, 6, 3}, true, a}},
       3},
      {"a run too short to fill",
       {".ab.ba.", ".ab.ba."},
       {{{0, 0, 1, 2}, true, bg}, {{1, 0, 6, 2}, false, 0}, {{6, 0, 7, 2}, true, bg}},
       3},
      // Rows that change: the columns steady all the way down are filled
      // where they are one colour for minFill columns, whatever the rows do
      // beside them.
      {"text beside a steady run",
       {"ab...ca", "ba...ac"},
       {{{0, 0, 2, 2}, false, 0}, {{2, 0, 5, 2}, true, bg}, {{5, 0, 7, 2}, false, 0}},
       3},
      {"a column that changes breaks the steady run",
       {"a.....", "b..c.."},
       {{{0, 0, 4, 2}, false, 0}, {{4, 0, 6, 2}, true, bg}},
       3},
      // Changing rows, then equal rows, then one colour: three stretches.
      {"stretches one after another",
       {"abc...", "cba...", "a....a", "a....a", "......"},
       {{{0, 0, 3, 2}, false, 0},
        {{3, 0, 6, 2}, true, bg},
        {{0, 2, 1, 4}, true, a},
        {{1, 2, 5, 4}, true, bg},
        {{5, 2, 6, 4}, true, a},
        {{0, 4, 6, 5}, true, bg}},
       3},
      {"steady runs of two colours side by side",
       {"aaabbbc", "aaabbbc", "cccbbba"},
       {{{0, 0, 3, 2}, true, a},
        {{3, 0, 6, 2}, true, b},
        {{6, 0, 7, 2}, true, c},
        {{0, 2, 3, 3}, true, c},
        {{3, 2, 6, 3}, true, b},
        {{6, 2, 7, 3}, true, a}},
       3},
  };
  for (const Case& k : cases) {
    const ui::TBitmap band = Band(k.rows);
    const std::vector<Part> parts = ui::x11::BandParts(band, k.minFill);
    EXPECT_EQ(parts, k.parts) << k.what;
  }
  EXPECT_TRUE(ui::x11::BandParts(ui::TBitmap()).empty());
}

TEST(X11Images, ThePartsOfABandCoverItOnceAndShowExactlyItsPixels) {
  // Bands of a form's look: background, a framed box, text-like noise, and
  // rows where the drawing reaches one edge or both.
  std::vector<ui::TBitmap> bands;
  bands.push_back(Band({"..........", "..abbbba..", "..a....a..", "..abbbba..", ".........."}));
  bands.push_back(Band({"x.........", "..........", ".........y", "z........z"}));
  ui::TBitmap noisy(37, 29, 0xFFF0F0F0U);
  std::uint32_t seed = 7;
  for (int i = 0; i < 200; ++i) {
    seed = seed * 1103515245U + 12345U;
    const int x = static_cast<int>((seed >> 8) % 30) + 3;
    const int y = static_cast<int>((seed >> 16) % 20) + 4;
    noisy.SetPixel(x, y, 0xFF000000U | (seed & 0xFFFFFFU));
  }
  bands.push_back(noisy);
  // A box with equal rows inside and text-like rows across it.
  bands.push_back(Band({"......", ".abba.", ".a..a.", ".a..a.", ".acba.", ".a..a.", ".abba."}));
  for (const ui::TBitmap& band : bands) {
    for (const int minFill : {1, 2, ui::x11::kMinFillWidth}) {
      const std::vector<ui::x11::TBandPart> parts = ui::x11::BandParts(band, minFill);
      std::vector<int> covered(static_cast<std::size_t>(band.Width() * band.Height()), 0);
      for (const auto& p : parts) {
        ASSERT_FALSE(p.rect.IsEmpty());
        for (int y = p.rect.Top; y < p.rect.Bottom; ++y) {
          for (int x = p.rect.Left; x < p.rect.Right; ++x) ++covered[static_cast<std::size_t>(y * band.Width() + x)];
        }
      }
      for (int n : covered) ASSERT_EQ(n, 1);
      const ui::TBitmap shown = Shown(band, parts);
      for (int y = 0; y < band.Height(); ++y) {
        for (int x = 0; x < band.Width(); ++x) ASSERT_EQ(shown.Pixel(x, y), band.Pixel(x, y)) << x << "," << y;
      }
    }
  }
  // The noisy band's pixels go only where it is drawn.
  std::size_t sent = 0;
  for (const auto& p : ui::x11::BandParts(noisy)) {
    if (!p.fill) sent += static_cast<std::size_t>(p.rect.Width() * p.rect.Height());
  }
  EXPECT_LE(sent, std::size_t{30 * 20});
}

// The window manager's hints as the words of their properties: flags first,
// then the fields in the conventions' order.
TEST(X11Hints, TheFormsHintsAreTheWordsOfTheirProperties) {
  EXPECT_EQ(ui::x11::FormWmHints(), (std::array<std::uint32_t, 9>{1 | 2, 1, 1, 0, 0, 0, 0, 0, 0}));
  const auto placed = ui::x11::PlacedFormSizeHints(540, 270, 640, 480);
  EXPECT_EQ(placed, (std::array<std::uint32_t, 18>{1 | 4 | 8, 540, 270, 640, 480}));
  // A place left or above the screen's origin goes as the 32-bit signed value.
  EXPECT_EQ(ui::x11::PlacedFormSizeHints(-3, -1, 1, 1)[1], 0xFFFFFFFDU);
  EXPECT_EQ(ui::x11::PlacedFormSizeHints(-3, -1, 1, 1)[2], 0xFFFFFFFFU);
}

TEST(X11Grab, AGrabHeldElsewhereIsAskedForAgainForAWhileThenGivenUp) {
  using ui::x11::GrabStep;
  const int last = ui::x11::kGrabAttempts - 1;
  struct Case {
    std::uint8_t status;
    int attempt;
    GrabStep step;
  };
  const Case cases[] = {
      {ui::x11::kGrabSuccess, 0, GrabStep::Taken},
      {ui::x11::kGrabSuccess, last, GrabStep::Taken},
      {ui::x11::kGrabAlreadyGrabbed, 0, GrabStep::Retry},
      {ui::x11::kGrabAlreadyGrabbed, last - 1, GrabStep::Retry},
      {ui::x11::kGrabAlreadyGrabbed, last, GrabStep::GiveUp},
      {ui::x11::kGrabFrozen, 0, GrabStep::Retry},
      {ui::x11::kGrabFrozen, last, GrabStep::GiveUp},
      {ui::x11::kGrabNotViewable, 0, GrabStep::Retry},
      {ui::x11::kGrabInvalidTime, 0, GrabStep::GiveUp},  // asking again cannot help
      {0xFF, 0, GrabStep::GiveUp},                       // no reply at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::x11::NextGrabStep(c.status, c.attempt), c.step) << int{c.status} << " on attempt " << c.attempt;
  }
  // The retries last a moment a user does not notice, not seconds.
  EXPECT_LE(ui::x11::kGrabAttempts * ui::x11::kGrabRetryMs, 500);
  EXPECT_STREQ(ui::x11::GrabStatusText(ui::x11::kGrabAlreadyGrabbed), "another program holds it");
}

// An icon file of 32-bit bitmaps: each image w x h, pixel (x, y) = base + y * w + x.
std::vector<std::uint8_t> IconFile(const std::vector<std::pair<int, int>>& sizes, std::uint32_t base) {
  std::vector<std::uint8_t> file;
  auto put16 = [&file](std::uint32_t v) {
    file.push_back(static_cast<std::uint8_t>(v));
    file.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(0);
  put16(1);
  put16(static_cast<std::uint32_t>(sizes.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
  for (auto [w, h] : sizes) {
    const auto bytes = static_cast<std::uint32_t>(40 + w * h * 4 + ((w + 31) / 32) * 4 * h);
    file.push_back(static_cast<std::uint8_t>(w));
    file.push_back(static_cast<std::uint8_t>(h));
    put16(0);
    put16(1);
    put16(32);
    put32(bytes);
    put32(offset);
    offset += bytes;
  }
  for (auto [w, h] : sizes) {
    put32(40);
    put32(static_cast<std::uint32_t>(w));
    put32(static_cast<std::uint32_t>(2 * h));
    put16(1);
    put16(32);
    for (int i = 0; i < 6; ++i) put32(0);
    for (int y = h - 1; y >= 0; --y) {
      for (int x = 0; x < w; ++x) put32(base + static_cast<std::uint32_t>(y * w + x));
    }
    for (int i = 0; i < ((w + 31) / 32) * 4 * h; ++i) file.push_back(0);  // the mask
  }
  return file;
}

TEST(X11Screen, WorkAreaOfTheMonitorThatHoldsTheRectangle) {
  const TRect screen{0, 0, 3840, 1080};
  const TRect left{0, 0, 1920, 1080};
  const TRect right{1920, 0, 3840, 1080};
  const TRect panelAtBottom{0, 0, 3840, 1040};  // a 40-pixel bar along the bottom of both
  struct Case {
    std::vector<TRect> monitors;
    std::optional<TRect> desktop;
    TRect rect;
    TRect expected;
  };
  const Case cases[] = {
      {{left, right}, panelAtBottom, {100, 900, 300, 950}, {0, 0, 1920, 1040}},
      {{left, right}, panelAtBottom, {2000, 100, 2200, 150}, {1920, 0, 3840, 1040}},
      // Across the seam: the monitor that holds more of it.
      {{left, right}, panelAtBottom, {1800, 500, 2100, 540}, {1920, 0, 3840, 1040}},
      {{left, right}, panelAtBottom, {1700, 500, 2000, 540}, {0, 0, 1920, 1040}},
      // Outside every monitor: the nearest.
      {{left, right}, panelAtBottom, {4000, 10, 4100, 40}, {1920, 0, 3840, 1040}},
      {{left, right}, panelAtBottom, {-500, 10, -400, 40}, {0, 0, 1920, 1040}},
      // No desktop work area, or one that misses the monitor: the monitor.
      {{left, right}, std::nullopt, {100, 900, 300, 950}, left},
      {{left, right}, TRect{0, 0, 1900, 1080}, {2000, 100, 2200, 150}, right},
      // No monitors listed: the screen, cut by the desktop's work area.
      {{}, panelAtBottom, {100, 900, 300, 950}, {0, 0, 3840, 1040}},
      // A monitor left of the origin.
      {{TRect{-1280, 0, 0, 1024}, left}, TRect{-1280, 24, 1920, 1080}, {-600, 300, -500, 320}, {-1280, 24, 0, 1024}},
  };
  for (const Case& c : cases) {
    const TRect got = ui::x11::MonitorWorkArea(c.monitors, c.desktop, screen, c.rect);
    EXPECT_EQ(got, c.expected) << "rect " << c.rect.Left << "," << c.rect.Top << ": got " << got.Left << "," << got.Top
                               << "," << got.Right << "," << got.Bottom;
  }
}

TEST(X11Icon, BitmapsBecomeTopDownArgbWithTheirSizes) {
  const std::vector<std::uint8_t> file = IconFile({{2, 3}, {1, 1}}, 0x80000000u);
  const std::vector<std::uint32_t> expected = {
      2, 3, 0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u, 0x80000005u, 1, 1, 0x80000000u};
  EXPECT_EQ(ui::x11::NetWmIcon(file), expected);
}

TEST(X11Icon, DamagedFilesGiveNothingOrOnlyTheirWholeImages) {
  const std::vector<std::uint8_t> whole = IconFile({{2, 2}, {1, 1}}, 1);
  EXPECT_TRUE(ui::x11::NetWmIcon({}).empty());
  std::vector<std::uint8_t> notIcon = whole;
  notIcon[2] = 2;  // a cursor file
  EXPECT_TRUE(ui::x11::NetWmIcon(notIcon).empty());
  // Cut inside the directory.
  EXPECT_TRUE(ui::x11::NetWmIcon(std::span(whole).first(20)).empty());
  // Cut inside the second image: the first is kept.
  const std::vector<std::uint32_t> first = {2, 2, 1, 2, 3, 4};
  EXPECT_EQ(ui::x11::NetWmIcon(std::span(whole).first(whole.size() - 3)), first);
  // The first entry's offset points past the end.
  std::vector<std::uint8_t> farOffset = whole;
  farOffset[6 + 12 + 3] = 0x7F;
  EXPECT_EQ(ui::x11::NetWmIcon(farOffset), (std::vector<std::uint32_t>{1, 1, 1}));
  // A height that claims more rows than the bytes hold.
  std::vector<std::uint8_t> tall = whole;
  const std::size_t firstImage = 6 + 2 * 16;
  tall[firstImage + 8] = 40;
  EXPECT_EQ(ui::x11::NetWmIcon(tall), (std::vector<std::uint32_t>{1, 1, 1}));
}

}  // namespace
