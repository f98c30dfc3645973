// PNG decoding and encoding, resource names, and nine-sliced images drawn by
// the canvas at fractional scales. Pixel tests write the image they drew (as
// PNG, path printed) when they fail, or always when TRYOUT_WRITE_TEST_IMAGES
// is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

#include "tests/unit/test_support.h"
#include "ui/graphics/canvas.h"
#include "ui/graphics/multires.h"
#include "ui/graphics/nineslice.h"
#include "ui/graphics/png.h"

namespace {

using namespace ui;

constexpr TAlphaColor kRed = 0xFFFF0000;

// Writes `bmp` as PNG beside the test binary when the test has failed (or when
// asked to) and prints the path.
void KeepImage(const TBitmap& bmp, const std::string& name) {
  if (!::testing::Test::HasFailure() && std::getenv("TRYOUT_WRITE_TEST_IMAGES") == nullptr) return;
  const std::filesystem::path dir = TRYOUT_TEST_IMAGE_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path path = dir / (name + ".png");
  const std::vector<std::uint8_t> png = EncodePng(bmp);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::cout << "image written to " << path.string() << "\n";
}

TMultiResBitmap LinkedSkin() {
  LinkedResources resources(LinkedForms());
  TMultiResBitmap skin;
  std::string error;
  EXPECT_TRUE(LoadMultiResBitmap(resources, "Windows 10 Desktopstyle.png", skin, &error)) << error;
  return skin;
}

TEST(Png, RoundTripKeepsEveryPixelAndAlpha) {
  TBitmap bmp(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      bmp.SetPixel(x, y, static_cast<TAlphaColor>((x * 37 + y * 11) << 24 | (x * 40) << 16 | (y * 50) << 8 | 0x5A));
  const std::vector<std::uint8_t> png = EncodePng(bmp);
  ASSERT_FALSE(png.empty());
  TBitmap back;
  std::string error;
  ASSERT_TRUE(DecodePng(png.data(), png.size(), back, &error)) << error;
  ASSERT_EQ(back.Width(), 7);
  ASSERT_EQ(back.Height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(back.Pixel(x, y), bmp.Pixel(x, y)) << x << "," << y;
}

TEST(Png, DamagedDataIsRefusedWithAReason) {
  TBitmap bmp(4, 4, 0xFF123456);
  const std::vector<std::uint8_t> good = EncodePng(bmp);
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<std::uint8_t> huge = good;
  // Width in the header chunk (bytes 16..19, big-endian): 0x00100000.
  huge[16] = 0x00;
  huge[17] = 0x10;
  std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
  for (const auto* data : {&truncated, &huge, &garbage}) {
    TBitmap out(2, 2);
    std::string error;
    EXPECT_FALSE(DecodePng(data->data(), data->size(), out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(out.IsEmpty());
  }
  TBitmap out;
  EXPECT_FALSE(DecodePng(nullptr, 0, out, nullptr));
}

// The row-by-row path for images that are only drawn from agrees with the
// general decoder on every image and on damaged data: the same pixels, or
// the same refusal. The encoder picks each row's filter, so every filter
// occurs; rows of zeros are shared.
TEST(Png, DecodingIntoSharedRowsAgreesWithTheGeneralDecoder) {
  std::mt19937 random(7);
  std::vector<std::vector<std::uint8_t>> images;
  for (const auto& [w, h] : {std::pair{1, 1}, {3, 9}, {17, 5}, {64, 64}, {5, 200}}) {
    TBitmap bmp(w, h, 0);
    for (int y = 0; y < h; ++y) {
      const int kind = static_cast<int>(random() % 4);  // empty, noise, gradient, a run of one colour
      for (int x = 0; x < w && kind != 0; ++x) {
        const auto v = static_cast<TAlphaColor>(kind == 1   ? random()
                                                : kind == 2 ? (x * 7 + y * 13) * 0x01010101U
                                                            : 0x80FF2040U);
        bmp.SetPixel(x, y, v);
      }
    }
    images.push_back(EncodePng(bmp));
  }
  // The skin's versions, as PNG.
  const TMultiResBitmap skin = LinkedSkin();
  for (const TBitmapVersion& version : skin.Versions()) images.push_back(EncodePng(version.Bitmap()));
  // Damaged copies: cut short, a byte of the header or of the data changed,
  // a transparency chunk that an RGBA image may not have.
  const std::size_t whole = images.size();
  for (std::size_t i = 0; i < whole; ++i) {
    const std::vector<std::uint8_t> good = images[i];  // a copy: the list grows below
    images.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3));
    std::vector<std::uint8_t> withTrns = good;
    const std::uint8_t trns[] = {0, 0, 0, 2, 't', 'R', 'N', 'S', 0, 0, 0x12, 0x34, 0x56, 0x78};
    withTrns.insert(withTrns.begin() + 33, std::begin(trns), std::end(trns));  // after the header chunk
    images.push_back(std::move(withTrns));
    for (const std::size_t at : {std::size_t{25}, std::size_t{28}, good.size() / 2, good.size() - 14}) {
      std::vector<std::uint8_t> changed = good;
      changed[at] ^= 0x5A;
      images.push_back(std::move(changed));
    }
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::vector<std::uint8_t>& png = images[i];
    TBitmap general;
    TBitmap shared;
    const bool generalOk = DecodePng(png.data(), png.size(), general, nullptr);
    const bool sharedOk = DecodePngSharingEmptyRows(png.data(), png.size(), shared, nullptr);
    ASSERT_EQ(sharedOk, generalOk) << "image " << i;
    ASSERT_EQ(shared.Width(), general.Width()) << "image " << i;
    ASSERT_EQ(shared.Height(), general.Height()) << "image " << i;
    for (int y = 0; y < general.Height(); ++y) {
      for (int x = 0; x < general.Width(); ++x) {
        ASSERT_EQ(shared.Pixel(x, y), general.Pixel(x, y)) << "image " << i << " at " << x << "," << y;
      }
    }
  }
}

TEST(Resources, ExecutableResourceIds) {
  EXPECT_EQ(ResourceId("Windows 10 Desktopstyle.png"), "WINDOWS_10_DESKTOPSTYLE_PNG");
  EXPECT_EQ(ResourceId("TFORM1"), "TFORM1");
  EXPECT_EQ(ResourceId("a-b"), "A_B");
}

TEST(Resources, BitmapVersionNames) {
  const std::vector<std::pair<float, std::string>> cases = {
      {1.0F, "a.png@1.0x"}, {1.25F, "a.png@1.25x"}, {1.5F, "a.png@1.5x"},
      {2.0F, "a.png@2.0x"}, {3.0F, "a.png@3.0x"},   {1.05F, "a.png@1.05x"},
  };
  for (const auto& [scale, name] : cases) EXPECT_EQ(BitmapVersionResourceName("a.png", scale), name);
  EXPECT_EQ(ResourceId(BitmapVersionResourceName("Windows 10 Desktopstyle.png", 1.5F)),
            "WINDOWS_10_DESKTOPSTYLE_PNG_1_5X");
}

// Each version of the skin is linked in under "<name>@<scale>x"; the loaded
// bitmap has the versions 1.0, 1.5 and 2.0, the 2.0 one at least 381 x 749.
TEST(Skin, LinkedInAsThreeVersions) {
  LinkedResources resources(LinkedForms());
  for (const char* name :
       {"Windows 10 Desktopstyle.png@1.0x", "Windows 10 Desktopstyle.png@1.5x", "Windows 10 Desktopstyle.png@2.0x"}) {
    EXPECT_TRUE(resources.Find(name).has_value()) << name;
  }
  EXPECT_FALSE(resources.Find("Windows 10 Desktopstyle.png").has_value());
  const TMultiResBitmap skin = LinkedSkin();
  ASSERT_EQ(skin.Scales(), (std::vector<float>{1.0F, 1.5F, 2.0F}));
  EXPECT_GE(skin.Versions().back().Bitmap().Width(), 381);
  EXPECT_GE(skin.Versions().back().Bitmap().Height(), 749);
  // The versions differ: each holds only the art of its own scale.
  EXPECT_NE(skin.Versions()[0].Bitmap().Pixel(7, 260), skin.Versions()[1].Bitmap().Pixel(7, 260));
}

// Three small versions told apart by their colour.
TMultiResBitmap ThreeVersions() {
  TMultiResBitmap bmp;
  bmp.Add(2.0F, TBitmap(2, 2, 0xFF000002));
  bmp.Add(1.0F, TBitmap(1, 1, 0xFF000001));
  bmp.Add(1.5F, TBitmap(2, 2, 0xFF000015));
  return bmp;
}

TEST(MultiResBitmap, VersionNearestTheWindowScaleTiesToTheLarger) {
  const TMultiResBitmap bmp = ThreeVersions();
  ASSERT_EQ(bmp.Scales(), (std::vector<float>{1.0F, 1.5F, 2.0F}));
  const std::vector<std::pair<float, float>> cases = {
      {0.5F, 1.0F}, {1.0F, 1.0F},  {1.2F, 1.0F}, {1.25F, 1.5F}, {1.5F, 1.5F},
      {1.7F, 1.5F}, {1.75F, 2.0F}, {2.0F, 2.0F}, {2.5F, 2.0F},  {3.0F, 2.0F},
  };
  for (const auto& [window, expected] : cases) {
    const TBitmapVersion* v = bmp.Version(window);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->scale, expected) << "window scale " << window;
    EXPECT_EQ(v->Bitmap().Pixel(0, 0) & 0xFFU, expected == 1.0F ? 0x01U : expected == 1.5F ? 0x15U : 0x02U);
  }
  EXPECT_EQ(TMultiResBitmap().Version(1.0F), nullptr);
  // Adding a scale again replaces that version.
  TMultiResBitmap again = ThreeVersions();
  again.Add(1.5F, TBitmap(3, 3, 0xFF000099));
  EXPECT_EQ(again.Versions().size(), 3U);
  EXPECT_EQ(again.Version(1.5F)->Bitmap().Width(), 3);
}

TEST(MultiResBitmap, LoadingFailsWithAReason) {
  const std::vector<std::uint8_t> good = EncodePng(TBitmap(2, 2, 0xFF123456));
  const std::vector<std::uint8_t> bad = {'n', 'o', 't'};
  const LinkedResource table[] = {
      {"ok.png@1.0x", good.data(), good.size()},     {"ok.png@2.0x", good.data(), good.size()},
      {"broken.png@1.0x", good.data(), good.size()}, {"broken.png@1.5x", bad.data(), bad.size()},
      {"plain.png", good.data(), good.size()},
  };
  LinkedResources resources(table);
  TMultiResBitmap out = ThreeVersions();
  std::string error;
  ASSERT_TRUE(LoadMultiResBitmap(resources, "ok.png", out, &error)) << error;
  EXPECT_EQ(out.Scales(), (std::vector<float>{1.0F, 2.0F}));
  for (const char* name : {"broken.png", "plain.png", "missing.png"}) {
    out = ThreeVersions();
    error.clear();
    EXPECT_FALSE(LoadMultiResBitmap(resources, name, out, &error)) << name;
    EXPECT_TRUE(out.IsEmpty()) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

// A synthetic atlas: a 12 x 12 frame with a 4-pixel cap whose corners each
// have their own colour, inside a red surround that must never show.
TBitmap Atlas() {
  TBitmap atlas(20, 20, kRed);
  for (int y = 4; y < 16; ++y) {
    for (int x = 4; x < 16; ++x) {
      const bool left = x < 8, right = x >= 12, top = y < 8, bottom = y >= 12;
      TAlphaColor c = 0xFFEEEEEE;  // middle
      if (top && left)
        c = 0xFF0000AA;
      else if (top && right)
        c = 0xFF00AA00;
      else if (bottom && left)
        c = 0xFFAA00AA;
      else if (bottom && right)
        c = 0xFF00AAAA;
      else if (top || bottom || left || right)
        c = 0xFF777777;  // edges
      atlas.SetPixel(x, y, c);
    }
  }
  return atlas;
}

TEST(CanvasSlices, FrameAtFractionalScalesHasNoSeamAndNoBleeding) {
  const TBitmap atlas = Atlas();
  for (float scale : {1.25F, 1.75F}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    TBitmap bmp(120, 60, claWhite);
    TCanvas canvas(bmp, scale);
    canvas.Translate(3.3F, 2.7F);
    const TRectF unitRect{1.1F, 0.6F, 61.3F, 27.9F};
    const TRect dst = canvas.DeviceLocal(unitRect);
    canvas.DrawSlices(atlas, NineSlice({4, 4, 16, 16}, {4, 4, 4, 4}, dst, scale));  // entry scale 1.0
    const TRect abs = canvas.Device(unitRect);
    const int cap = static_cast<int>(std::lround(4 * scale));
    for (int y = 0; y < bmp.Height(); ++y) {
      for (int x = 0; x < bmp.Width(); ++x) {
        const TAlphaColor c = bmp.Pixel(x, y);
        const bool inside = x >= abs.Left && x < abs.Right && y >= abs.Top && y < abs.Bottom;
        ASSERT_NE(c, kRed) << x << "," << y;
        ASSERT_EQ(c == claWhite, !inside) << x << "," << y;  // covered exactly, no gap
      }
    }
    // Corners keep cap * scale pixels of their own colour; the middle is flat.
    EXPECT_EQ(bmp.Pixel(abs.Left, abs.Top), 0xFF0000AAU);
    EXPECT_EQ(bmp.Pixel(abs.Left + cap - 1, abs.Top + cap - 1), 0xFF0000AAU);
    EXPECT_EQ(bmp.Pixel(abs.Right - 1, abs.Bottom - 1), 0xFF00AAAAU);
    EXPECT_EQ(bmp.Pixel(abs.Right - cap, abs.Bottom - cap), 0xFF00AAAAU);
    EXPECT_EQ(bmp.Pixel(abs.Right - cap - 1, abs.Bottom - 1), 0xFF777777U);
    for (int y = abs.Top + cap; y < abs.Bottom - cap; ++y)
      for (int x = abs.Left + cap; x < abs.Right - cap; ++x) ASSERT_EQ(bmp.Pixel(x, y), 0xFFEEEEEEU) << x << "," << y;
    KeepImage(bmp, "slices_synthetic_" + std::to_string(static_cast<int>(scale * 100)));
  }
}

// The combo box frame of the real skin over 329 x 65 units: at 150 % and
// 200 % the corners are the entry's own pixels; at 125 % and 175 % the larger
// entry is drawn and every row and column of the stretched parts is even.
TEST(CanvasSlices, SkinComboFrameAtEveryScale) {
  const TMultiResBitmap skinVersions = LinkedSkin();
  ASSERT_FALSE(skinVersions.IsEmpty());
  struct Case {
    float scale, entryScale;
    TRect src;
    int cap;
  };
  const std::vector<Case> cases = {
      {1.0F, 1.0F, {4, 168, 84, 197}, 5},    {1.25F, 1.5F, {6, 252, 126, 295}, 8}, {1.5F, 1.5F, {6, 252, 126, 295}, 8},
      {1.75F, 2.0F, {8, 336, 168, 394}, 10}, {2.0F, 2.0F, {8, 336, 168, 394}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale);
    const TBitmapVersion* version = skinVersions.Version(c.scale);
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(version->scale, c.entryScale);
    const TBitmap& skin = version->Bitmap();
    TBitmap bmp(700, 150, claWhite);
    TCanvas canvas(bmp, c.scale);
    canvas.Translate(7, 9);
    const TRect dst = canvas.DeviceLocal({0, 0, 329, 65});
    const float capScale = c.scale / c.entryScale;
    canvas.DrawSlices(skin, NineSlice(c.src,
                                      {static_cast<float>(c.cap), static_cast<float>(c.cap), static_cast<float>(c.cap),
                                       static_cast<float>(c.cap)},
                                      dst, capScale));
    const TRect abs = canvas.Device({0, 0, 329, 65});
    const int k = static_cast<int>(std::lround(static_cast<float>(c.cap) * capScale));
    if (capScale == 1.0F) {
      for (int y = 0; y < k; ++y) {
        for (int x = 0; x < k; ++x) {
          const int sr = c.src.Right - k + x, sb = c.src.Bottom - k + y;
          ASSERT_EQ(bmp.Pixel(abs.Left + x, abs.Top + y),
                    BlendOver(claWhite, skin.Pixel(c.src.Left + x, c.src.Top + y)));
          ASSERT_EQ(bmp.Pixel(abs.Right - k + x, abs.Bottom - k + y), BlendOver(claWhite, skin.Pixel(sr, sb)));
        }
      }
    }
    // Stretched parts: along each row of the top and bottom edges and the
    // middle, all pixels between the corners are the same; likewise down
    // each column of the left and right edges.
    for (int y = abs.Top; y < abs.Bottom; ++y)
      for (int x = abs.Left + k + 1; x < abs.Right - k; ++x)
        ASSERT_EQ(bmp.Pixel(x, y), bmp.Pixel(abs.Left + k, y)) << "seam column at " << x << "," << y;
    for (int x = abs.Left; x < abs.Right; ++x)
      for (int y = abs.Top + k + 1; y < abs.Bottom - k; ++y)
        ASSERT_EQ(bmp.Pixel(x, y), bmp.Pixel(x, abs.Top + k)) << "seam row at " << x << "," << y;
    KeepImage(bmp, "slices_skin_combo_" + std::to_string(static_cast<int>(c.scale * 100)));
  }
}

}  // namespace

namespace {

using namespace ui;

TEST(MultiResBitmap, VersionsAreDecodedOnlyWhenTheirPixelsAreAskedFor) {
  TBitmap small(3, 2, 0xFF000001);
  small.SetPixel(2, 1, 0x80FF0000);
  const std::vector<std::uint8_t> one = EncodePng(small);
  const std::vector<std::uint8_t> two = EncodePng(TBitmap(6, 4, 0xFF000002));
  // Right header, damaged data after it: cut four bytes into the first
  // image data chunk, so that every reader of the header has seen all the
  // chunks it reads before the pixels.
  std::vector<std::uint8_t> damaged = EncodePng(TBitmap(9, 6, 0xFF000003));
  const std::array<std::uint8_t, 4> idat = {'I', 'D', 'A', 'T'};
  const auto data = std::search(damaged.begin(), damaged.end(), idat.begin(), idat.end());
  ASSERT_NE(data, damaged.end());
  damaged.resize(static_cast<std::size_t>(data - damaged.begin()) + idat.size() + 4);
  const LinkedResource table[] = {
      {"v.png@1.0x", one.data(), one.size()},
      {"v.png@2.0x", two.data(), two.size()},
      {"v.png@3.0x", damaged.data(), damaged.size()},
  };
  LinkedResources resources(table);
  TMultiResBitmap out;
  std::string error;
  ASSERT_TRUE(LoadMultiResBitmap(resources, "v.png", out, &error)) << error;
  ASSERT_EQ(out.Versions().size(), 3U);
  const std::vector<std::pair<int, int>> sizes = {{3, 2}, {6, 4}, {9, 6}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(out.Versions()[i].Decoded()) << i;
    EXPECT_EQ(out.Versions()[i].Width(), sizes[i].first) << i;
    EXPECT_EQ(out.Versions()[i].Height(), sizes[i].second) << i;
  }
  const TBitmap& pixels = out.Version(1.0F)->Bitmap();
  EXPECT_TRUE(out.Versions()[0].Decoded());
  EXPECT_FALSE(out.Versions()[1].Decoded());
  ASSERT_EQ(pixels.Width(), 3);
  ASSERT_EQ(pixels.Height(), 2);
  EXPECT_EQ(pixels.Pixel(0, 0), 0xFF000001U);
  EXPECT_EQ(pixels.Pixel(2, 1), 0x80FF0000U);
  EXPECT_EQ(&out.Version(1.0F)->Bitmap(), &pixels);  // decoded once
  EXPECT_EQ(out.Version(2.0F)->Bitmap().Pixel(5, 3), 0xFF000002U);
  // The damaged version fails when drawn, and says why.
  const TBitmapVersion& broken = *out.Version(3.0F);
  EXPECT_TRUE(broken.Bitmap().IsEmpty());
  EXPECT_FALSE(broken.DecodeError().empty());
  EXPECT_EQ(broken.Width(), 9);
}

}  // namespace

// Empty rows share one row of memory; every pixel reads as before, and a
// write gives the rows their own memory again without touching the others.
// A bitmap made so straight from a decoder's R, G, B, A bytes is the same.
TEST(Bitmap, EmptyRowsSharedReadTheSame) {
  struct Case {
    const char* name;
    std::vector<int> drawnRows;  // the others are all zero
    bool shares;
  };
  const std::vector<Case> cases = {
      {"middle drawn", {3, 4, 9}, true},
      {"first and last drawn", {0, 11}, true},
      {"nothing drawn", {}, true},
      {"all but one drawn", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},  // nothing to gain
  };
  for (const Case& c : cases) {
    TBitmap bmp(5, 12, 0);
    for (int y : c.drawnRows) {
      for (int x = 0; x < 5; ++x)
        bmp.SetPixel(x, y, 0x01000000U * static_cast<unsigned>(y + 1) + static_cast<unsigned>(x));
    }
    // A transparent pixel that keeps a colour is drawn, not empty.
    if (c.drawnRows.empty()) bmp.SetPixel(0, 0, 0x00FFFFFF);
    const TBitmap before = bmp;
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 5; ++x) {
        const std::uint32_t p = before.Pixel(x, y);
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                 static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
      }
    }
    TBitmap direct;
    direct.AssignRgbaSharingEmptyRows(5, 12, rgba.data());
    bmp.ShareEmptyRows();
    EXPECT_EQ(bmp.SharesEmptyRows(), c.shares) << c.name;
    EXPECT_EQ(direct.SharesEmptyRows(), c.shares) << c.name;
    EXPECT_EQ(direct.StoredPixels(), bmp.StoredPixels()) << c.name;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 5; ++x) ASSERT_EQ(direct.Pixel(x, y), before.Pixel(x, y)) << c.name << " " << x << "," << y;
    }
    const std::size_t drawn = c.drawnRows.empty() ? 1 : c.drawnRows.size();
    if (c.shares) {
      EXPECT_EQ(bmp.StoredPixels(), 5 * (drawn + 1)) << c.name;
    }
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 5; ++x) ASSERT_EQ(bmp.Pixel(x, y), before.Pixel(x, y)) << c.name << " " << x << "," << y;
    }
    // Writing into an empty row changes that pixel only.
    bmp.SetPixel(2, 7, 0xFF123456);
    EXPECT_FALSE(bmp.SharesEmptyRows());
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 5; ++x) {
        ASSERT_EQ(bmp.Pixel(x, y), x == 2 && y == 7 ? 0xFF123456U : before.Pixel(x, y))
            << c.name << " " << x << "," << y;
      }
    }
  }
}

TEST(Skin, DecodedVersionsKeepOnlyTheirDrawnRows) {
  const TMultiResBitmap skin = LinkedSkin();
  for (const TBitmapVersion& v : skin.Versions()) {
    const TBitmap& b = v.Bitmap();
    EXPECT_TRUE(b.SharesEmptyRows()) << v.scale;
    EXPECT_LT(b.StoredPixels(), static_cast<std::size_t>(b.Width()) * b.Height() * 3 / 4) << v.scale;
    // Equal drawn rows, wherever they are, share one row of pixels; every
    // distinct drawn row has pixels of its own.
    const auto w = static_cast<std::size_t>(b.Width());
    std::vector<const std::uint32_t*> distinct;
    for (int y = 0; y < b.Height(); ++y) {
      const std::uint32_t* row = b.Row(y);
      if (std::all_of(row, row + w, [](std::uint32_t p) { return p == 0; })) continue;
      const auto same = std::find_if(distinct.begin(), distinct.end(),
                                     [&](const std::uint32_t* d) { return std::equal(row, row + w, d); });
      if (same == distinct.end()) {
        distinct.push_back(row);
      } else {
        EXPECT_EQ(row, *same) << v.scale << " row " << y;
      }
    }
    const std::size_t kept = distinct.size() + 1;  // and the empty row
    EXPECT_EQ(b.StoredPixels(), kept * w) << v.scale;
  }
}
