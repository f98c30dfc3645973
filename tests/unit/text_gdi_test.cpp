// The GDI text engine (Windows only): grey-level glyph masks cached per font
// and character, decorations from the font's metrics, the style record
// reaching the font, fixed-pitch fallback and sizes that follow the scale.
#include "ui/win32/text_gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

using namespace ui;
using ui::win32::GdiTextEngine;

// Only the Underline bit is set, yet the decoration test also reads strikeOut, so Layout has to
// fill both metrics whatever the style asks for. Tests that need another face or weight copy this
// record and change single fields.
TFont Mono(float size = 56) { return TFont{"Consolas", size, static_cast<unsigned>(TFontStyle::Underline), 4, 0, 4}; }

// Adds up the coverage of every placed glyph, so a mask shared by several places counts once per
// place: "llll" counts the mask of "l" four times.
long Ink(const TTextLine& line) {
  long sum = 0;
  for (const TPlacedGlyph& g : line.glyphs) {
    // The long start value makes accumulate add in long rather than in bytes, and passing the
    // running sum in carries it from glyph to glyph.
    sum = std::accumulate(g.mask->coverage.begin(), g.mask->coverage.end(), sum);
  }
  return sum;
}

TEST(GdiText, GlyphsAreGreyLevelMasksCachedPerFontAndCharacter) {
  GdiTextEngine engine;
  const TTextLine a = engine.Layout("ListBoxItem1", Mono(), 1);
  ASSERT_EQ(a.glyphs.size(), 12U);
  // Both flags gather over the whole line, since a single glyph need not show both kinds of pixel.
  // Levels stored as they come would stop at 64 and leave full false.
  bool partial = false;
  bool full = false;
  for (const TPlacedGlyph& g : a.glyphs) {
    for (std::uint8_t v : g.mask->coverage) {
      partial = partial || (v > 0 && v < 255);
      full = full || v == 255;
    }
  }
  EXPECT_TRUE(partial) << "anti-aliased edges";
  EXPECT_TRUE(full) << "solid cores (64 of 64 levels is 255)";
  // The two "t"s of the line share one cached mask, and so does a second layout.
  EXPECT_EQ(a.glyphs[3].mask, a.glyphs[8].mask);
  // A different text with the same font shows that masks are kept per character and not per line
  // of text. The comparison is of the mask handles, so an equal copy would not pass.
  const TTextLine b = engine.Layout("t", Mono(), 1);
  EXPECT_EQ(b.glyphs.at(0).mask, a.glyphs[3].mask);
}

TEST(GdiText, AFixedPitchFamilyStaysFixedPitch) {
  GdiTextEngine engine;
  // The second name stands for a family that is not installed: the substitute must still be fixed
  // pitch. "iiii" and "WWWW" differ widely in width in a proportional font.
  for (const char* family : {"Consolas", "No Such Mono Family"}) {
    TFont f = Mono();
    f.Family = family;
    EXPECT_EQ(engine.Measure("iiii", f, 1).width, engine.Measure("WWWW", f, 1).width) << family;
  }
}

TEST(GdiText, DecorationsComeFromTheFontBelowAndThroughTheBaseline) {
  GdiTextEngine engine;
  // The fractional scale is here because offsets and thickness have to stay in order after
  // rounding too, not just at whole multiples.
  for (float scale : {1.0F, 1.5F, 2.0F}) {
    const TTextLine line = engine.Layout("ListBoxItem1", Mono(), scale);
    EXPECT_GE(line.underline.thickness, 1);
    EXPECT_GE(line.underline.offset, line.ascent) << "below the baseline at " << scale;
    // The extra 1 lets the underline's lower edge pass the line's height by one pixel.
    EXPECT_LE(line.underline.offset + line.underline.thickness, line.height + 1) << scale;
    EXPECT_LT(line.strikeOut.offset, line.ascent) << "above the baseline at " << scale;
    EXPECT_GT(line.strikeOut.offset, 0) << scale;
  }
}

TEST(GdiText, SizesFollowTheScaleAndTheRecordReachesTheFont) {
  GdiTextEngine engine;
  const TTextLine one = engine.Layout("ListBoxItem1", Mono(), 1);
  const TTextLine two = engine.Layout("ListBoxItem1", Mono(), 2);
  // The cast keeps the division from being done in whole numbers. The tolerance of 0.1 is there
  // because metrics rounded at each scale need not double exactly.
  EXPECT_NEAR(static_cast<double>(two.height) / one.height, 2.0, 0.1);
  EXPECT_NEAR(static_cast<double>(two.width) / one.width, 2.0, 0.1);
  // Each variant below is a copy of this record with one field changed, so a difference in ink or
  // width can only come from that field.
  TFont regular = Mono();
  regular.Family = "Arial";
  TFont bold = regular;
  bold.Weight = 9;
  EXPECT_GT(Ink(engine.Layout("llll", bold, 1)), Ink(engine.Layout("llll", regular, 1))) << "weight";
  TFont wide = regular;
  wide.Stretch = 8;
  TFont narrow = regular;
  narrow.Stretch = 0;
  EXPECT_GT(engine.Measure("MMMM", wide, 1).width, engine.Measure("MMMM", regular, 1).width) << "stretch";
  EXPECT_LT(engine.Measure("MMMM", narrow, 1).width, engine.Measure("MMMM", regular, 1).width) << "stretch";
  engine.Clear();
  // Only the height saved in two is read after the clear, not the masks that the earlier lines
  // refer to.
  EXPECT_EQ(engine.Layout("ListBoxItem1", Mono(), 2).height, two.height) << "made again after a clear";
}

}  // namespace
