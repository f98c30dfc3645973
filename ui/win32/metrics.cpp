/*
 * Answers the metric rule's questions with Win32 calls, about a live window or one not yet
 * created. The constructors fix the styles and DPI that later calls use. Functions that may be
 * missing are looked up once and kept in statics; where one is missing, the answer falls back to
 * "no" or to scaled screen-DPI values.
 */
#include "ui/win32/metrics.h"

#include "ui/win32/dpi.h"
#include "ui/win32/system_library.h"

namespace ui::win32 {

namespace {

// user32 is loaded in every GUI process: no library is loaded here.
template <class Fn>
Fn FromUser32(const char* name) {
  return LoadedSystemFunction<Fn>(L"user32.dll", name);
}

// DPI awareness contexts are opaque handles; the V2 one is the constant -4.
using DpiContext = HANDLE;
// NOLINTNEXTLINE(performance-no-int-to-ptr): the system defines the context as this number
const DpiContext kPerMonitorV2 = reinterpret_cast<DpiContext>(static_cast<INT_PTR>(-4));

using GetWindowDpiAwarenessContextFn = DpiContext(WINAPI*)(HWND);
using GetThreadDpiAwarenessContextFn = DpiContext(WINAPI*)();
using AreDpiAwarenessContextsEqualFn = BOOL(WINAPI*)(DpiContext, DpiContext);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

// Expects an empty rectangle at the origin that was grown by a frame: left and top come out
// negative, so {-8, -31, 8, 8} gives {8, 31, 8, 8}.
TFrameSize Insets(const RECT& r) { return {-r.left, -r.top, r.right, r.bottom}; }

}  // namespace

// Styles and DPI are read once here; after either changes, a new object is needed.
Win32SystemMetrics::Win32SystemMetrics(HWND hwnd)
    : hwnd_(hwnd),
      style_(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE))),
      exStyle_(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE))),
      dpi_(DpiForWindow(hwnd)) {}

// hwnd_ stays null, which makes IsPerMonitorV2 ask the thread instead of a window.
Win32SystemMetrics::Win32SystemMetrics(DWORD style, DWORD exStyle, UINT dpi)
    : style_(style), exStyle_(exStyle), dpi_(dpi) {}

TOsVersion Win32SystemMetrics::Version() const {
  // The real version: GetVersionEx answers what the manifest's supported
  // systems allow it to.
  static const TOsVersion version = [] {
    const auto fn = LoadedSystemFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    OSVERSIONINFOW info{};
    // The structure's size must be set before the call.
    info.dwOSVersionInfoSize = sizeof info;
    // Zero means success here. On failure the version is 0.0, which TakesMetricsForDpi rejects, so
    // metrics get scaled.
    if (fn == nullptr || fn(&info) != 0) return TOsVersion{};
    return TOsVersion{info.dwMajorVersion, info.dwBuildNumber};
  }();
  return version;
}

bool Win32SystemMetrics::IsPerMonitorV2() const {
  static const auto equal = FromUser32<AreDpiAwarenessContextsEqualFn>("AreDpiAwarenessContextsEqual");
  static const auto ofWindow = FromUser32<GetWindowDpiAwarenessContextFn>("GetWindowDpiAwarenessContext");
  static const auto ofThread = FromUser32<GetThreadDpiAwarenessContextFn>("GetThreadDpiAwarenessContext");
  if (equal == nullptr) return false;  // a system without awareness contexts has no V2
  DpiContext context = nullptr;
  if (hwnd_ != nullptr) {
    if (ofWindow != nullptr) context = ofWindow(hwnd_);
  } else if (ofThread != nullptr) {
    context = ofThread();
  }
  // Contexts are opaque, and two different handle values can mean the same awareness, so the
  // system compares them. A null context, left when the lookup function is missing, counts as not
  // V2.
  return context != nullptr && equal(context, kPerMonitorV2) != FALSE;
}

unsigned Win32SystemMetrics::ScreenDpi() const { return SystemDpi(); }

int Win32SystemMetrics::Metric(int index) const { return GetSystemMetrics(index); }

int Win32SystemMetrics::MetricForDpi(int index, unsigned dpi) const {
  static const auto fn = FromUser32<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  if (fn != nullptr) return fn(index, dpi);
  return ScaleMetric(GetSystemMetrics(index), dpi, ScreenDpi());
}

TFrameSize Win32SystemMetrics::Frame() const {
  RECT r{0, 0, 0, 0};
  // FALSE means no menu bar, so a menu's height is not part of the frame.
  AdjustWindowRectEx(&r, style_, FALSE, exStyle_);
  return Insets(r);
}

TFrameSize Win32SystemMetrics::FrameForDpi(unsigned dpi) const {
  static const auto fn = FromUser32<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
  RECT r{0, 0, 0, 0};
  // A missing function and a failed call both end in the scaled screen-DPI frame below.
  if (fn != nullptr && fn(&r, style_, FALSE, exStyle_, dpi) != FALSE) return Insets(r);
  const TFrameSize f = Frame();
  const unsigned screen = ScreenDpi();
  return {ScaleMetric(f.Left, dpi, screen), ScaleMetric(f.Top, dpi, screen), ScaleMetric(f.Right, dpi, screen),
          ScaleMetric(f.Bottom, dpi, screen)};
}

// Grows the client by the frame on each side, the reverse of Insets: client {100, 100, 500, 400}
// with frame {8, 31, 8, 8} gives {92, 69, 508, 408}.
RECT OuterRect(const RECT& client, const TFrameSize& frame) {
  return {client.left - frame.Left, client.top - frame.Top, client.right + frame.Right, client.bottom + frame.Bottom};
}

}  // namespace ui::win32
