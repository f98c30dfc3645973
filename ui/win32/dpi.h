// Per-monitor DPI, with the newer functions looked up at run time so that
// the program still starts on systems that lack them.
#pragma once

#include <windows.h>

#include "ui/win32/metric_rule.h"

namespace ui::win32 {

// The DPI of the screen as a whole (what system-wide metrics are given for).
UINT SystemDpi();
UINT DpiForWindow(HWND hwnd);
UINT DpiForPoint(POINT pt);
UINT DpiForMonitor(HMONITOR monitor);

}  // namespace ui::win32
