#include "ui/win32/text_gdi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <vector>

#include "ui/core/saturate.h"
#include "ui/graphics/fontstyle.h"
#include "ui/graphics/textcache.h"

namespace ui::win32 {

namespace {

// GDI weights for the ordinals Thin ... UltraBlack.
constexpr std::array<int, 11> kWeights = {100, 200, 300, 350, 400, 500, 600, 700, 800, 900, 950};
// Width factors for the ordinals UltraCondensed ... UltraExpanded.
constexpr std::array<double, 9> kStretch = {0.5, 0.625, 0.75, 0.875, 1.0, 1.125, 1.25, 1.5, 2.0};
// Fixed-pitch families tried, in order, when a fixed-pitch family is missing.
constexpr std::array<const wchar_t*, 4> kMonospaceFallbacks = {L"Consolas", L"Cascadia Mono", L"Lucida Console",
                                                               L"Courier New"};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// Every font handle the engines hold, counted as it is made and deleted.
std::size_t g_liveFonts = 0;

HFONT Create(const LOGFONTW& lf) {
  HFONT h = CreateFontIndirectW(&lf);
  if (h != nullptr) {
    ++g_liveFonts;
  } else {
    // The system has no font for it at all: the text is left out. Said once.
    static bool told = false;
    if (!told) {
      told = true;
      OutputDebugStringW(L"Tryout: no usable font: the system made none for the text; text is not shown\n");
    }
  }
  return h;
}

void Delete(HFONT h) {
  if (h != nullptr && DeleteObject(h) != FALSE) --g_liveFonts;
}

// Whether the font selected into `dc` is fixed-pitch (the GDI bit is set for
// variable pitch).
bool SelectedIsFixedPitch(HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
}

std::wstring SelectedFace(HDC dc) {
  std::array<wchar_t, LF_FACESIZE> face{};
  GetTextFaceW(dc, static_cast<int>(face.size()), face.data());
  return face.data();
}

}  // namespace

bool IsMonospaceFamily(const std::string& family) {
  const std::string f = Lower(family);
  for (const char* known :
       {"consolas", "courier", "lucida console", "inconsolata", "menlo", "monaco", "fixedsys", "terminal"}) {
    if (f.find(known) != std::string::npos) return true;
  }
  return f.find("mono") != std::string::npos || f.find("code") != std::string::npos;
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::size_t GdiTextEngine::LiveFontHandles() { return g_liveFonts; }

GdiTextEngine::GdiTextEngine() : dc_(CreateCompatibleDC(nullptr)) {}

GdiTextEngine::~GdiTextEngine() {
  // The installed cache outlives every engine (its owner uninstalls it
  // before it goes): no line of this engine stays keyed to its address.
  Clear();
  DeleteDC(dc_);
}

void GdiTextEngine::Clear() {
  // Lines laid out with the fonts dropped here must not be drawn again.
  if (TTextLineCache* lines = InstalledTextLineCache()) lines->Clear();
  DropFonts();
}

void GdiTextEngine::DropFonts() {
  SelectObject(dc_, GetStockObject(SYSTEM_FONT));
  for (auto& [key, font] : fonts_) Delete(font.handle);
  fonts_.clear();
}

GdiTextEngine::Font& GdiTextEngine::FontFor(const TFont& font, float scale) {
  const int height = std::max(1, RoundToInt(SaturateDevice(font.Size * scale)));
  const Key key{font.Family, height, font.Style, font.Weight, font.Slant, font.Stretch};
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;

  const bool monospace = IsMonospaceFamily(font.Family);
  LOGFONTW lf{};
  lf.lfHeight = -height;  // the em height in pixels
  int weight = kWeights[std::min<std::size_t>(font.Weight, kWeights.size() - 1)];
  if ((font.Style & static_cast<unsigned>(TFontStyle::Bold)) != 0) weight = std::max(weight, FW_BOLD);
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(font.Slant != 0 || (font.Style & static_cast<unsigned>(TFontStyle::Italic)) != 0);
  // Underline and strike-out are drawn by the canvas from the font's metrics.
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = ANTIALIASED_QUALITY;
  // The fixed-pitch hint keeps the font mapper from answering a missing
  // fixed-pitch family with a proportional one.
  lf.lfPitchAndFamily = monospace ? static_cast<BYTE>(FIXED_PITCH | FF_MODERN) : static_cast<BYTE>(DEFAULT_PITCH);
  const std::wstring family = Widen(font.Family);
  wcsncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
  HFONT h = Create(lf);
  SelectObject(dc_, h);
  if (monospace && !SelectedIsFixedPitch(dc_)) {
    // The family is missing and the mapper chose a proportional face: take
    // the first fixed-pitch family that is there.
    for (const wchar_t* fallback : kMonospaceFallbacks) {
      LOGFONTW other = lf;
      wcsncpy(other.lfFaceName, fallback, LF_FACESIZE - 1);
      HFONT candidate = Create(other);
      SelectObject(dc_, candidate);
      if (SelectedIsFixedPitch(dc_) && _wcsicmp(SelectedFace(dc_).c_str(), fallback) == 0) {
        Delete(h);
        h = candidate;
        lf = other;
        break;
      }
      SelectObject(dc_, h);
      Delete(candidate);
    }
  }
  // Stretch: GDI scales the glyphs' width through the average character width.
  if (font.Stretch != TFontStyleExt::kStretchRegular) {
    SelectObject(dc_, h);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    LOGFONTW wide = lf;
    const double factor = kStretch[std::min<std::size_t>(font.Stretch, kStretch.size() - 1)];
    wide.lfWidth = std::max<LONG>(1, RoundToInt(static_cast<double>(tm.tmAveCharWidth) * factor));
    HFONT stretched = Create(wide);
    if (stretched != nullptr) {
      SelectObject(dc_, stretched);
      Delete(h);
      h = stretched;
    }
  }

  Font entry;
  entry.handle = h;
  SelectObject(dc_, h);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc_, &tm);
  const int ascent = static_cast<int>(tm.tmAscent);
  const int descent = static_cast<int>(tm.tmDescent);
  entry.ascent = ascent;
  entry.height = ascent + descent;
  // The font's own decoration metrics: positions are from the baseline,
  // upwards, to the bar's centre line (underline: negative, below).
  const UINT size = GetOutlineTextMetricsW(dc_, 0, nullptr);
  if (size >= sizeof(OUTLINETEXTMETRICW)) {
    std::vector<std::uint8_t> buffer(size);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    GetOutlineTextMetricsW(dc_, size, otm);
    const int uSize = std::max(1, static_cast<int>(otm->otmsUnderscoreSize));
    const int sSize = std::max(1, static_cast<int>(otm->otmsStrikeoutSize));
    entry.underline = {ascent - static_cast<int>(otm->otmsUnderscorePosition) - uSize / 2, uSize};
    entry.strikeOut = {ascent - static_cast<int>(otm->otmsStrikeoutPosition) - sSize / 2, sSize};
  } else {
    const int bar = std::max(1, height / 16);
    entry.underline = {ascent + std::max(1, descent / 2) - bar / 2, bar};
    entry.strikeOut = {ascent - ascent / 3, bar};
  }
  return fonts_.emplace(key, std::move(entry)).first->second;
}

const GdiTextEngine::Glyph& GdiTextEngine::GlyphFor(Font& font, wchar_t ch) {
  auto it = font.glyphs.find(ch);
  if (it != font.glyphs.end()) return it->second;
  SelectObject(dc_, font.handle);
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  Glyph glyph;
  if (GetGlyphOutlineW(dc_, ch, GGO_METRICS, &gm, 0, nullptr, &identity) != GDI_ERROR) {
    glyph.advance = static_cast<int>(gm.gmCellIncX);
    const DWORD size = GetGlyphOutlineW(dc_, ch, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
    if (size != GDI_ERROR && size > 0) {
      std::vector<std::uint8_t> levels(size);
      GetGlyphOutlineW(dc_, ch, GGO_GRAY8_BITMAP, &gm, size, levels.data(), &identity);
      auto mask = std::make_shared<TAlphaMask>();
      mask->width = static_cast<int>(gm.gmBlackBoxX);
      mask->height = static_cast<int>(gm.gmBlackBoxY);
      const std::size_t pitch = (gm.gmBlackBoxX + 3U) & ~3U;  // rows are DWORD-aligned
      mask->coverage.resize(static_cast<std::size_t>(mask->width) * mask->height);
      for (int y = 0; y < mask->height; ++y) {
        for (int x = 0; x < mask->width; ++x) {
          // 65 levels, 0..64.
          // The system's buffer is pitch x height; a shorter one leaves the rest uncovered.
          const std::size_t at = static_cast<std::size_t>(y) * pitch + x;
          const unsigned v = at < levels.size() ? std::min<unsigned>(levels[at], 64) : 0;
          mask->coverage[static_cast<std::size_t>(y) * mask->width + x] =
              static_cast<std::uint8_t>((v * 255 + 32) / 64);
        }
      }
      glyph.mask = std::move(mask);
      glyph.left = static_cast<int>(gm.gmptGlyphOrigin.x);
      glyph.top = static_cast<int>(gm.gmptGlyphOrigin.y);
    }
  } else {
    // A character the font cannot outline: advance as GDI measures it.
    SIZE s{};
    GetTextExtentPoint32W(dc_, &ch, 1, &s);
    glyph.advance = static_cast<int>(s.cx);
  }
  return font.glyphs.emplace(ch, std::move(glyph)).first->second;
}

TTextMetrics GdiTextEngine::Measure(const std::string& utf8, const TFont& font, float scale) {
  Font& f = FontFor(font, scale);
  int width = 0;
  for (wchar_t ch : Widen(utf8)) width += GlyphFor(f, ch).advance;
  return {static_cast<float>(width), static_cast<float>(f.height)};
}

TTextLine GdiTextEngine::Layout(const std::string& utf8, const TFont& font, float scale) {
  Font& f = FontFor(font, scale);
  TTextLine line;
  line.ascent = f.ascent;
  line.height = f.height;
  line.underline = f.underline;
  line.strikeOut = f.strikeOut;
  int pen = 0;
  for (wchar_t ch : Widen(utf8)) {
    const Glyph& g = GlyphFor(f, ch);
    if (g.mask) line.glyphs.push_back({g.mask, pen + g.left, f.ascent - g.top});
    pen += g.advance;
  }
  line.width = pen;
  return line;
}

}  // namespace ui::win32
