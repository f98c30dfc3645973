/*
 * Chooses between two sources for a window's metrics and frame: the system's own figures for that
 * DPI, or screen-DPI figures scaled here. Both choices hang on TakesMetricsForDpi, so a window's
 * metrics and frame come from the same source.
 */
#include "ui/win32/metric_rule.h"

#include <cmath>

#include "ui/core/saturate.h"

namespace ui {

namespace {

// An unknown DPI of 0 counts as 96, which also keeps ScaleMetric from dividing by zero.
unsigned OrBase(unsigned dpi) { return dpi != 0 ? dpi : kBaseDpi; }

}  // namespace

bool TakesMetricsForDpi(bool perMonitorV2, TOsVersion version) {
  const bool newBuild = version.Major > 10 || (version.Major == 10 && version.Build > kLastBuildWithoutV2);
  return perMonitorV2 && newBuild;
}

int ScaleMetric(int value, unsigned dpi, unsigned screenDpi) {
  // Converted to double first, since int times unsigned would wrap a negative value. 16 at 144
  // over 96 gives 24.
  return RoundToInt(static_cast<double>(value) * OrBase(dpi) / static_cast<double>(OrBase(screenDpi)));
}

int MetricForWindow(const ISystemMetrics& os, int index) {
  const unsigned dpi = os.WindowDpi();
  if (TakesMetricsForDpi(os.IsPerMonitorV2(), os.Version())) return os.MetricForDpi(index, OrBase(dpi));
  return ScaleMetric(os.Metric(index), dpi, os.ScreenDpi());
}

TFrameSize FrameForWindow(const ISystemMetrics& os, unsigned dpi) {
  if (TakesMetricsForDpi(os.IsPerMonitorV2(), os.Version())) return os.FrameForDpi(OrBase(dpi));
  const TFrameSize f = os.Frame();
  const unsigned screen = os.ScreenDpi();
  return {ScaleMetric(f.Left, dpi, screen), ScaleMetric(f.Top, dpi, screen), ScaleMetric(f.Right, dpi, screen),
          ScaleMetric(f.Bottom, dpi, screen)};
}

TSize WindowSizeForDpi(TSize client, unsigned dpi, unsigned newDpi, const TFrameSize& newFrame) {
  // Only the client is scaled; newFrame is already for newDpi. A client 400 wide going from 96 to
  // 144 with 8 on each side gives 616.
  return {ScaleMetric(client.Width, newDpi, dpi) + newFrame.Left + newFrame.Right,
          ScaleMetric(client.Height, newDpi, dpi) + newFrame.Top + newFrame.Bottom};
}

}  // namespace ui
