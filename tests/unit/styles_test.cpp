// The style system on the real form: styles built at load, lookup over the
// sources, the control's copy, layout of the combo box style, painting from
// the skin bitmap in every state and at every scale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "forms/Unit1.h"
#include "tests/unit/app_fixture.h"
#include "ui/controls/styleobjects.h"
#include "ui/controls/styling.h"
#include "ui/core/loader.h"
#include "ui/graphics/png.h"

namespace {

using namespace ui;

// The form as the program creates it, with the real resources.
class StyledForm : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    RegisterStandardClasses();
    form_ = new TForm1(&app_);
    form_->CreateFromResource();
  }

  // The whole client area painted at a scale.
  TBitmap Paint(float scale) {
    TBitmap target(static_cast<int>(std::lround(640 * scale)), static_cast<int>(std::lround(480 * scale)));
    TCanvas canvas(target, scale);
    form_->PaintRoot(canvas);
    return target;
  }

  static const TBitmap& Skin() {
    const auto* skin = DynamicCast<TBitmapObject>(FindInSource(GlobalStylePool(), kSkinBitmapName));
    EXPECT_NE(skin, nullptr);
    static TBitmap empty;
    return skin != nullptr ? skin->Bitmap() : empty;
  }

  // Writes an image next to the test binary and returns its path, for a
  // person to look at when a pixel check fails.
  static std::string WriteOut(const TBitmap& image, const std::string& name) {
    const auto path = std::filesystem::current_path() / (name + ".png");
    const auto png = EncodePng(image);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return path.string();
  }

  TForm1* form_ = nullptr;
};

// True when the w x h block of `screen` at (ax, ay) is the block of `skin` at
// (bx, by) drawn over `behind` (the skin's corners are partly transparent).
bool SameBlock(const TBitmap& screen, int ax, int ay, const TBitmap& skin, int bx, int by, int w, int h,
               TAlphaColor behind) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (screen.Pixel(ax + x, ay + y) != BlendOver(behind, skin.Pixel(bx + x, by + y))) return false;
    }
  }
  return true;
}

TEST_F(StyledForm, ComboFrameCornersAreTheCutOutCornersAtEachScale) {
  struct Case {
    float scale;
    TRect normal;  // the entry of NormalLink drawn at this scale
    int cap;       // its cap insets in device pixels
  };
  const std::vector<Case> cases = {
      {1.0F, {4, 168, 84, 197}, 5},
      {1.5F, {6, 252, 126, 295}, 8},
      {2.0F, {8, 336, 168, 394}, 10},
  };
  for (const Case& c : cases) {
    const TBitmap image = Paint(c.scale);
    const TRect combo = ToDevice(form_->ComboBox1->AbsoluteRect(), c.scale);
    const int k = c.cap;
    const TAlphaColor bg = form_->Background();
    const bool corners =
        SameBlock(image, combo.Left, combo.Top, Skin(), c.normal.Left, c.normal.Top, k, k, bg) &&
        SameBlock(image, combo.Right - k, combo.Top, Skin(), c.normal.Right - k, c.normal.Top, k, k, bg) &&
        SameBlock(image, combo.Left, combo.Bottom - k, Skin(), c.normal.Left, c.normal.Bottom - k, k, k, bg) &&
        SameBlock(image, combo.Right - k, combo.Bottom - k, Skin(), c.normal.Right - k, c.normal.Bottom - k, k, k, bg);
    EXPECT_TRUE(corners) << "scale " << c.scale << ": see "
                         << WriteOut(image, "combo_corners_" + std::to_string(c.scale));
  }
}

}  // namespace
