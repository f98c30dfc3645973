// The Unix text engine with the fonts installed on the machine (DejaVu,
// Liberation, Inconsolata: dev.sh installs them).
#include "ui/freetype/text_freetype.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ui/graphics/canvas.h"
#include "ui/graphics/png.h"
#include "ui/graphics/textcache.h"

namespace ui::freetype {
namespace {

// Checks the FreeType text engine from font choice through shaping, glyph masks and caching to
// pixels drawn by a canvas. Describe tells which face a font request ends up with, Layout gives
// placed masks and bar positions, and Measure has to agree with Layout. Many expectations name
// exact font files, so they hold only where those fonts are installed. Tests on the fixture get a
// fresh engine each, while the cache, fallback and canvas tests build their own because they need
// other options or lifetimes.
constexpr TAlphaColor kBlue = 0xFF0000FFU;

// Weight, slant and stretch keep TFont's defaults; tests that need others set them on the result.
TFont Font(const std::string& family, float size, unsigned style = 0) {
  TFont f;
  f.Family = family;
  f.Size = size;
  f.Style = style;
  return f;
}

// Font takes its style as plain bits, so the enum values are cast once here and can then be
// combined, as in kBold | kItalic.
constexpr auto kBold = static_cast<unsigned>(TFontStyle::Bold);
constexpr auto kItalic = static_cast<unsigned>(TFontStyle::Italic);
constexpr auto kUnderline = static_cast<unsigned>(TFontStyle::Underline);
constexpr auto kStrikeOut = static_cast<unsigned>(TFontStyle::StrikeOut);

// Dropping the folder keeps the expected names independent of where the fonts are installed.
std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Every glyph's mask is whole, and lies within the line's box (marks and
// slanted glyphs may reach a pixel or two beyond the advance).
void ExpectWellFormed(const TTextLine& line, const std::string& what) {
  for (const TPlacedGlyph& g : line.glyphs) {
    // A failed ASSERT leaves only this helper, not the test that called it. It still keeps the
    // lines below from following a null mask.
    ASSERT_TRUE(g.mask) << what;
    EXPECT_GT(g.mask->width, 0) << what;
    EXPECT_GT(g.mask->height, 0) << what;
    // Coverage holds one byte per pixel with no padding between rows. The cast widens the product
    // before it is multiplied.
    EXPECT_EQ(g.mask->coverage.size(), static_cast<std::size_t>(g.mask->width) * g.mask->height) << what;
  }
  EXPECT_GE(line.height, 1) << what;
  EXPECT_GE(line.ascent, 1) << what;
  EXPECT_LE(line.ascent, line.height) << what;
  // Both bars are checked whatever the font's style, so a line must carry usable bar positions
  // even when neither is drawn. Offsets count down from the top of the line box: a bar at 14 with
  // thickness 2 needs a height of at least 16.
  for (const TTextDecoration& d : {line.underline, line.strikeOut}) {
    EXPECT_GE(d.thickness, 1) << what;
    EXPECT_GE(d.offset, 0) << what;
    EXPECT_LE(d.offset + d.thickness, line.height) << what;
  }
}

// GoogleTest builds a new fixture object for each test, so the glyph cache starts empty. The exact
// counts in the cache test depend on that.
class FreeTypeText : public ::testing::Test {
 protected:
  FreeTypeTextEngine engine;
  float Width(const std::string& text, const TFont& font, float scale = 1) {
    return engine.Measure(text, font, scale).width;
  }
};

// Family, style bits, weight and stretch together pick the face. Bold can be asked for by the
// style bit or by the weight, and both must reach the same file. A synthetic style is expected
// only where the family has no face of its own for it.
TEST_F(FreeTypeText, FamiliesAndStylesFindTheirOwnFaces) {
  struct Case {
    std::string family;
    unsigned style;
    std::uint32_t weight;
    std::uint32_t stretch;
    std::string family_used;
    std::string file;
    bool synthetic_bold;
    bool synthetic_italic;
  };
  // Weight 4 and stretch 4 are the normal values in this table. The lower-case row shows that
  // family names match without regard to case, while the result carries the font's own spelling.
  const std::vector<Case> cases = {
      {"DejaVu Sans", 0, 4, 4, "DejaVu Sans", "DejaVuSans.ttf", false, false},
      {"dejavu sans", kBold, 4, 4, "DejaVu Sans", "DejaVuSans-Bold.ttf", false, false},
      {"DejaVu Sans", 0, 7, 4, "DejaVu Sans", "DejaVuSans-Bold.ttf", false, false},  // weight Bold
      {"DejaVu Sans", kItalic, 4, 4, "DejaVu Sans", "DejaVuSans-Oblique.ttf", false, false},
      {"DejaVu Sans", kBold | kItalic, 4, 4, "DejaVu Sans", "DejaVuSans-BoldOblique.ttf", false, false},
      {"DejaVu Sans", 0, 1, 4, "DejaVu Sans", "DejaVuSans-ExtraLight.ttf", false, false},
      {"DejaVu Sans", 0, 4, 2, "DejaVu Sans", "DejaVuSansCondensed.ttf", false, false},  // Condensed
      {"Liberation Serif", kItalic, 4, 4, "Liberation Serif", "LiberationSerif-Italic.ttf", false, false},
      // Inconsolata has one face: bold and italic are made from it.
      {"Inconsolata", kBold, 4, 4, "Inconsolata", "Inconsolata.otf", true, false},
      {"Inconsolata", kItalic, 4, 4, "Inconsolata", "Inconsolata.otf", false, true},
      // Fixed-pitch families that are not installed.
      {"Consolas", 0, 4, 4, "Inconsolata", "Inconsolata.otf", false, false},
      {"Courier New", 0, 4, 4, "Liberation Mono", "LiberationMono-Regular.ttf", false, false},  // metric twin
      {"Some Code Font", 0, 4, 4, "Inconsolata", "Inconsolata.otf", false, false},
  };
  for (const Case& c : cases) {
    TFont f = Font(c.family, 12, c.style);
    f.Weight = c.weight;
    f.Stretch = c.stretch;
    const TFaceInfo info = engine.Describe(f, 1);
    const std::string what = c.family + " style " + std::to_string(c.style) + " weight " + std::to_string(c.weight);
    EXPECT_EQ(info.family, c.family_used) << what;
    EXPECT_EQ(FileName(info.file), c.file) << what;
    EXPECT_EQ(info.syntheticBold, c.synthetic_bold) << what;
    EXPECT_EQ(info.syntheticItalic, c.synthetic_italic) << what;
    // Size 12 at scale 1 is 12 pixels, whichever face was chosen.
    EXPECT_EQ(info.pixelSize, 12) << what;
  }
}

TEST_F(FreeTypeText, AMissingProportionalFamilyTakesFontconfigsSubstitute) {
  // Which family stands in depends on the machine's font configuration, so the test asks only that
  // there is one, that it is proportional and that it has width.
  const TFaceInfo info = engine.Describe(Font("Segoe UI", 12), 1);
  EXPECT_FALSE(info.family.empty());
  EXPECT_FALSE(info.fixedPitch) << info.family;
  EXPECT_GT(Width("Button1", Font("Segoe UI", 12)), 0);
}

TEST_F(FreeTypeText, AFixedPitchRequestGetsEqualAdvances) {
  for (const char* family : {"Consolas", "Courier New", "Inconsolata", "DejaVu Sans Mono"}) {
    const TFont f = Font(family, 16);
    EXPECT_TRUE(engine.Describe(f, 1).fixedPitch) << family;
    // Widths are whole pixels held in a float, so the comparisons below can be exact. The two
    // longer strings, of 10 and 12 characters, also show that neither kerning nor ligatures
    // disturb the pitch.
    const float one = Width("i", f);
    EXPECT_GT(one, 0) << family;
    for (const char* text : {"W", "m", ".", "1", "_"}) EXPECT_EQ(Width(text, f), one) << family << " " << text;
    EXPECT_EQ(Width("iiiiiiiiii", f), 10 * one) << family;
    EXPECT_EQ(Width("ListBoxItem1", f), 12 * one) << family;
  }
}

TEST_F(FreeTypeText, WidthsGrowWithTheText) {
  const TFont f = Font("DejaVu Sans", 12);
  float last = 0;
  // Each string extends the one before it. The empty one comes first, and as its width may equal
  // the starting 0, the strict comparison is left to the others.
  for (const char* text : {"", "B", "Bu", "But", "Butto", "Button", "Button1", "Button1 and more"}) {
    const float w = Width(text, f);
    EXPECT_GE(w, last) << text;
    if (*text != '\0') {
      EXPECT_GT(w, last) << text;
    }
    last = w;
  }
}

TEST_F(FreeTypeText, KerningPairsSitCloser) {
  for (const char* family : {"DejaVu Sans", "Liberation Sans"}) {
    // A large size is needed: widths are whole pixels, so a kerning shift has to come to at least
    // one pixel before the pair measures narrower than its two letters apart.
    const TFont f = Font(family, 32);
    EXPECT_LT(Width("AV", f), Width("A", f) + Width("V", f)) << family;
    EXPECT_LT(Width("To", f), Width("T", f) + Width("o", f)) << family;
  }
}

// Glyphs here are those with ink, so a space adds to the width but not to the count. The last
// check compares the masks as pointers: both spellings of é must lead to the same cached glyph,
// not just to equal pixels.
TEST_F(FreeTypeText, LigaturesAndCombiningMarksShapeToFewerGlyphs) {
  const TFont f = Font("DejaVu Sans", 24);
  struct Case {
    std::string text;
    std::size_t glyphs;
  };
  const std::vector<Case> cases = {
      {"e\xCC\x81", 1},         // e + combining acute: the precomposed glyph
      {"\xC3\xA9", 1},          // é itself
      {"ffi", 1},               // one ligature glyph
      {"f i", 2},               // a space between: no ligature, and the space has no ink
      {"\xF0\x9F\x98\x80", 1},  // U+1F600, beyond the 16-bit plane
  };
  for (const Case& c : cases) {
    const TTextLine line = engine.Layout(c.text, f, 1);
    EXPECT_EQ(line.glyphs.size(), c.glyphs) << c.text;
    ExpectWellFormed(line, c.text);
  }
  // The precomposed and the combined spelling draw the same.
  EXPECT_EQ(engine.Layout("e\xCC\x81", f, 1).glyphs[0].mask, engine.Layout("\xC3\xA9", f, 1).glyphs[0].mask);
}

TEST_F(FreeTypeText, CharactersTheFaceLacksComeFromAnotherFace) {
  const TFont f = Font("DejaVu Sans", 24);
  const std::string boldA = "\xF0\x9D\x90\x80";  // U+1D400: in DejaVu Serif, not in DejaVu Sans
  const std::string none = "\xF4\x8F\xBF\xBD";   // U+10FFFD, private use: in no face
  // The outer letters come from the requested face and the middle one from another, which tests
  // that runs from different faces are joined in the right order.
  const TTextLine line = engine.Layout("A" + boldA + "A", f, 1);
  const TTextLine missing = engine.Layout(none, f, 1);
  ASSERT_EQ(line.glyphs.size(), 3U);
  ASSERT_EQ(missing.glyphs.size(), 1U);  // the face's missing-glyph box
  ExpectWellFormed(line, "fallback");
  const TAlphaMask& drawn = *line.glyphs[1].mask;
  const TAlphaMask& box = *missing.glyphs[0].mask;
  // The masks are compared by content, since different pointers would not rule out that the
  // fallback had drawn the same missing-glyph box.
  EXPECT_FALSE(drawn.width == box.width && drawn.height == box.height && drawn.coverage == box.coverage);
  // Both letters A share one mask, so switching to another face and back returns to the same sized
  // face.
  EXPECT_EQ(line.glyphs[0].mask, line.glyphs[2].mask);
  EXPECT_LT(line.glyphs[0].x, line.glyphs[1].x);
  EXPECT_LT(line.glyphs[1].x, line.glyphs[2].x);
  // Measure has to find the same fallback face as Layout; otherwise the two widths would drift
  // apart.
  EXPECT_EQ(static_cast<float>(line.width), Width("A" + boldA + "A", f));
  EXPECT_GT(Width("A" + boldA + "A", f), Width("AA", f));
}

TEST_F(FreeTypeText, BarsLieInTheLineBoxAndGrowWithTheSize) {
  for (const char* family : {"DejaVu Sans", "Liberation Sans", "Inconsolata", "Consolas"}) {
    // Started anew for each family, so sizes are compared only within one family. After the loop
    // it holds the line at size 112.
    TTextLine last;
    for (const float size : {6.0F, 9.0F, 12.0F, 24.0F, 56.0F, 112.0F}) {
      const TTextLine line = engine.Layout("Button1", Font(family, size), 1);
      const std::string what = std::string(family) + " at " + std::to_string(size);
      ExpectWellFormed(line, what);
      // The ascent is the distance from the top of the box to the baseline, so an offset at or
      // past it lies below the baseline.
      EXPECT_GE(line.underline.offset, line.ascent) << what;                             // below the baseline
      EXPECT_LT(line.strikeOut.offset + line.strikeOut.thickness, line.ascent) << what;  // above it
      // Neighbouring sizes may round to the same thickness, so equality is allowed here. Strict
      // growth is asked only between sizes 12 and 112, after the loop.
      EXPECT_GE(line.underline.thickness, last.underline.thickness) << what;
      EXPECT_GE(line.strikeOut.offset, last.strikeOut.offset) << what;
      last = line;
    }
    const TTextLine small = engine.Layout("Button1", Font(family, 12), 1);
    EXPECT_GT(last.underline.thickness, small.underline.thickness) << family;
    EXPECT_GT(last.strikeOut.thickness, small.strikeOut.thickness) << family;
    // Subtracting the ascent leaves the underline's distance below the baseline, which must grow
    // by itself and not just because the line is taller.
    EXPECT_GT(last.underline.offset - last.ascent, small.underline.offset - small.ascent) << family;
  }
}

TEST_F(FreeTypeText, MasksAreGreyLevelsPlacedInTheLine) {
  const TTextLine line = engine.Layout("Button1", Font("DejaVu Sans", 16), 1);
  ASSERT_EQ(line.glyphs.size(), 7U);
  ExpectWellFormed(line, "Button1");
  int full = 0;
  int partial = 0;
  // Starts at -1 so that a first glyph at x 0 passes the strict comparison.
  int lastX = -1;
  for (const TPlacedGlyph& g : line.glyphs) {
    EXPECT_GT(g.x, lastX);  // left to right
    lastX = g.x;
    EXPECT_GE(g.x, 0);
    // One pixel of ink beyond the advance is allowed on the right; the other three edges are
    // strict.
    EXPECT_LE(g.x + g.mask->width, line.width + 1);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.y + g.mask->height, line.height);
    for (const std::uint8_t v : g.mask->coverage) {
      // Counts solid pixels and those from 1 to 254 separately. Finding both shows that the masks
      // are antialiased: black-and-white rendering would leave the partial count at 0.
      full += v == 255 ? 1 : 0;
      partial += v > 0 && v < 255 ? 1 : 0;
    }
  }
  EXPECT_GT(full, 0);
  EXPECT_GT(partial, 0);
  EXPECT_EQ(static_cast<float>(line.width), engine.Measure("Button1", Font("DejaVu Sans", 16), 1).width);
}

TEST_F(FreeTypeText, TheWindowScaleMultipliesTheSize) {
  const TFont f = Font("DejaVu Sans", 16);
  // 16 × 1.5 = 24 and 16 × 2 = 32: the scale goes into the pixel size before rendering, and
  // finished glyphs are not stretched.
  EXPECT_EQ(engine.Describe(f, 1.5F).pixelSize, 24);
  EXPECT_EQ(engine.Describe(f, 2).pixelSize, 32);
  for (const char* text : {"Button1", "ListBoxItem1", "123"}) {
    const float one = Width(text, f, 1);
    const float two = Width(text, f, 2);
    // Hinted advances are whole pixels, so small sizes run a little wide.
    EXPECT_NEAR(two / one, 2.0, 0.1) << text;
    // Size 16 at scale 2 and size 32 at scale 1 both come to 32 pixels, so these widths must be
    // equal, without the tolerance used for the ratios.
    EXPECT_EQ(two, Width(text, Font("DejaVu Sans", 32), 1)) << text;
    EXPECT_NEAR(engine.Measure(text, f, 2).height / engine.Measure(text, f, 1).height, 2.0, 0.12) << text;
  }
}

TEST_F(FreeTypeText, SyntheticStylesChangeTheInk) {
  const TTextLine plain = engine.Layout("I", Font("Inconsolata", 32), 1);
  const TTextLine bold = engine.Layout("I", Font("Inconsolata", 32, kBold), 1);
  const TTextLine italic = engine.Layout("I", Font("Inconsolata", 32, kItalic), 1);
  ASSERT_EQ(plain.glyphs.size(), 1U);
  ASSERT_EQ(bold.glyphs.size(), 1U);
  ASSERT_EQ(italic.glyphs.size(), 1U);
  // Sums the coverage of the first glyph, so heavier strokes count even when the mask's box keeps
  // its size. The glyph counts are asserted beforehand because this reads glyphs[0].
  auto ink = [](const TTextLine& l) {
    long sum = 0;
    for (const std::uint8_t v : l.glyphs[0].mask->coverage) sum += v;
    return sum;
  };
  // Bold has to add more than a quarter: a plain sum of 1000 needs a bold one above 1250. A stray
  // edge pixel is not enough.
  EXPECT_GT(ink(bold), ink(plain) * 5 / 4);
  EXPECT_GT(italic.glyphs[0].mask->width, plain.glyphs[0].mask->width);  // slanted: wider box
  // Equality is accepted, since thicker strokes need not widen the advance.
  EXPECT_GE(bold.width, plain.width);
}

TEST_F(FreeTypeText, GlyphsAreRenderedOncePerFaceSizeAndGlyph) {
  const TFont f = Font("DejaVu Sans", 20);
  const TTextLine first = engine.Layout("Button1", f, 1);
  const std::size_t cached = engine.CachedGlyphs();
  // "Button1" has seven characters but six different glyphs: B, u, t, o, n and 1.
  EXPECT_EQ(cached, 6U);  // "t" twice
  const TTextLine again = engine.Layout("Button1", f, 1);
  const TTextLine other = engine.Layout("ton", f, 1);
  EXPECT_EQ(engine.CachedGlyphs(), cached);
  ASSERT_EQ(first.glyphs.size(), again.glyphs.size());
  // Equal pointers show that the second layout reused the cached masks instead of rendering equal
  // ones.
  for (std::size_t i = 0; i < first.glyphs.size(); ++i) EXPECT_EQ(first.glyphs[i].mask, again.glyphs[i].mask) << i;
  // Index 2 is the first "t" of "Button1". A different text with the same face and size shares its
  // mask, so the cache goes by glyph and not by string.
  EXPECT_EQ(other.glyphs[0].mask, first.glyphs[2].mask);  // "t"
  // Another size is another face: its own glyphs.
  const TTextLine larger = engine.Layout("Button1", f, 2);
  // Scale 2 makes 40 pixels out of 20, so the same six glyphs are stored a second time: 12 in all.
  EXPECT_EQ(engine.CachedGlyphs(), 2 * cached);
  EXPECT_NE(larger.glyphs[0].mask, first.glyphs[0].mask);
  // Clear must bring the byte count back to 0 along with the glyph count, or the bound on the
  // cache would be reckoned from a wrong total.
  engine.Clear();
  EXPECT_EQ(engine.CachedGlyphs(), 0U);
  EXPECT_EQ(engine.CachedGlyphBytes(), 0U);
}

TEST(FreeTypeTextCache, StaysWithinItsBoundAndKeepsLinesWhole) {
  TEngineOptions options;
  // Both limits are kept small on purpose: 16 KiB for masks and two sized faces, against twelve
  // combinations of family and size below, so entries have to be dropped during the loop.
  options.glyphCacheBytes = std::size_t{16} * 1024;
  options.sizedFaces = 2;
  FreeTypeTextEngine engine(options);
  std::vector<TTextLine> lines;
  for (int i = 0; i < 12; ++i) {
    // Three families take turns while the size climbs from 20 to 64 in steps of 4, so no face and
    // size comes up twice in the loop.
    const TFont f = Font(i % 3 == 0 ? "DejaVu Sans" : (i % 3 == 1 ? "Liberation Serif" : "Inconsolata"),
                         static_cast<float>(20 + 4 * i));
    lines.push_back(engine.Layout("The quick brown fox jumps over the lazy dog 0123456789", f, 1));
    // Checked after every layout, because a check at the end would miss a bound exceeded for a
    // while in between.
    EXPECT_LE(engine.CachedGlyphBytes(), options.glyphCacheBytes) << i;
  }
  // Guards against meeting the bound by caching nothing at all.
  EXPECT_GT(engine.CachedGlyphs(), 0U);
  // Lines laid out before keep their masks.
  for (const TTextLine& line : lines) ExpectWellFormed(line, "kept line");
  // The first line's glyphs went: laid out again, they are rendered again, alike.
  const TTextLine again =
      engine.Layout("The quick brown fox jumps over the lazy dog 0123456789", Font("DejaVu Sans", 20), 1);
  ASSERT_EQ(again.glyphs.size(), lines[0].glyphs.size());
  // The old line still holds its mask, so that memory cannot be reused for the new one. Different
  // pointers therefore do mean a second rendering.
  EXPECT_NE(again.glyphs[0].mask, lines[0].glyphs[0].mask);
  for (std::size_t i = 0; i < again.glyphs.size(); ++i) {
    // Dropping glyphs may cost time but must not change the picture: coverage and positions have
    // to come out the same.
    EXPECT_EQ(again.glyphs[i].mask->coverage, lines[0].glyphs[i].mask->coverage) << i;
    EXPECT_EQ(again.glyphs[i].x, lines[0].glyphs[i].x) << i;
  }
}

TEST_F(FreeTypeText, InvalidUtf8IsReplacedNotFatal) {
  const TFont f = Font("DejaVu Sans", 16);
  // Measured first as proof that the replacement character has a width in this face. Were it 0,
  // the comparisons below could not tell a replaced byte from a dropped one.
  const float replacement = Width("\xEF\xBF\xBD", f);  // U+FFFD
  ASSERT_GT(replacement, 0);
  struct Case {
    std::string text;
    std::string valid;  // what it draws as
  };
  // The literals are split before B because a hex escape takes in every hex digit that follows,
  // and B is one. The NUL row passes its length of 3, since a plain C string would end after the
  // A.
  const std::vector<Case> cases = {
      {std::string("A\xFF"
                   "B"),
       "A\xEF\xBF\xBD"
       "B"},
      {std::string("A\xC3"), "A\xEF\xBF\xBD"},           // cut short
      {std::string("\x80"), "\xEF\xBF\xBD"},             // a lone continuation byte
      {std::string("A\0B", 3), std::string("A\0B", 3)},  // NUL is a character
  };
  for (const Case& c : cases) {
    const TTextLine line = engine.Layout(c.text, f, 1);
    ExpectWellFormed(line, "invalid");
    EXPECT_EQ(static_cast<float>(line.width), Width(c.valid, f)) << c.valid;
  }
  // In turn: an overlong slash, the surrogate U+D800, U+110000 just past the last code point, a
  // four-byte character missing its last byte, and a long run of invalid bytes. How many
  // replacements each one draws is left open; only a well-formed line with some width is required.
  for (const std::string& odd : {std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"),
                                 std::string("\xF0\x9F\x98"), std::string(1000, '\xFF')}) {
    const TTextLine line = engine.Layout(odd, f, 1);
    ExpectWellFormed(line, "odd");
    EXPECT_GT(line.width, 0);
  }
}

TEST_F(FreeTypeText, OddSizesAndScalesAreClamped) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float size;
    float scale;
    int pixels;
  };
  // Size times scale is held between 1 and 2048 pixels. NaN, zero and negative products end at 1,
  // infinity and huge ones at 2048. 2047.6 must give 2048, so the product is rounded and not cut
  // off.
  const std::vector<Case> cases = {
      {12, 1, 12},  {0, 1, 1},   {-5, 1, 1},       {nan, 1, 1},    {12, nan, 1},     {12, 0, 1},
      {0.2F, 1, 1}, {12, -2, 1}, {1e30F, 1, 2048}, {inf, 1, 2048}, {12, 1e9F, 2048}, {2047.6F, 1, 2048},
  };
  for (const Case& c : cases) {
    const TFont f = Font("DejaVu Sans", c.size, kUnderline | kStrikeOut);
    const std::string what = std::to_string(c.size) + " x " + std::to_string(c.scale);
    EXPECT_EQ(engine.Describe(f, c.scale).pixelSize, c.pixels) << what;
    // Clamped sizes must also lay out, not just be reported. At one pixel the bars still need a
    // thickness of 1 inside the line box, which the helper checks.
    const TTextLine line = engine.Layout("Ag", f, c.scale);
    ExpectWellFormed(line, what);
    EXPECT_GT(line.width, 0) << what;
  }
}

// The height comes from the font and not from the glyphs, so an empty text still takes up a line.
// Spaces have width but no ink, hence no glyphs either.
TEST_F(FreeTypeText, EmptyTextHasALineButNoGlyphs) {
  const TTextLine line = engine.Layout("", Font("DejaVu Sans", 16), 1);
  EXPECT_EQ(line.width, 0);
  EXPECT_TRUE(line.glyphs.empty());
  ExpectWellFormed(line, "empty");
  EXPECT_EQ(engine.Measure("", Font("DejaVu Sans", 16), 1).height, static_cast<float>(line.height));
  EXPECT_TRUE(engine.Layout("   ", Font("DejaVu Sans", 16), 1).glyphs.empty());
}

// A face that cannot be opened any more gives way to fontconfig's default.
TEST(FreeTypeTextFallback, AFaceThatCannotBeOpenedGivesWayToTheDefault) {
  namespace fs = std::filesystem;
  // A private folder lets the test damage its font files, which are copies, without touching the
  // installed ones. It is emptied first, so cut files from an earlier run do not linger.
  const fs::path dir = fs::path(TRYOUT_TEST_IMAGE_DIR).parent_path() / "freetype_fallback";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir / "fonts");
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
  fs::copy_file(dejavu / "DejaVuSans.ttf", dir / "fonts" / "DejaVuSans.ttf");
  fs::copy_file(dejavu / "DejaVuSerif.ttf", dir / "fonts" / "DejaVuSerif.ttf");
  {
    // The inner block closes the stream, so the configuration is fully on disk before an engine
    // reads it. It names only this folder, which leaves fontconfig two fonts to choose from, and a
    // cache folder of its own.
    std::ofstream conf(dir / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>"
         << (dir / "fonts").string() << "</dir>\n  <cachedir>" << (dir / "cache").string()
         << "</cachedir>\n</fontconfig>\n";
  }
  TEngineOptions options;
  options.fontconfigFile = (dir / "fonts.conf").string();
  FreeTypeTextEngine engine(options);
  const TFont serif = Font("DejaVu Serif", 16);
  // fontconfig has read the folder: the serif face is there.
  {
    // A separate engine makes this check, so the one under test is not asked for the serif face,
    // and cannot have it open, before the file is cut.
    FreeTypeTextEngine before(options);
    EXPECT_EQ(before.Describe(serif, 1).family, "DejaVu Serif");
  }
  // Now its file is no font.
  fs::resize_file(dir / "fonts" / "DejaVuSerif.ttf", 100);
  const TFaceInfo info = engine.Describe(serif, 1);
  // With the serif unreadable, DejaVu Sans is the only other font in the folder, so the substitute
  // can be named exactly.
  EXPECT_EQ(info.family, "DejaVu Sans");
  const TTextLine line = engine.Layout("Button1", serif, 1);
  EXPECT_EQ(line.glyphs.size(), 7U);
  ExpectWellFormed(line, "fallback");

  // No face opens at all: the text is left out, and one line says so, once.
  fs::resize_file(dir / "fonts" / "DejaVuSans.ttf", 100);
  std::vector<std::string> told;
  // The callback is set before the engine is built from these options. It refers to the local
  // vector, which is declared earlier and so outlives the engine.
  options.noFont = [&told](const std::string& l) { told.push_back(l); };
  FreeTypeTextEngine none(options);
  // Two scales and two families give several failed attempts, yet the message must arrive once.
  // Measure still reports a height, so rows of text keep their space though nothing is drawn.
  for (float scale : {1.0F, 2.0F}) {
    const TTextLine empty = none.Layout("Button1", Font("DejaVu Sans", 16), scale);
    EXPECT_TRUE(empty.glyphs.empty());
    EXPECT_GT(none.Measure("Button1", serif, scale).height, 0);
  }
  EXPECT_EQ(told, std::vector<std::string>{"Tryout: no usable font: the font configuration offers no font file that "
                                           "opens; text is not shown"});
}

// Random bytes, random fonts: never a fault, and Measure agrees with Layout.
TEST_F(FreeTypeText, RandomInputKeepsTheLineWellFormed) {
  // The fixed seed repeats the same cases on every run of one build, so the index in a failure
  // message is enough to find its input again.
  std::mt19937 random(20261216);  // 32-bit results
  const std::vector<std::string> families = {"DejaVu Sans",      "Consolas", "",
                                             "Liberation Serif", "\xFF\xFE", "No Such Family At All"};
  const std::vector<float> sizes = {0, 1, 7, 12, 33.3F, -4, 400};
  for (int i = 0; i < 400; ++i) {
    // Lengths run from 0 to 47 bytes, so empty text comes up too.
    std::string text(static_cast<std::uint32_t>(random()) % 48, '\0');
    for (char& c : text) c = static_cast<char>(static_cast<std::uint32_t>(random()) % 256);
    if (i % 4 == 0) {
      // Mostly valid UTF-8, all planes.
      text.clear();
      for (int n = static_cast<int>(static_cast<std::uint32_t>(random()) % 16); n > 0; --n) {
        // The remainder stops at 0x10FFFF, the last code point.
        const std::uint32_t cp = static_cast<std::uint32_t>(random()) % 0x110000;
        // Surrogates have no valid UTF-8 form and are skipped. The loop still counts them, so the
        // text may end up shorter than the number drawn.
        if (cp >= 0xD800 && cp < 0xE000) continue;
        if (cp < 0x80) {
          text += static_cast<char>(cp);
        } else if (cp < 0x800) {
          // Six payload bits go into each continuation byte and the rest into the lead byte.
          // U+00E9 gives C3 (0xE9 >> 6 is 3) and then A9.
          text += static_cast<char>(0xC0 | (cp >> 6));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          text += static_cast<char>(0xE0 | (cp >> 12));
          text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          // U+1F600 becomes F0 9F 98 80: the top three bits are 0, followed by the six-bit groups
          // 1F, 18 and 00.
          text += static_cast<char>(0xF0 | (cp >> 18));
          text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        }
      }
    }
    // C++ leaves open the order in which these arguments draw their random numbers, so the same
    // index can mean another case under another compiler.
    TFont f =
        Font(families[static_cast<std::uint32_t>(random()) % families.size()],
             sizes[static_cast<std::uint32_t>(random()) % sizes.size()], static_cast<std::uint32_t>(random()) % 16);
    f.Weight = static_cast<std::uint32_t>(random()) % 11;
    f.Slant = static_cast<std::uint32_t>(random()) % 3;
    f.Stretch = static_cast<std::uint32_t>(random()) % 9;
    const float scale = (i % 7 == 0) ? 1.5F : 1.0F;
    const TTextLine line = engine.Layout(text, f, scale);
    ExpectWellFormed(line, "random " + std::to_string(i));
    // The comparison is exact: Measure must take the same shaping, fallback and rounding path as
    // Layout, even for broken text.
    EXPECT_EQ(static_cast<float>(line.width), engine.Measure(text, f, scale).width) << i;
  }
}

// What the form's texts look like through the canvas: struck out, plain and
// underlined, in blue at 56 units. TRYOUT_WRITE_TEST_IMAGES=1 keeps the picture.
TEST(FreeTypeTextCanvas, DrawsTheFormsTextsWithTheirBars) {
  FreeTypeTextEngine engine;
  // FillText is given no engine, so this one is installed for the canvas. The same object is used
  // below to work out where the bars belong.
  SetTextEngine(&engine);
  struct Row {
    std::string text;
    std::string family;
    unsigned style;
  };
  const std::vector<Row> rows = {
      {"123", "Segoe UI", kStrikeOut}, {"Button1", "Segoe UI", 0}, {"ListBoxItem1", "Consolas", kUnderline}};
  for (const float scale : {1.0F, 1.5F}) {
    const int rowHeight = 90;
    // 520 by 270 units for three rows of 90; at scale 1.5 that is 780 by 405 pixels.
    TBitmap bmp(static_cast<int>(520 * scale),
                static_cast<int>(static_cast<float>(rowHeight * static_cast<int>(rows.size())) * scale), claWhite);
    TCanvas canvas(bmp, scale);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      const TFont f = Font(r.family, 56, r.style);
      const auto top = static_cast<float>(rowHeight * i);
      const TRectF box{10, top, 510, top + rowHeight};
      const float width = canvas.FillText(box, r.text, f, kBlue, TTextAlign::Leading, TTextAlign::Center);
      EXPECT_GT(width, 0) << r.text;
      // The bar runs solid blue under (or through) the whole text.
      const TTextLine line = engine.Layout(r.text, f, scale);
      const TRect device = ToDevice(box, scale);
      // Repeats the canvas's vertical centring in whole device pixels. The sampled row has to
      // match the drawn one exactly, so a change to the rounding there must be made here too.
      const int y = device.Top + (device.Height() - line.height) / 2;
      const TTextDecoration* bar = nullptr;
      if ((r.style & kStrikeOut) != 0) bar = &line.strikeOut;
      if ((r.style & kUnderline) != 0) bar = &line.underline;
      if (bar != nullptr) {
        // Walks the bar's top row across the full advance, including the gaps between letters,
        // where only the bar can supply the colour.
        for (int x = device.Left; x < device.Left + line.width; ++x) {
          ASSERT_EQ(bmp.Pixel(x, y + bar->offset), kBlue) << r.text << " x " << x;
        }
        // The first pixel past the advance must be white, so the bar ends with the text and does
        // not run on through the box.
        EXPECT_EQ(bmp.Pixel(device.Left + line.width, y + bar->offset), claWhite) << r.text;
      }
      // Ink in the row, and only blue over white.
      int inked = 0;
      // Scans the full bitmap width and not just the box, so wrong colours outside the box are
      // caught as well.
      for (int py = device.Top; py < device.Bottom; ++py) {
        for (int px = 0; px < bmp.Width(); ++px) {
          const TAlphaColor c = bmp.Pixel(px, py);
          if (c == claWhite) continue;
          ++inked;
          // Blending blue over white leaves the blue channel at 255 and lowers red and green
          // equally: half coverage gives about 0xFF8080FF. Other colours would point to swapped
          // channels or a wrong blend.
          EXPECT_EQ(c & 0xFFU, 0xFFU) << r.text;           // blue stays full
          EXPECT_EQ((c >> 8) & 0xFFU, (c >> 16) & 0xFFU);  // red and green fade alike
        }
      }
      EXPECT_GT(inked, 100) << r.text;
    }
    // A failure also saves the picture, so there is something to look at without a second run. The
    // failure state covers the whole test: one at scale 1 saves the image for 1.5 too.
    if (::testing::Test::HasFailure() || std::getenv("TRYOUT_WRITE_TEST_IMAGES") != nullptr) {
      const std::filesystem::path dir = TRYOUT_TEST_IMAGE_DIR;
      std::filesystem::create_directories(dir);
      const std::filesystem::path path =
          dir / ("freetype_text_" + std::to_string(static_cast<int>(scale * 100)) + ".png");
      const std::vector<std::uint8_t> png = EncodePng(bmp);
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      std::cout << "image written to " << path.string() << "\n";
    }
  }
  // The engine is a local object, so the global pointer is cleared before it is destroyed.
  SetTextEngine(nullptr);
}

TEST(FreeTypeTextFactory, MakesAnEngineThatLaysOutText) {
  // Used only through the interface, as a program would, with the caller owning the result.
  const std::unique_ptr<ITextEngine> engine = CreateTextEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_GT(engine->Measure("Form1", Font("Segoe UI", 12), 1).width, 0);
}

TEST(FreeTypeTextNames, FixedPitchFamiliesAreKnownByName) {
  struct Case {
    const char* family;
    bool fixed;
  };
  // Decided from the name alone, without an engine or installed fonts. Case and separators do not
  // matter, as FIRA-CODE shows, but a mere run of letters is not enough: Monotype contains "mono"
  // and Barcode contains "code", and both must be refused.
  const std::vector<Case> cases = {
      {"Consolas", true},          {"Courier New", true}, {"Lucida Console", true}, {"DejaVu Sans Mono", true},
      {"Source Code Pro", true},   {"Segoe UI", false},   {"DejaVu Sans", false},   {"", false},
      {"Monotype Corsiva", false}, {"Ubuntu Mono", true}, {"monospace", true},      {"Barcode 39", false},
      {"FIRA-CODE", true}};
  for (const Case& c : cases) EXPECT_EQ(IsFixedPitchName(c.family), c.fixed) << c.family;
}

}  // namespace
}  // namespace ui::freetype
