/*
 * Lays out text without any font: each character takes the same advance and, unless it is a space,
 * places the same box mask. Measure and Layout both take their sizes from MetricsFor and count
 * characters by the same UTF-8 rule, so their widths and heights agree.
 */
#include "ui/graphics/boxtext.h"

#include <algorithm>
#include <cmath>

#include "ui/core/saturate.h"

namespace ui {

namespace {

int Characters(const std::string& utf8) {
  // Every byte that does not continue a UTF-8 sequence starts a character.
  return static_cast<int>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

struct BoxMetrics {
  int em;
  int advance;
  int ascent;
  int height;
  int bar;
};

BoxMetrics MetricsFor(const TFont& font, float scale) {
  const int em = std::max(1, RoundToInt(SaturateDevice(font.Size * scale)));
  // Size 12 at scale 1 gives em 12, advance 6, ascent 12, height 15 and bar 1; the minimum of 1
  // keeps tiny fonts from collapsing to nothing.
  return {em, std::max(1, em / 2), em, em + std::max(1, em / 4), std::max(1, em / 16)};
}

}  // namespace

TTextMetrics TBoxTextEngine::Measure(const std::string& utf8, const TFont& font, float scale) {
  const BoxMetrics m = MetricsFor(font, scale);
  return {static_cast<float>(Characters(utf8) * m.advance), static_cast<float>(m.height)};
}

TTextLine TBoxTextEngine::Layout(const std::string& utf8, const TFont& font, float scale) {
  const BoxMetrics m = MetricsFor(font, scale);
  TTextLine line;
  line.height = m.height;
  line.ascent = m.ascent;
  line.underline = {m.ascent + std::max(1, m.em / 8), m.bar};
  line.strikeOut = {m.ascent - (m.em * 3) / 10, m.bar};
  // One shared box: a solid core with a half-covered left column, so that
  // tests see both full and partial coverage.
  auto box = std::make_shared<TAlphaMask>();
  // One pixel less than the advance leaves a gap between neighbouring boxes: 5 of 6 at em 12.
  box->width = std::max(1, m.advance - 1);
  box->height = std::max(1, (m.ascent * 7) / 10);
  box->coverage.assign(static_cast<std::size_t>(box->width) * box->height, 255);
  if (box->width > 2) {
    for (int y = 0; y < box->height; ++y) box->coverage[static_cast<std::size_t>(y) * box->width] = 128;
  }
  int x = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0U) == 0x80U) continue;
    // The box stands on the baseline: at em 12 it is 8 high and starts at 12 - 8 = 4.
    if (c != ' ') line.glyphs.push_back({box, x, m.ascent - box->height});
    x += m.advance;
  }
  line.width = x;
  return line;
}

}  // namespace ui
