// Forced colours from the system: whether a high-contrast theme is on, and
// the palette of system colours the controls then draw with.
#pragma once

#include <windows.h>

#include <optional>

#include "ui/controls/forcedcolors.h"

namespace ui::win32 {

// The system colour (COLOR_...) that stands for a palette role.
int SystemColorIndex(TSystemColor role);
// A system colour as an opaque platform colour.
TAlphaColor FromColorRef(COLORREF c);
// Whether the system reports a high-contrast theme (SPI_GETHIGHCONTRAST with
// HCF_HIGHCONTRASTON); false when it cannot say.
bool HighContrastOn();
// The palette while a high-contrast theme is on (`highContrast` answers for
// the system when set), else none.
std::optional<TForcedColors> QueryForcedColors(std::optional<bool> highContrast);

}  // namespace ui::win32
