// Per-monitor DPI, with the newer functions looked up at run time so that
// the program still starts on systems that lack them.
#pragma once

#include <windows.h>

namespace ui::win32 {

inline constexpr UINT kBaseDpi = 96;

UINT DpiForWindow(HWND hwnd);
UINT DpiForPoint(POINT pt);

}  // namespace ui::win32
