// Text from the system's font engine: GDI gives each glyph as an
// anti-aliased grey-level mask (GetGlyphOutlineW, GGO_GRAY8_BITMAP), cached
// per font and character; the canvas composites the masks in the text
// colour. Underline and strike-out are placed and sized from the font's own
// metrics (OUTLINETEXTMETRICW).
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "ui/graphics/text.h"

namespace ui::win32 {

std::wstring Widen(const std::string& utf8);

class GdiTextEngine : public ITextEngine {
 public:
  GdiTextEngine();
  ~GdiTextEngine() override;
  GdiTextEngine(const GdiTextEngine&) = delete;
  GdiTextEngine& operator=(const GdiTextEngine&) = delete;

  TTextMetrics Measure(const std::string& utf8, const TFont& font, float scale) override;
  TTextLine Layout(const std::string& utf8, const TFont& font, float scale) override;
  // Drops every font and glyph: fonts are made again at the next size asked
  // for (after a DPI change).
  void Clear();
  // The font handles that all engines of the process hold now.
  static std::size_t LiveFontHandles();

 private:
  struct Glyph {
    std::shared_ptr<const TAlphaMask> mask;  // null for glyphs without ink (space)
    int left = 0;                            // mask's left edge from the pen position
    int top = 0;                             // mask's top edge above the baseline
    int advance = 0;
  };
  struct Font {
    HFONT handle = nullptr;
    int ascent = 0;
    int height = 0;
    TTextDecoration underline;
    TTextDecoration strikeOut;
    std::map<wchar_t, Glyph> glyphs;
  };
  using Key = std::tuple<std::string, int, unsigned, std::uint32_t, std::uint32_t, std::uint32_t>;

  void DropFonts();
  Font& FontFor(const TFont& font, float scale);
  const Glyph& GlyphFor(Font& font, wchar_t ch);

  HDC dc_;
  std::map<Key, Font> fonts_;
};

// Whether a family name is one of the common fixed-pitch families.
bool IsMonospaceFamily(const std::string& family);

}  // namespace ui::win32
