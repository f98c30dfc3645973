/*
 * Each lookup asks the most specific source it can and falls back step by step to the whole
 * screen's DPI, then to kBaseDpi, so callers never get zero.
 */
#include "ui/win32/dpi.h"

#include "ui/win32/system_library.h"

namespace ui::win32 {

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

}  // namespace

UINT SystemDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dc != nullptr) ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT DpiForWindow(HWND hwnd) {
  static const auto fn = SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (fn != nullptr) {
    const UINT dpi = fn(hwnd);
    // Zero is the system's answer for an invalid window handle.
    if (dpi != 0) return dpi;
  }
  return DpiForPoint(POINT{0, 0});
}

UINT DpiForPoint(POINT pt) { return DpiForMonitor(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST)); }

UINT DpiForMonitor(HMONITOR monitor) {
  static const auto fn = SystemFunction<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  if (fn != nullptr && monitor != nullptr) {
    UINT x = 0;
    UINT y = 0;
    // The system reports the same value for both axes, so x alone will do.
    if (SUCCEEDED(fn(monitor, 0 /* effective DPI */, &x, &y)) && x != 0) return x;
  }
  return SystemDpi();
}

}  // namespace ui::win32
