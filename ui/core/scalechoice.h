// The one rule for picking among things made for several screen scales (the
// versions of a bitmap, the entries of a link set).
#pragma once

#include <span>

namespace ui {

// A scale in whole DPI: scale * 96, rounded.
long ScaleDpi(float scale);

// The index of the scale nearest to `target`; of two equally near, the larger
// one. Scales are compared in whole DPI, so that 1.25 lies exactly between 1.0
// and 1.5 and 1.75 exactly between 1.5 and 2.0. The scales may come in any
// order. Returns -1 when there are none.
int ChooseNearestScale(std::span<const float> scales, float target);

}  // namespace ui
