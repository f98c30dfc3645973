// Text on Unix systems: fontconfig chooses the face for a font, HarfBuzz
// shapes the line (kerning, ligatures, combining marks, any Unicode), and
// FreeType rasterises each glyph as an 8-bit grey mask, cached per face,
// pixel size and glyph. Underline and strike-out come from the face's own
// metrics. No window system is involved: every Unix backend can use it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "ui/graphics/text.h"

namespace ui::freetype {

// The face a font is drawn with, as the engine chose it.
struct TFaceInfo {
  std::string family;  // the face's own family name; empty when no face could be opened
  std::string file;
  int index = 0;      // the face's index in its file
  int pixelSize = 0;  // the em size in device pixels
  bool fixedPitch = false;
  bool syntheticBold = false;    // emboldened: the family has no face of the weight asked for
  bool syntheticItalic = false;  // slanted: the family has no italic or oblique face
};

// How glyph outlines are fitted to the pixel grid.
//   Full: the face's own hints in both directions, with FreeType's classic
//     TrueType interpreter (version 35), as the system font engine on
//     Windows does in its grey-level mode. Glyphs stand on whole pixels
//     (FillText composites masks at whole-pixel places), so hinted advances
//     are whole pixels too, and stems fall on pixel columns and rows: crisp
//     at 9 to 16 pixels, where text on a form mostly is (the form's texts
//     drawn at 9 to 24 pixels in all three modes: only this one keeps
//     vertical stems one pixel wide). CFF faces (such as Inconsolata) take
//     FreeType's own hinter for them.
//   Light: vertical fitting only (FreeType's light mode): truer shapes and
//     spacing, softer vertical stems.
//   None: the outlines as designed.
enum class THinting { Full, Light, None };

struct TEngineOptions {
  THinting hinting = THinting::Full;
  // A fontconfig configuration file used instead of the system's; empty:
  // the system's configuration and fonts.
  std::string fontconfigFile;
  // Where fontconfig's answers are kept for later starts (font_choices.h);
  // empty: nowhere, fontconfig starts with the engine's first text.
  std::string choiceCacheFile;
  // Where the lines laid out are kept for later starts (kept_lines.h), with
  // the font choices; empty: nowhere.
  std::string keptLinesFile;
  // Glyph masks kept, by their coverage bytes (the least recently used go
  // first), and faces kept open at a pixel size.
  std::size_t glyphCacheBytes = std::size_t{4} << 20U;
  std::size_t sizedFaces = 16;
  // Told once, the first time no font at all can be had for text (the
  // window then shows without it); null: a line on standard error.
  std::function<void(const std::string& line)> noFont;
};

class FreeTypeTextEngine final : public ITextEngine {
 public:
  // Em sizes beyond this many pixels are drawn at it: a larger glyph's mask
  // would be megabytes, for text no screen shows whole.
  static constexpr int kMaxPixelSize = 2048;

  explicit FreeTypeTextEngine(const TEngineOptions& options = {});
  ~FreeTypeTextEngine() override;
  FreeTypeTextEngine(const FreeTypeTextEngine&) = delete;
  FreeTypeTextEngine& operator=(const FreeTypeTextEngine&) = delete;

  TTextMetrics Measure(const std::string& utf8, const TFont& font, float scale) override;
  TTextLine Layout(const std::string& utf8, const TFont& font, float scale) override;
  // Writes the lines laid out so far (TEngineOptions::keptLinesFile) where
  // any was laid out afresh; the engine does so too as it goes.
  void KeepForLaterStarts() override;

  // The face that draws `font` at `scale`.
  TFaceInfo Describe(const TFont& font, float scale);
  // Drops every face and glyph (and the installed cache's lines, which hold
  // this engine's masks).
  void Clear();
  // Whether fontconfig has been started: not while the earlier answers
  // (TEngineOptions::choiceCacheFile) served every request.
  bool FontconfigStarted() const;
  std::size_t CachedGlyphs() const;
  std::size_t CachedGlyphBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The engine a Unix backend installs: fontconfig's answers kept in the
// user's cache folder.
std::unique_ptr<ITextEngine> CreateTextEngine();

// Whether a family asks for fixed-pitch text by a word of its name ("Consolas",
// "Courier New", "... Mono", "... Code"); fontconfig's own classification of
// the family counts too (see the engine).
bool IsFixedPitchName(const std::string& family);

}  // namespace ui::freetype
