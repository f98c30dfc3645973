// The rule for system metrics by DPI: per-monitor V2 windows on new builds
// take the system's figures for their own DPI, all others scale the
// system-wide figures by their DPI over the screen's.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ui/win32/metric_rule.h"

namespace {

using namespace ui;

constexpr int kCaption = 4;  // SM_CYCAPTION

// The system as the rule sees it. Per-DPI figures are deliberately not a
// plain scaling of the 96 dpi ones, so that each answer shows which way it
// was taken.
class FakeSystem : public ISystemMetrics {
 public:
  TOsVersion version{10, 19045};
  bool v2 = true;
  unsigned windowDpi = 96;
  unsigned screenDpi = 96;
  std::map<unsigned, int> captionForDpi{{96, 23}, {120, 27}, {144, 34}, {192, 45}};
  std::map<unsigned, TFrameSize> frameForDpi{{96, {8, 31, 8, 8}}, {144, {11, 45, 11, 11}}, {192, {16, 61, 16, 16}}};
  int caption = 23;               // system-wide, at the screen DPI
  TFrameSize frame{8, 31, 8, 8};  // system-wide, at the screen DPI
  mutable std::vector<unsigned> askedForDpi;

  TOsVersion Version() const override { return version; }
  bool IsPerMonitorV2() const override { return v2; }
  unsigned WindowDpi() const override { return windowDpi; }
  unsigned ScreenDpi() const override { return screenDpi; }
  int Metric(int index) const override { return index == kCaption ? caption : -1; }
  int MetricForDpi(int index, unsigned dpi) const override {
    askedForDpi.push_back(dpi);
    return index == kCaption ? captionForDpi.at(dpi) : -1;
  }
  TFrameSize Frame() const override { return frame; }
  TFrameSize FrameForDpi(unsigned dpi) const override {
    askedForDpi.push_back(dpi);
    return frameForDpi.at(dpi);
  }
};

TEST(SystemMetrics, OnlyV2OnBuildsAfter14392TakesMetricsForTheDpi) {
  struct Case {
    bool v2;
    TOsVersion version;
    bool expected;
  };
  const std::vector<Case> cases =
      {
          {true, {10, 19045}, true},  {true, {10, 14393}, true}, {true, {10, 14392}, false},
          {true, {10, 10586}, false}, {true, {11, 0}, true},     {false, {10, 22631}, false},
          {true, {6, 20000}, false},                          // 8.1 has no V2 whatever its build says
          {false, {6, 9600}, false},  {true, {0, 0}, false},  // the version could not be read
      };
  for (const Case& c : cases) {
    EXPECT_EQ(TakesMetricsForDpi(c.v2, c.version), c.expected)
        << "v2 " << c.v2 << ", " << c.version.Major << "." << c.version.Build;
  }
}

TEST(SystemMetrics, V2OnANewBuildAsksForTheWindowsDpi) {
  FakeSystem os;
  for (unsigned dpi : {96U, 120U, 144U, 192U}) {
    os.windowDpi = dpi;
    os.askedForDpi.clear();
    EXPECT_EQ(MetricForWindow(os, kCaption), os.captionForDpi.at(dpi)) << dpi;
    EXPECT_EQ(os.askedForDpi, std::vector<unsigned>{dpi});
  }
}

TEST(SystemMetrics, OtherwiseScalesTheSystemWideMetricByWindowOverScreen) {
  struct Case {
    bool v2;
    TOsVersion version;
    unsigned windowDpi;
    unsigned screenDpi;
    int caption;
    int expected;
  };
  const std::vector<Case> cases = {
      {false, {10, 19045}, 144, 96, 23, 35},                                        // 34.5 rounds up
      {false, {10, 19045}, 96, 96, 23, 23},  {true, {10, 14392}, 192, 96, 23, 46},  // V2 before 14393 counts as not V2
      {false, {6, 9600}, 96, 144, 34, 23},   // 22.67: a window on a smaller screen than the system's
      {false, {6, 9600}, 192, 120, 27, 43},  // 43.2
      {false, {6, 9600}, 120, 120, 27, 27},
  };
  for (const Case& c : cases) {
    FakeSystem os;
    os.v2 = c.v2;
    os.version = c.version;
    os.windowDpi = c.windowDpi;
    os.screenDpi = c.screenDpi;
    os.caption = c.caption;
    EXPECT_EQ(MetricForWindow(os, kCaption), c.expected) << c.windowDpi << " over " << c.screenDpi;
    EXPECT_TRUE(os.askedForDpi.empty()) << "asked the system for a DPI it cannot answer for";
  }
}

TEST(SystemMetrics, FrameAt96144And192FollowsTheSameRule) {
  struct Case {
    bool v2;
    unsigned dpi;
    TFrameSize expected;
  };
  const std::vector<Case> cases = {
      {true, 96, {8, 31, 8, 8}},      {true, 144, {11, 45, 11, 11}},  {true, 192, {16, 61, 16, 16}},
      {false, 96, {8, 31, 8, 8}},     {false, 144, {12, 47, 12, 12}},  // 46.5 rounds up
      {false, 192, {16, 62, 16, 16}},
  };
  for (const Case& c : cases) {
    FakeSystem os;
    os.v2 = c.v2;
    EXPECT_EQ(FrameForWindow(os, c.dpi), c.expected) << (c.v2 ? "V2 " : "scaled ") << c.dpi;
  }
}

TEST(SystemMetrics, ScaledFrameFromAScreenOfAnotherScale) {
  FakeSystem os;
  os.v2 = false;
  os.screenDpi = 120;
  os.frame = {9, 36, 9, 9};                                          // what the system gives at 120 dpi
  EXPECT_EQ(FrameForWindow(os, 96), (TFrameSize{7, 29, 7, 7}));      // 7.2, 28.8
  EXPECT_EQ(FrameForWindow(os, 192), (TFrameSize{14, 58, 14, 14}));  // 14.4, 57.6
}

TEST(SystemMetrics, WindowSizeOnADpiChangeKeepsTheClientInUnits) {
  struct Case {
    TSize client;
    unsigned dpi;
    unsigned newDpi;
    TFrameSize frame;
    TSize expected;
  };
  const std::vector<Case> cases = {
      {{640, 480}, 96, 144, {11, 45, 11, 11}, {982, 776}},  // 960 x 720 plus the frame
      {{640, 480}, 96, 192, {16, 61, 16, 16}, {1312, 1037}}, {{960, 720}, 144, 96, {8, 31, 8, 8}, {656, 519}},
      {{301, 201}, 96, 144, {0, 0, 0, 0}, {452, 302}},  // 451.5 and 301.5 round up
      {{640, 480}, 144, 144, {11, 45, 11, 11}, {662, 536}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowSizeForDpi(c.client, c.dpi, c.newDpi, c.frame), c.expected) << c.dpi << " to " << c.newDpi;
  }
}

}  // namespace
