/*
 * Builds the high-contrast palette by mapping each role to a system colour index, reading that
 * colour and repacking it as opaque.
 */
#include "ui/win32/system_colors.h"

#include <array>

namespace ui::win32 {

int SystemColorIndex(TSystemColor role) {
  // Indexed by the role's ordinal, so the entries must keep the order of TSystemColor.
  static constexpr std::array<int, kSystemColorCount> kIndex = {
      COLOR_WINDOW,    COLOR_WINDOWTEXT,    COLOR_BTNFACE,  COLOR_BTNTEXT,
      COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT,
  };
  return kIndex.at(static_cast<std::size_t>(role));
}

TAlphaColor FromColorRef(COLORREF c) {
  // COLORREF holds red in its low byte, so red and blue change places: 0x000080FF becomes
  // 0xFFFF8000.
  return 0xFF000000U | (static_cast<TAlphaColor>(GetRValue(c)) << 16) | (static_cast<TAlphaColor>(GetGValue(c)) << 8) |
         static_cast<TAlphaColor>(GetBValue(c));
}

bool HighContrastOn() {
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  if (SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) == FALSE) return false;
  return (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

std::optional<TForcedColors> QueryForcedColors(std::optional<bool> highContrast) {
  // The system is queried even when `highContrast` is set, but the given answer wins.
  if (!highContrast.value_or(HighContrastOn())) return std::nullopt;
  TForcedColors colors;
  for (std::size_t i = 0; i < kSystemColorCount; ++i) {
    const auto role = static_cast<TSystemColor>(i);
    colors.Set(role, FromColorRef(GetSysColor(SystemColorIndex(role))));
  }
  return colors;
}

}  // namespace ui::win32
