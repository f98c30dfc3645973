// System metrics for a window at its own DPI: the Win32 backend's rule, as
// plain code without system types (the native tests check it).
//
// Where the system runs a window per-monitor aware in the V2 form (Windows 10
// builds after 14392), it gives metrics and frame sizes for any DPI: take
// them for the window's DPI. Everywhere else the system gives them for the
// screen's DPI only: scale those by the window's DPI over the screen's. The
// system is asked through ISystemMetrics, so the rule itself is plain code.
#pragma once

#include "ui/graphics/types.h"

namespace ui {

// The DPI at which one unit is one device pixel.
inline constexpr unsigned kBaseDpi = 96;

struct TOsVersion {
  unsigned Major = 0;
  unsigned Build = 0;
};

// The frame around a client area, in device pixels on each side.
struct TFrameSize {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TFrameSize&, const TFrameSize&) = default;
};

// What the rule asks of the system about one window (or about one that is
// about to be created with known styles on a known screen).
class ISystemMetrics {
 public:
  virtual ~ISystemMetrics() = default;
  [[nodiscard]] virtual TOsVersion Version() const = 0;
  // Whether the window's DPI awareness context is the per-monitor V2 one.
  [[nodiscard]] virtual bool IsPerMonitorV2() const = 0;
  [[nodiscard]] virtual unsigned WindowDpi() const = 0;
  // The DPI that system-wide metrics are given for.
  [[nodiscard]] virtual unsigned ScreenDpi() const = 0;
  // A system-wide metric (screen DPI).
  [[nodiscard]] virtual int Metric(int index) const = 0;
  // A metric for a DPI; only asked when TakesMetricsForDpi holds.
  [[nodiscard]] virtual int MetricForDpi(int index, unsigned dpi) const = 0;
  // The frame of the window's styles at the screen DPI, and at a DPI.
  [[nodiscard]] virtual TFrameSize Frame() const = 0;
  [[nodiscard]] virtual TFrameSize FrameForDpi(unsigned dpi) const = 0;
};

inline constexpr unsigned kLastBuildWithoutV2 = 14392;

// True where the system itself gives metrics for a window's DPI.
bool TakesMetricsForDpi(bool perMonitorV2, TOsVersion version);

// A metric given at `screenDpi` scaled to `dpi`, rounded to the nearest pixel.
int ScaleMetric(int value, unsigned dpi, unsigned screenDpi);

// A system metric (an SM_ index) for the window at its DPI.
int MetricForWindow(const ISystemMetrics& os, int index);

// The window's frame at a DPI: its current one, or the one it is moving to.
TFrameSize FrameForWindow(const ISystemMetrics& os, unsigned dpi);

// The outer size of a window whose client area is `client` at `dpi`, when it
// moves to `newDpi` where its frame is `newFrame`: the client keeps its size
// in units.
TSize WindowSizeForDpi(TSize client, unsigned dpi, unsigned newDpi, const TFrameSize& newFrame);

}  // namespace ui
