// PNG decoding and encoding, resource names, and nine-sliced images drawn by
// the canvas at fractional scales. Pixel tests write the image they drew (as
// PNG, path printed) when they fail, or always when TRYOUT_WRITE_TEST_IMAGES
// is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/unit/test_support.h"
#include "ui/graphics/canvas.h"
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

TBitmap LinkedSkin() {
  LinkedResources resources(LinkedForms());
  const auto bytes = resources.Find("Windows 10 Desktopstyle.png");
  TBitmap skin;
  if (!bytes) return skin;
  std::string error;
  EXPECT_TRUE(DecodePng(bytes->data(), bytes->size(), skin, &error)) << error;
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

TEST(Resources, ExecutableResourceIds) {
  EXPECT_EQ(ResourceId("Windows 10 Desktopstyle.png"), "WINDOWS_10_DESKTOPSTYLE_PNG");
  EXPECT_EQ(ResourceId("TFORM1"), "TFORM1");
  EXPECT_EQ(ResourceId("a-b"), "A_B");
}

TEST(Skin, LinkedInUnderItsFileName) {
  const TBitmap skin = LinkedSkin();
  EXPECT_GE(skin.Width(), 381);
  EXPECT_GE(skin.Height(), 749);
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
  const TBitmap skin = LinkedSkin();
  ASSERT_FALSE(skin.IsEmpty());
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
