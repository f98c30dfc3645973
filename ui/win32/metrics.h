// The system's answers for the metric rule of ui/win32/metric_rule.h. Every
// function that Windows 7 lacks is looked up in user32 at run time.
#pragma once

#include <windows.h>

#include "ui/win32/metric_rule.h"

namespace ui::win32 {

class Win32SystemMetrics : public ISystemMetrics {
 public:
  // About an existing window.
  explicit Win32SystemMetrics(HWND hwnd);
  // About a window about to be created with these styles on a screen of `dpi`:
  // it will get the thread's DPI awareness.
  Win32SystemMetrics(DWORD style, DWORD exStyle, UINT dpi);

  TOsVersion Version() const override;
  bool IsPerMonitorV2() const override;
  unsigned WindowDpi() const override { return dpi_; }
  unsigned ScreenDpi() const override;
  int Metric(int index) const override;
  int MetricForDpi(int index, unsigned dpi) const override;
  TFrameSize Frame() const override;
  TFrameSize FrameForDpi(unsigned dpi) const override;

 private:
  HWND hwnd_ = nullptr;
  DWORD style_ = 0;
  DWORD exStyle_ = 0;
  UINT dpi_ = 96;
};

// The outer window rectangle around a client rectangle.
RECT OuterRect(const RECT& client, const TFrameSize& frame);

}  // namespace ui::win32
