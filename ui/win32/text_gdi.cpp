#include "ui/win32/text_gdi.h"

#include <cmath>
#include <cstring>

namespace ui::win32 {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

GdiTextEngine::GdiTextEngine() : dc_(CreateCompatibleDC(nullptr)) {}

GdiTextEngine::~GdiTextEngine() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
  DeleteDC(dc_);
}

HFONT GdiTextEngine::FontFor(const TFont& font, float scale) {
  const int height = std::max(1, static_cast<int>(std::lround(font.Size * scale)));
  const auto key = std::make_tuple(font.Family, height, font.Style);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  LOGFONTW lf{};
  lf.lfHeight = -height;  // the em height in pixels
  lf.lfWeight = (font.Style & static_cast<unsigned>(TFontStyle::Bold)) != 0 ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (font.Style & static_cast<unsigned>(TFontStyle::Italic)) != 0;
  lf.lfUnderline = (font.Style & static_cast<unsigned>(TFontStyle::Underline)) != 0;
  lf.lfStrikeOut = (font.Style & static_cast<unsigned>(TFontStyle::StrikeOut)) != 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  // Grey-level antialiasing: the glyph coverage is the same in every channel.
  lf.lfQuality = ANTIALIASED_QUALITY;
  const std::wstring family = Widen(font.Family);
  wcsncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
  HFONT h = CreateFontIndirectW(&lf);
  fonts_.emplace(key, h);
  return h;
}

TTextMetrics GdiTextEngine::Measure(const std::string& utf8, const TFont& font, float scale) {
  SelectObject(dc_, FontFor(font, scale));
  const std::wstring text = Widen(utf8);
  SIZE size{};
  GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc_, &tm);
  return {static_cast<float>(size.cx), static_cast<float>(tm.tmHeight)};
}

TAlphaMask GdiTextEngine::Render(const std::string& utf8, const TFont& font, float scale) {
  const TTextMetrics m = Measure(utf8, font, scale);
  TAlphaMask mask;
  // Italic overhang and underline can reach past the advance width.
  mask.width = static_cast<int>(m.width) + static_cast<int>(std::ceil(m.height / 4));
  mask.height = static_cast<int>(m.height);
  if (mask.width <= 0 || mask.height <= 0) return {};
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = mask.width;
  bi.bmiHeader.biHeight = -mask.height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp == nullptr) return {};
  HGDIOBJ old = SelectObject(dc_, bmp);
  std::memset(bits, 0, static_cast<std::size_t>(mask.width) * mask.height * 4);
  SelectObject(dc_, FontFor(font, scale));
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, RGB(255, 255, 255));
  const std::wstring text = Widen(utf8);
  TextOutW(dc_, 0, 0, text.c_str(), static_cast<int>(text.size()));
  GdiFlush();
  mask.coverage.resize(static_cast<std::size_t>(mask.width) * mask.height);
  const auto* px = static_cast<const std::uint32_t*>(bits);
  for (std::size_t i = 0; i < mask.coverage.size(); ++i)
    mask.coverage[i] = static_cast<std::uint8_t>((px[i] >> 8) & 0xFF);
  SelectObject(dc_, old);
  DeleteObject(bmp);
  return mask;
}

}  // namespace ui::win32
