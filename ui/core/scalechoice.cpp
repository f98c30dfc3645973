#include "ui/core/scalechoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/core/saturate.h"

namespace ui {

long ScaleDpi(float scale) {
  // A stored scale can be anything a float holds: infinities and huge values
  // saturate, NaN counts as 0, so that distances between two of them never
  // overflow.
  constexpr double kLimit = 1e9;
  const double dpi = static_cast<double>(scale) * 96.0;
  if (std::isnan(dpi)) return 0;
  return RoundToInt(std::clamp(dpi, -kLimit, kLimit));
}

int ChooseNearestScale(std::span<const float> scales, float target) {
  const long want = ScaleDpi(target);
  int best = -1;
  long bestDistance = 0;
  long bestDpi = 0;
  for (std::size_t i = 0; i < scales.size(); ++i) {
    const long dpi = ScaleDpi(scales[i]);
    const long distance = std::labs(dpi - want);
    if (best < 0 || distance < bestDistance || (distance == bestDistance && dpi > bestDpi)) {
      best = static_cast<int>(i);
      bestDistance = distance;
      bestDpi = dpi;
    }
  }
  return best;
}

}  // namespace ui
